// How the programs replace files where the folder is unusual: a drop folder the user may not
// read, a folder whose flush fails, a folder moved during the run, a folder with a default ACL,
// a share that refuses chmod, and a file system without RENAME_NOREPLACE or hard links where
// another program replaces the output meanwhile. Linux only: these are Linux's folders.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "e2e.h"
#include "records.h"

namespace {

#define LINUX_ONLY()                                                                                         \
    if (onWindows) {                                                                                         \
        GTEST_SKIP() << "a Linux folder's behaviour";                                                        \
    }

// A test that needs a tool (setfacl, bindfs): in CI, where every package is installed, a
// missing one fails it; elsewhere it is skipped with the reason. What the machine itself cannot
// do (no /dev/fuse in a container, say) skips it everywhere. A macro, as GTEST_SKIP returns
// from the test.
#define NEEDS(why, missingTool)                                                                              \
    do {                                                                                                     \
        const std::string &reason = (why);                                                                   \
        if (!reason.empty()) {                                                                               \
            if ((missingTool) && environment("CI", "") == "true") {                                          \
                FAIL() << reason;                                                                            \
            }                                                                                                \
            GTEST_SKIP() << reason;                                                                          \
        }                                                                                                    \
    } while (false)

// The status of a shell command, its output thrown away.
int shell(const std::string &command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

mode_t modeOf(const fs::path &path) {
    struct stat file {};
    EXPECT_EQ(stat(path.c_str(), &file), 0) << path;
    return file.st_mode & 07777;
}

// The example's data file, unpacked into qjimg: real pictures, which the sheet draws without a
// word.
const std::string exampleData = readFile(QJBMP_EXAMPLE_DATA);
constexpr int exampleRecords = 5;

void unpackExample(const Folder &folder) {
    folder.write("QJbmp.dat", exampleData);
    const Result unpacked = folder.run(unpackTool);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
}

std::string bitmapName(int record) { return "qjimg/qjbmp" + std::to_string(record) + ".bmp"; }

// strace's arguments that hold the when-th call of syscall for a second (how: delay_enter or
// delay_exit), tracing that call into trace.
std::vector<std::string> heldAndTraced(const std::string &syscall, const std::string &how, int when,
                                       const fs::path &trace) {
    return {"-o", trace.string(),
            "-e", "trace=" + syscall,
            "-e", "inject=" + syscall + ":" + how + "=1000000:when=" + std::to_string(when)};
}

// Waits until trace shows the when-th call of syscall, which the run is then held in (or, held
// on its way out, just after); false after ten seconds without it.
bool reached(const fs::path &trace, const std::string &syscall, int when) {
    for (int tries = 0; tries < 1000; tries++) {
        const std::string calls = readFile(trace);
        int seen = 0;
        for (auto at = calls.find(syscall + "("); at != std::string::npos;
             at = calls.find(syscall + "(", at + 1)) {
            seen++;
        }
        if (seen >= when) {
            return true;
        }
        sleepFor(10);
    }
    return false;
}

// A folder the user may write into and search but not read (a drop folder: 0733, root's):
// the programs write and replace their files in it and end 0, its flush left to the system.
// Then, without -f, the output exists. As nobody, with copies of the programs it can reach.
TEST(Replace, InADropFolderAFileIsWrittenAndReplacedAndExitIs0) {
    LINUX_ONLY();
    if (getuid() != 0) {
        GTEST_SKIP() << "a folder the user cannot read needs another user: run as root";
    }
    const CopyForEveryone unpack(unpackTool);
    const CopyForEveryone pack(packTool);
    const CopyForEveryone sheet(sheetTool);
    if (!unpack.reachable()) {
        GTEST_SKIP() << "nobody cannot reach " << unpack.path();
    }
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;  // -f is put before them for the replacement
        std::string output;
    } cases[] = {
        {"qjbmp-unpack into qjimg", unpack.path(), {}, bitmapName(1)},
        {"qjbmp-pack -o drop/out.dat", pack.path(), {"-o", "drop/out.dat"}, "drop/out.dat"},
        {"qjbmp-sheet -o drop/out.png", sheet.path(), {"-o", "drop/out.png"}, "drop/out.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        unpackExample(folder);
        fs::create_directory(folder.path("drop"));
        const bool unpacking = &c.program == &unpack.path();
        std::vector<std::string> bitmaps;  // as the unpacker writes them
        for (int i = 1; i <= exampleRecords; i++) {
            bitmaps.push_back(folder.read(bitmapName(i)));
        }
        if (unpacking) {
            fs::remove_all(folder.path("qjimg"));
            fs::create_directory(folder.path("qjimg"));
        }
        const std::string drop = unpacking ? "qjimg" : "drop";
        ASSERT_EQ(chmod(folder.path(drop).c_str(), 0733), 0);
        const RunOptions options = asNobody({nogroup});
        for (const bool force : {false, true}) {
            const std::string how = std::string(c.name) + (force ? ", replacing" : ", new");
            std::vector<std::string> args = c.args;
            if (force && !unpacking) {
                args.insert(args.begin(), "-f");
            }
            const Result result = folder.run(c.program, args, options);
            EXPECT_EQ(result.status, 0) << how;
            EXPECT_EQ(result.err, "") << how;
            EXPECT_TRUE(fs::is_regular_file(folder.path(c.output))) << how;
            EXPECT_TRUE(noTemporaryFile(folder)) << how;
        }
        if (unpacking) {
            for (int i = 1; i <= exampleRecords; i++) {
                EXPECT_EQ(folder.read(bitmapName(i)), bitmaps[i - 1]) << i;
            }
        } else {
            const Result again = folder.run(c.program, c.args, options);
            EXPECT_EQ(again.status, 2) << c.name;
            EXPECT_EQ(again.err, fs::path(c.program).filename().string() + ": " + c.output +
                                     ": already exists (-f replaces it)\n")
                << c.name;
        }
        if (&c.program == &pack.path()) {
            EXPECT_EQ(folder.read(c.output), exampleData);
        }
    }
}

// A folder whose flush fails after the rename (an I/O error): the new file is in place, and the
// run says so and ends 3.
TEST(Replace, AFolderFlushThatFailsAfterTheRenameIsReportedAsSuch) {
    NEEDS_STRACE();
    const struct {
        const std::string &program;
        const char *programName;
        std::string output;
    } cases[] = {
        {packTool, "qjbmp-pack", "QJbmp.dat"},
        {sheetTool, "qjbmp-sheet", "QJbmp.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        unpackExample(folder);
        const std::string folderPath = folder.path("qjimg").parent_path().string();
        const int ordinal = ordinalOf(folder, c.program, {"-f"}, "fsync", "<" + folderPath + ">");
        ASSERT_GT(ordinal, 0) << c.output;
        const std::string made = folder.read(c.output);
        folder.write(c.output, "the old file");
        const Result result = folder.run(c.program, {"-f"}, failing("fsync", "error=EIO", ordinal));
        EXPECT_EQ(result.status, 3) << c.output;
        EXPECT_EQ(result.err,
                  std::string(c.programName) + ": " + c.output +
                      ": written, but its folder could not be flushed to disk: Input/output error\n");
        EXPECT_EQ(folder.read(c.output), made) << c.output << ": the new file in place";
        EXPECT_TRUE(noTemporaryFile(folder)) << c.output;
    }
}

// A folder renamed while a run writes into it: the run goes on in it, under its new name, and
// leaves no temporary file there, also when a signal ends it after the move.
TEST(Replace, AFolderMovedDuringTheRunKeepsNoTemporaryFile) {
    NEEDS_STRACE();
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;
        const char *syscall;  // the call during which the folder is moved, held
        const char *how;
        int when;
        std::string moved;  // the folder that is moved to "gone"
        bool signalled;     // SIGTERM after the move
    } cases[] = {
        {"qjbmp-unpack, at its second rename", unpackTool, {}, "renameat", "delay_enter", 2, "qjimg", false},
        {"qjbmp-pack -f -o sub/out.dat, at its rename",
         packTool,
         {"-f", "-o", "sub/out.dat"},
         "renameat",
         "delay_enter",
         1,
         "sub",
         false},
        {"qjbmp-unpack, SIGTERM after its second write",
         unpackTool,
         {},
         "write",
         "delay_exit",
         2,
         "qjimg",
         true},
    };
    for (const auto &c : cases) {
        const Folder folder;
        unpackExample(folder);
        std::map<std::string, std::string> expected;  // in gone, after the run
        if (&c.program == &packTool) {
            fs::create_directory(folder.path("sub"));
            folder.write("sub/out.dat", "the old file");
            expected["out.dat"] = exampleData;
        } else {
            for (int i = 1; i <= exampleRecords; i++) {
                const std::string name = "qjbmp" + std::to_string(i) + ".bmp";
                expected[name] = c.signalled && i > 1 ? "old" : folder.read(bitmapName(i));
                folder.write("qjimg/" + name, "old");
            }
        }
        const fs::path trace = folder.outside("held");
        RunOptions held = {{strace, "-E", noLeakCheck, "-f"}};
        const auto holdArgs = heldAndTraced(c.syscall, c.how, c.when, trace);
        held.before.insert(held.before.end(), holdArgs.begin(), holdArgs.end());
        const auto running = folder.start(c.program, c.args, held);
        ASSERT_TRUE(reached(trace, c.syscall, c.when)) << c.name << ": " << readFile(trace);
        fs::rename(folder.path(c.moved), folder.path("gone"));
        if (c.signalled) {
            const pid_t program = tracee(running.pid);
            ASSERT_GT(program, 0);
            ASSERT_EQ(kill(program, SIGTERM), 0);
        }
        const Result result = Folder::finish(running);
        EXPECT_EQ(result.status, c.signalled ? 128 + SIGTERM : 0) << c.name << ": " << result.err;
        std::map<std::string, std::string> found;
        for (const auto &[name, content] : folder.contents()) {
            if (name.rfind("gone/", 0) == 0) {
                found[name.substr(5)] = content;
            }
        }
        EXPECT_EQ(found, expected) << c.name << ": the folder's files, and no temporary file";
        EXPECT_TRUE(noTemporaryFile(folder)) << c.name;
    }
}

// Why ACLs cannot be set here, or "" when they can (setfacl, of the acl package, on a file
// system that takes them).
std::string whyNoAcl(const Folder &folder) {
    const fs::path probe = folder.outside("acl-probe");
    fs::create_directory(probe);
    const int status = shell("setfacl -d -m u::rwx '" + probe.string() + "'");
    return status == 0     ? ""
           : status == 127 ? "setfacl not found (Debian: apt-get install acl)"
                           : "this file system takes no default ACL";
}

// A folder with a default ACL gives a new file the ACL's bits instead of the umask's: a replaced
// file keeps its own mode all the same (as sed -i keeps it), the mode set only where the ACL
// would take bits from it; a new file gets what the ACL gives. Under a mask the group gets no
// more than the mask's bits, whatever its own entry gives. umask 022 throughout.
TEST(Replace, UnderADefaultAclAReplacedFileKeepsItsMode) {
    NEEDS_STRACE();
    const struct {
        const char *acl;
        mode_t takes;    // the bits a create under it takes away
        mode_t created;  // the mode of a new file
    } acls[] = {
        {"u::rwx,g::rwx,o::---", 0007, 0660},
        {"u::rwx,g::rwx,m::r-x,o::---", 0027, 0640},
    };
    for (const auto &acl : acls) {
        const Folder folder;
        NEEDS(whyNoAcl(folder), true);
        unpackExample(folder);
        ASSERT_EQ(shell("cd '" + folder.path("").string() + "' && setfacl -d -m " + acl.acl + " qjimg ."), 0);
        const struct {
            std::string file;
            int before;  // -1: no file before
        } cases[] = {
            {bitmapName(1), 0644}, {bitmapName(2), 0640}, {bitmapName(3), 0604},
            {bitmapName(4), -1},   {bitmapName(5), 0660},
        };
        int modesSet = 0;  // the files whose mode the ACL would change
        for (const auto &c : cases) {
            fs::remove(folder.path(c.file));
            if (c.before >= 0) {
                folder.write(c.file, "old");
                ASSERT_EQ(chmod(folder.path(c.file).c_str(), static_cast<mode_t>(c.before)), 0);
                modesSet += (c.before & acl.takes) != 0 ? 1 : 0;
            }
        }
        const std::string trace = folder.outside("trace").string();
        RunOptions traced = {{strace, "-E", noLeakCheck, "-o", trace, "-e", "trace=fchmod"}};
        traced.inChild = [] { umask(022); };
        const Result unpacked = folder.run(unpackTool, {}, traced);
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        for (const auto &c : cases) {
            EXPECT_EQ(modeOf(folder.path(c.file)),
                      c.before >= 0 ? static_cast<mode_t>(c.before) : acl.created)
                << acl.acl << ": " << c.file << ", before " << c.before;
        }
        // Five system calls a record stay five where the ACL takes nothing from the mode.
        const std::string calls = readFile(trace);
        int fchmods = 0;
        for (auto at = calls.find("fchmod("); at != std::string::npos; at = calls.find("fchmod(", at + 1)) {
            fchmods++;
        }
        EXPECT_EQ(fchmods, modesSet) << acl.acl << ": " << calls;

        ASSERT_EQ(chmod(folder.path("QJbmp.dat").c_str(), 0644), 0);
        RunOptions withUmask;
        withUmask.inChild = [] { umask(022); };
        const Result packed = folder.run(packTool, {"-f"}, withUmask);
        EXPECT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(modeOf(folder.path("QJbmp.dat")), 0644U) << acl.acl << ": the data file";
        EXPECT_TRUE(noTemporaryFile(folder));
    }
}

// A share through bindfs that shows every file as 0777 and refuses chmod, mounted at a folder
// until the end of the test.
class RefusingShare {
public:
    RefusingShare(const fs::path &real, const fs::path &at) : at_(at) {
        fs::create_directories(real);
        fs::create_directories(at);
        const std::string command =
            "bindfs --chmod-deny --perms=a+rwx '" + real.string() + "' '" + at.string() + "'";
        const int status = shell(command);
        why_ = status == 0     ? ""
               : status == 127 ? "bindfs not found (Debian: apt-get install bindfs)"
                               : "bindfs cannot mount here (" + command + " failed)";
        missingTool_ = status == 127;
    }
    ~RefusingShare() {
        if (why_.empty()) {
            // fuse3's unmount, or root's
            (void)shell("fusermount -u '" + at_.string() + "' || umount '" + at_.string() + "'");
        }
    }
    RefusingShare(const RefusingShare &) = delete;
    RefusingShare &operator=(const RefusingShare &) = delete;
    const std::string &why() const { return why_; }
    bool missingTool() const { return missingTool_; }

private:
    fs::path at_;
    std::string why_;
    bool missingTool_ = false;
};

// On a share that will not take a mode, a file is written and replaced, as on one that will not
// take an owner: no failure.
TEST(Replace, AModeTheFileSystemRefusesIsNoFailure) {
    LINUX_ONLY();
    const Folder folder;
    if (!fs::exists("/dev/fuse")) {
        GTEST_SKIP() << "/dev/fuse is missing: no FUSE file system here";
    }
    folder.write("QJbmp.dat", exampleData);
    fs::remove(folder.path("qjimg"));
    const RefusingShare share(folder.outside("real"), folder.path("qjimg"));
    NEEDS(share.why(), share.missingTool());
    writeFile(folder.outside("real/probe"), "");
    ASSERT_NE(shell("chmod 600 '" + folder.path("qjimg/probe").string() + "'"), 0) << "the share takes chmod";
    fs::remove(folder.outside("real/probe"));
    RunOptions withUmask;
    withUmask.inChild = [] { umask(022); };
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;
        std::string output;  // in the share's real folder
    } cases[] = {
        {"qjbmp-unpack, new", unpackTool, {}, "qjbmp1.bmp"},
        {"qjbmp-unpack, replacing", unpackTool, {}, "qjbmp1.bmp"},
        {"qjbmp-pack, new", packTool, {"-o", "qjimg/out.dat"}, "out.dat"},
        {"qjbmp-pack -f, replacing", packTool, {"-f", "-o", "qjimg/out.dat"}, "out.dat"},
    };
    for (const auto &c : cases) {
        const Result result = folder.run(c.program, c.args, withUmask);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_TRUE(fs::is_regular_file(folder.outside("real/" + c.output))) << c.name;
    }
    EXPECT_EQ(readFile(folder.outside("real/out.dat")), exampleData);
    for (const auto &entry : fs::directory_iterator(folder.outside("real"))) {
        EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path() << " is left behind";
    }
}

// Without RENAME_NOREPLACE and hard links (as FAT through FUSE), a run without -f claims the
// output's name with an empty file. Another program that replaces the name between the claim
// and the rename (a -f run) keeps its file: the run refuses as for an output that exists.
TEST(Replace, AFileThatReplacedTheClaimMeanwhileIsKept) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const std::vector<std::string> noRenameNoReplaceNoLinks = {strace,      "-E",
                                                               noLeakCheck, "-f",
                                                               "-e",        "inject=renameat2:error=EINVAL",
                                                               "-e",        "inject=linkat:error=EPERM"};
    // The look at the claim before the rename: the last newfstatat of the output's name, which
    // the packer's own look before it makes relative to the current folder, the claim's to the
    // folder opened.
    std::vector<std::string> traced = noRenameNoReplaceNoLinks;
    traced.insert(traced.end(),
                  {"-o", folder.outside("trace").string(), "-e", "trace=newfstatat,renameat2,linkat"});
    const Result first = folder.run(packTool, {"-o", "new.dat"}, {traced});
    ASSERT_EQ(first.status, 0) << first.err;
    fs::remove(folder.path("new.dat"));
    int ordinal = 0;
    int look = 0;
    std::istringstream stream(readFile(folder.outside("trace")));
    for (std::string line; std::getline(stream, line);) {
        if (line.find("newfstatat(") != std::string::npos) {
            ordinal++;
            if (line.find("\"new.dat\"") != std::string::npos && line.find("AT_FDCWD") == std::string::npos) {
                look = ordinal;
            }
        }
    }
    ASSERT_GT(look, 0) << "no look at the claim";

    RunOptions held = {noRenameNoReplaceNoLinks};
    const fs::path heldTrace = folder.outside("held");
    const auto holdArgs = heldAndTraced("newfstatat", "delay_enter", look, heldTrace);
    held.before.insert(held.before.end(), holdArgs.begin(), holdArgs.end());
    held.before.insert(held.before.end(), {"-e", "trace=newfstatat,renameat2,linkat"});
    const auto running = folder.start(packTool, {"-o", "new.dat"}, held);
    ASSERT_TRUE(reached(heldTrace, "newfstatat", look)) << readFile(heldTrace);
    ASSERT_EQ(folder.read("new.dat"), "") << "the claim is there";
    folder.write("other.tmp", "another program's");
    fs::rename(folder.path("other.tmp"), folder.path("new.dat"));
    const Result result = Folder::finish(running);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err, "qjbmp-pack: new.dat: already exists (-f replaces it)\n");
    EXPECT_EQ(folder.read("new.dat"), "another program's");
    EXPECT_TRUE(noTemporaryFile(folder));
}

}  // namespace
