// What a replaced file keeps and what a replacement promises: the mode, setuid and setgid,
// the owner and group where the system lets them be kept, a read-only file, the flushes
// before and after the rename, and a file-size limit taken as a failed write.
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e.h"
#include "records.h"

namespace {

TEST(Permissions, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
    if (onWindows) {
        GTEST_SKIP() << "Windows files have no mode bits";
    }
    const struct {
        const char *name;
        int before;  // -1: no file before
        mode_t umask;
        int after;
    } cases[] = {
        {"0640 kept", 0640, 022, 0640},
        {"0600 kept", 0600, 022, 0600},
        {"0666 kept, though the umask takes bits from new files", 0666, 022, 0666},
        {"0444 kept", 0444, 022, 0444},
        {"new, umask 022", -1, 022, 0644},
        {"new, umask 002 (a user's own group)", -1, 002, 0664},
        {"new, umask 077", -1, 077, 0600},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", dataFile(1, 1));
        if (c.before >= 0) {
            folder.write("qjimg/qjbmp1.bmp", "old");
            ASSERT_EQ(chmod(folder.path("qjimg/qjbmp1.bmp").c_str(), static_cast<mode_t>(c.before)), 0);
        }
        RunOptions withUmask;
        withUmask.inChild = [&] { umask(c.umask); };
        const Result unpacked = folder.run(unpackTool, {}, withUmask);
        EXPECT_EQ(unpacked.status, 0) << c.name << ": " << unpacked.err;
        struct stat bitmap {};
        ASSERT_EQ(stat(folder.path("qjimg/qjbmp1.bmp").c_str(), &bitmap), 0);
        EXPECT_EQ(bitmap.st_mode & 07777, static_cast<mode_t>(c.after)) << c.name << ": the bitmap";

        if (c.before >= 0) {
            ASSERT_EQ(chmod(folder.path("QJbmp.dat").c_str(), static_cast<mode_t>(c.before)), 0);
        } else {
            fs::remove(folder.path("QJbmp.dat"));
        }
        const Result packed = folder.run(packTool, {"-f"}, withUmask);
        EXPECT_EQ(packed.status, 0) << c.name << ": " << packed.err;
        struct stat data {};
        ASSERT_EQ(stat(folder.path("QJbmp.dat").c_str(), &data), 0);
        EXPECT_EQ(data.st_mode & 07777, static_cast<mode_t>(c.after)) << c.name << ": the data file";
    }
}

// Writing a file takes setuid and setgid away unless the writer may keep them (root may): the
// replacement is made by the file's owner, nobody, so that the bits must be put back.
TEST(Permissions, SetuidAndSetgidSurviveAReplacementByTheOwner) {
    if (onWindows) {
        GTEST_SKIP() << "Windows files have no mode bits";
    }
    const Folder folder;
    folder.write("QJbmp.dat", dataFile(1, 2));
    folder.write("qjimg/qjbmp1.bmp", "old one");
    folder.write("qjimg/qjbmp2.bmp", "old two");
    // As root, the run is nobody's, of a copy of the program that nobody can reach.
    const CopyForEveryone unpack(unpackTool);
    RunOptions asOwner;
    if (getuid() == 0) {
        if (!unpack.reachable()) {
            GTEST_SKIP() << "nobody cannot reach " << unpack.path();
        }
        for (const std::string name : {"", "qjimg", "qjimg/qjbmp1.bmp", "qjimg/qjbmp2.bmp", "QJbmp.dat"}) {
            ASSERT_EQ(chown(folder.path(name).c_str(), nobody, nogroup), 0) << name;
        }
        asOwner = asNobody({nogroup});
    }
    // After chown, which takes setuid and setgid away too.
    ASSERT_EQ(chmod(folder.path("qjimg/qjbmp1.bmp").c_str(), 04755), 0);
    ASSERT_EQ(chmod(folder.path("qjimg/qjbmp2.bmp").c_str(), 02755), 0);
    const Result result = folder.run(unpack.path(), {}, asOwner);
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat one {};
    struct stat two {};
    ASSERT_EQ(stat(folder.path("qjimg/qjbmp1.bmp").c_str(), &one), 0);
    ASSERT_EQ(stat(folder.path("qjimg/qjbmp2.bmp").c_str(), &two), 0);
    EXPECT_EQ(one.st_mode & 07777, 04755u);
    EXPECT_EQ(two.st_mode & 07777, 02755u);
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(countingBitmap(17)));
}

// A file-size limit (ulimit -f) fails the write, as a full disk does: exit 3, the old file
// whole, no temporary file; not a run killed by SIGXFSZ. The limit here is smaller than a bitmap
// and larger than a diagnostic, which goes to a file too.
TEST(Limits, AFileSizeLimitIsAFailedWrite) {
    if (onWindows) {
        GTEST_SKIP() << "Windows has no file-size limit";
    }
    const struct {
        const std::string &program;
        std::vector<std::string> args;
        std::string output;
        std::string err;
    } cases[] = {
        {unpackTool, {}, "qjimg/qjbmp1.bmp", "qjbmp-unpack: ./qjimg/qjbmp1.bmp: File too large\n"},
        {packTool, {"-f"}, "QJbmp.dat", "qjbmp-pack: QJbmp.dat: File too large\n"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", dataFile(1, 2));
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(101)));
        folder.write("qjimg/qjbmp2.bmp", asText(countingBitmap(102)));
        const auto before = folder.contents();
        RunOptions limited;
        limited.inChild = [] {
            const rlimit small = {128, 128};
            (void)setrlimit(RLIMIT_FSIZE, &small);
        };
        const Result result = folder.run(c.program, c.args, limited);
        EXPECT_EQ(result.status, 3) << c.output;
        EXPECT_EQ(result.err, c.err) << c.output;
        EXPECT_EQ(folder.contents(), before) << c.output << ": the old file whole and no temporary file";
    }
}

// Replacing a file keeps its owner and group where the one who replaces it may give them, and
// takes setuid and setgid away where it may not give both, saying what it could not keep. Both
// programs, as root over nobody's files and as nobody with a second group.
TEST(Permissions, AReplacedFileKeepsItsOwnerAndGroupWhereTheSystemLetsIt) {
    if (onWindows) {
        GTEST_SKIP() << "Windows files have no owner and group of this kind";
    }
    if (getuid() != 0) {
        GTEST_SKIP() << "giving files to other users needs root";
    }
    const CopyForEveryone unpack(unpackTool);
    const CopyForEveryone pack(packTool);
    if (!unpack.reachable()) {
        GTEST_SKIP() << "nobody cannot reach " << unpack.path();
    }
    const bool root = true;
    // A setgid folder gives a new file its own group, not the run's.
    const gid_t plainFolder = nogroup;
    const struct {
        const char *name;
        bool asRoot;
        uid_t user;
        gid_t group;
        mode_t mode;
        gid_t setgidFolder;  // the folders' group, setgid, or plainFolder
        uid_t userAfter;
        gid_t groupAfter;
        mode_t modeAfter;
        std::vector<std::string> lost;  // what each run says it could not keep
    } cases[] = {
        {"root over nobody:nogroup 0640",
         root,
         nobody,
         nogroup,
         0640,
         plainFolder,
         nobody,
         nogroup,
         0640,
         {}},
        {"root over nobody:second 4754",
         root,
         nobody,
         secondGroup,
         04754,
         plainFolder,
         nobody,
         secondGroup,
         04754,
         {}},
        {"nobody over its nobody:second 0640",
         !root,
         nobody,
         secondGroup,
         0640,
         plainFolder,
         nobody,
         secondGroup,
         0640,
         {}},
        {"nobody over its nobody:second 2750",
         !root,
         nobody,
         secondGroup,
         02750,
         plainFolder,
         nobody,
         secondGroup,
         02750,
         {}},
        {"nobody over root:second 4755: the group alone",
         !root,
         0,
         secondGroup,
         04755,
         plainFolder,
         nobody,
         secondGroup,
         0755,
         {"owner"}},
        {"nobody over root:root 2755: neither",
         !root,
         0,
         0,
         02755,
         plainFolder,
         nobody,
         nogroup,
         0755,
         {"owner", "group"}},
        {"root over root:root 0640 in a setgid folder of second",
         root,
         0,
         0,
         0640,
         secondGroup,
         0,
         0,
         0640,
         {}},
        {"nobody over its nobody:nogroup 0640 in a setgid folder of second",
         !root,
         nobody,
         nogroup,
         0640,
         secondGroup,
         nobody,
         nogroup,
         0640,
         {}},
    };
    const auto said = [](const std::string &shown, const std::vector<std::string> &lost) {
        std::string lines;
        for (const std::string &what : lost) {
            lines += shown + ": written, but its " + what + " could not be kept: Operation not permitted\n";
        }
        return lines;
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", dataFile(1, 1));
        folder.write("qjimg/qjbmp1.bmp", "old one");
        for (const std::string name : {"", "qjimg"}) {
            ASSERT_EQ(chown(folder.path(name).c_str(), nobody, c.setgidFolder), 0);
            if (c.setgidFolder != plainFolder) {
                ASSERT_EQ(chmod(folder.path(name).c_str(), 02755), 0);
            }
        }
        for (const std::string name : {"qjimg/qjbmp1.bmp", "QJbmp.dat"}) {
            ASSERT_EQ(chown(folder.path(name).c_str(), c.user, c.group), 0);
            ASSERT_EQ(chmod(folder.path(name).c_str(), c.mode), 0);  // after chown, which takes setuid away
        }
        const RunOptions as = c.asRoot ? RunOptions{} : asNobody({nogroup, secondGroup});
        const Result unpacked = folder.run(unpack.path(), {}, as);
        EXPECT_EQ(unpacked.status, 0) << c.name << ": " << unpacked.err;
        EXPECT_EQ(unpacked.err, said("qjbmp-unpack: ./qjimg/qjbmp1.bmp", c.lost)) << c.name;
        const Result packed = folder.run(pack.path(), {"-f"}, as);
        EXPECT_EQ(packed.status, 0) << c.name << ": " << packed.err;
        EXPECT_EQ(packed.err, said("qjbmp-pack: QJbmp.dat", c.lost)) << c.name;
        for (const std::string name : {"qjimg/qjbmp1.bmp", "QJbmp.dat"}) {
            struct stat file {};
            ASSERT_EQ(stat(folder.path(name).c_str(), &file), 0);
            EXPECT_EQ(file.st_uid, c.userAfter) << c.name << ": " << name;
            EXPECT_EQ(file.st_gid, c.groupAfter) << c.name << ": " << name;
            EXPECT_EQ(file.st_mode & 07777, c.modeAfter) << c.name << ": " << name;
        }
        EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(countingBitmap(17))) << c.name;
    }
}

// A failed fchown, as root too (a quota, a file system that keeps no owners), is said once the
// file is written, and the run ends as it would have: in each program.
TEST(Permissions, AnOwnerThatCannotBeKeptIsSaid) {
    NEEDS_STRACE();
    if (getuid() != 0) {
        GTEST_SKIP() << "files of another owner need root";
    }
    const struct {
        const std::string &program;
        std::vector<std::string> args;
        std::string output;
        std::string shown;
    } cases[] = {
        {unpackTool, {}, "qjimg/qjbmp1.bmp", "qjbmp-unpack: ./qjimg/qjbmp1.bmp"},
        {packTool, {"-f", "-o", "out.dat"}, "out.dat", "qjbmp-pack: out.dat"},
        {sheetTool, {"-f", "-o", "out.png"}, "out.png", "qjbmp-sheet: out.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", dataFile(1, 1));
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        folder.write(c.output, "the old file");
        ASSERT_EQ(chown(folder.path(c.output).c_str(), nobody, getgid()), 0);
        const Result result = folder.run(c.program, c.args, failing("fchown", "error=EDQUOT", 1));
        EXPECT_EQ(result.status, 0) << c.shown << ": " << result.err;
        EXPECT_EQ(result.err, c.shown + ": written, but its owner could not be kept: Disk quota exceeded\n");
        EXPECT_NE(folder.read(c.output), "the old file") << c.shown;
        EXPECT_TRUE(noTemporaryFile(folder)) << c.shown;
    }
}

// The packer's and the sheet's output is flushed before it is renamed into place and its folder
// after, so that exit 0 means it is on the disk; the unpacker's bitmaps, made again from the
// data file, are not.
TEST(Durable, TheOutputIsFlushedBeforeTheRenameAndItsFolderAfter) {
    NEEDS_STRACE();
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;
        std::string output;
        bool flushed;
    } cases[] = {
        {"qjbmp-pack, new", packTool, {}, "QJbmp.dat", true},
        {"qjbmp-pack -f, replacing", packTool, {"-f"}, "QJbmp.dat", true},
        {"qjbmp-sheet -f, replacing", sheetTool, {"-f"}, "QJbmp.png", true},
        {"qjbmp-unpack", unpackTool, {}, "qjimg/qjbmp1.bmp", false},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        if (c.program != packTool || !c.args.empty()) {
            folder.write(c.output == "QJbmp.dat" ? "QJbmp.png" : "QJbmp.dat", record("1", countingBitmap(1)));
            folder.write(c.output, "the old file");
        }
        const std::string trace = folder.outside("trace").string();
        const Result result = folder.run(c.program, c.args,
                                         {{strace, "-E", noLeakCheck, "-f", "-y", "-o", trace, "-e",
                                           "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat"}});
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        const std::string outputPath = folder.path(c.output).string();
        const std::string folderPath = fs::path(outputPath).parent_path().string();
        std::vector<std::string> steps;  // the calls, each as what it did
        std::istringstream stream(readFile(trace));
        for (std::string line; std::getline(stream, line);) {
            const bool onTemporary = line.find(".tmp") != std::string::npos;
            if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
                steps.push_back(onTemporary ? "flush the temporary file"
                                : line.find("<" + folderPath + ">") != std::string::npos ? "flush the folder"
                                                                                         : line);
            } else if (onTemporary &&
                       line.find(fs::path(c.output).filename().string() + "\"") != std::string::npos) {
                steps.push_back("rename");
            }
        }
        const std::vector<std::string> expected =
            c.flushed ? std::vector<std::string>{"flush the temporary file", "rename", "flush the folder"}
                      : std::vector<std::string>{"rename"};
        EXPECT_EQ(steps, expected) << c.name;
    }
}

TEST(Permissions, AReadOnlyFileIsReplacedOnLinuxAndKeptOnWindows) {
    const Folder folder;
    folder.write("QJbmp.dat", dataFile(1, 2));
    folder.write("qjimg/qjbmp1.bmp", "read-only");
    ASSERT_EQ(chmod(folder.path("qjimg/qjbmp1.bmp").c_str(), 0444), 0);
    const Result result = folder.run(unpackTool);
    if (onWindows) {
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, lines("qjbmp-unpack: " + shownInQjimg("qjbmp1.bmp") + ": Permission denied\n"));
        EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), "read-only");
        EXPECT_FALSE(fs::exists(folder.path("qjimg/qjbmp2.bmp")));
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(countingBitmap(17)));
    }
    EXPECT_TRUE(noTemporaryFile(folder));
}

}  // namespace
