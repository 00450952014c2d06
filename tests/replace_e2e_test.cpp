// How the programs replace files where the folder is unusual: a drop folder the user may not
// read, a folder whose flush fails, a folder moved during the run, a folder with a default ACL,
// files with access ACLs and attributes, a share that refuses chmod or attributes, and a file
// system without RENAME_NOREPLACE or hard links. Linux only, but for an empty file at the
// output's name: these are Linux's folders.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

// The value of a file's extended attribute, "<none>" where it has none, or why it cannot be
// read.
std::string attributeOf(const fs::path &path, const char *name) {
    std::string value(65536, '\0');
    const ssize_t got = lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) {
        return errno == ENODATA ? "<none>" : std::string("<") + std::strerror(errno) + ">";
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

constexpr char accessAcl[] = "system.posix_acl_access";

// Gives the file the user.* attribute; false where the file system takes none (tmpfs before
// Linux 6.6, say).
bool setUserAttribute(const fs::path &path, const char *name, const std::string &value) {
    return lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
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
// more than the mask's bits, whatever its own entry gives; the files made there have an access
// ACL of their own (the mask), which the replacement copies, and that sets the mode. umask 022
// throughout.
TEST(Replace, UnderADefaultAclAReplacedFileKeepsItsMode) {
    NEEDS_STRACE();
    const struct {
        const char *acl;
        mode_t takes;    // the bits a create under it takes away
        mode_t created;  // the mode of a new file
        bool fileAcl;    // a file made under it has an access ACL
    } acls[] = {
        {"u::rwx,g::rwx,o::---", 0007, 0660, false},
        {"u::rwx,g::rwx,m::r-x,o::---", 0027, 0640, true},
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
        int replaced = 0;
        std::map<std::string, std::string> aclsBefore;
        for (const auto &c : cases) {
            fs::remove(folder.path(c.file));
            if (c.before >= 0) {
                folder.write(c.file, "old");
                ASSERT_EQ(chmod(folder.path(c.file).c_str(), static_cast<mode_t>(c.before)), 0);
                modesSet += (c.before & acl.takes) != 0 ? 1 : 0;
                replaced++;
                aclsBefore[c.file] = attributeOf(folder.path(c.file), accessAcl);
                EXPECT_EQ(aclsBefore[c.file] != "<none>", acl.fileAcl) << acl.acl << ": " << c.file;
            }
        }
        const std::string trace = folder.outside("trace").string();
        RunOptions traced = {{strace, "-E", noLeakCheck, "-o", trace, "-e", "trace=fchmod,fsetxattr"}};
        traced.inChild = [] { umask(022); };
        const Result unpacked = folder.run(unpackTool, {}, traced);
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        for (const auto &c : cases) {
            EXPECT_EQ(modeOf(folder.path(c.file)),
                      c.before >= 0 ? static_cast<mode_t>(c.before) : acl.created)
                << acl.acl << ": " << c.file << ", before " << c.before;
        }
        // No fchmod where the ACL takes nothing from the mode, nor where the old file's own ACL
        // sets it.
        const std::string calls = readFile(trace);
        const auto count = [&calls](const std::string &call) {
            int found = 0;
            for (auto at = calls.find(call + "("); at != std::string::npos;
                 at = calls.find(call + "(", at + 1)) {
                found++;
            }
            return found;
        };
        EXPECT_EQ(count("fchmod"), acl.fileAcl ? 0 : modesSet) << acl.acl << ": " << calls;
        EXPECT_EQ(count("fsetxattr"), acl.fileAcl ? replaced : 0) << acl.acl << ": " << calls;
        for (const auto &[file, before] : aclsBefore) {
            EXPECT_EQ(attributeOf(folder.path(file), accessAcl), before) << acl.acl << ": " << file;
        }

        ASSERT_EQ(chmod(folder.path("QJbmp.dat").c_str(), 0644), 0);
        RunOptions withUmask;
        withUmask.inChild = [] { umask(022); };
        const Result packed = folder.run(packTool, {"-f"}, withUmask);
        EXPECT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(modeOf(folder.path("QJbmp.dat")), 0644U) << acl.acl << ": the data file";
        EXPECT_TRUE(noTemporaryFile(folder));
    }
}

// The ACL of the report that found the fault: nobody may read and write the file, the owning
// group only read it, within a mask that gives read and write.
const std::string seenAcl = "u:nobody:rw,g::r,m::rw,o::-";

// A replaced file keeps its access ACL and its user.* attributes, in each program: the group
// cannot write it afterwards and nobody still can, and no fchmod on the way undoes the mask.
TEST(Replace, AReplacedFileKeepsItsAccessAclAndUserAttributes) {
    LINUX_ONLY();
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {"qjbmp-unpack", unpackTool, {}, bitmapName(1)},
        {"qjbmp-pack -f -o out.dat", packTool, {"-f", "-o", "out.dat"}, "out.dat"},
        {"qjbmp-sheet -f -o out.png", sheetTool, {"-f", "-o", "out.png"}, "out.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        NEEDS(whyNoAcl(folder), true);
        unpackExample(folder);
        if (&c.program != &unpackTool) {
            folder.write(c.output, "the old file");
        }
        ASSERT_EQ(shell("setfacl -m " + seenAcl + " '" + folder.path(c.output).string() + "'"), 0);
        const bool attributes = setUserAttribute(folder.path(c.output), "user.origin", "camera 7");
        ASSERT_TRUE(attributes || errno == ENOTSUP) << std::strerror(errno);
        ASSERT_TRUE(setUserAttribute(folder.path(c.output), "user.empty", "") || !attributes);
        const std::string aclBefore = attributeOf(folder.path(c.output), accessAcl);
        ASSERT_NE(aclBefore, "<none>");
        const Result result = folder.run(c.program, c.args);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_NE(folder.read(c.output), "the old file") << c.name;
        EXPECT_EQ(attributeOf(folder.path(c.output), accessAcl), aclBefore) << c.name;
        EXPECT_EQ(modeOf(folder.path(c.output)), 0660U) << c.name << ": the mask's bits";
        if (attributes) {
            EXPECT_EQ(attributeOf(folder.path(c.output), "user.origin"), "camera 7") << c.name;
            EXPECT_EQ(attributeOf(folder.path(c.output), "user.empty"), "") << c.name;
        }
        EXPECT_TRUE(noTemporaryFile(folder)) << c.name;
    }
}

// Under a folder's default ACL, unpacking twice: an entry removed from one bitmap's ACL stays
// removed, a bitmap whose ACL was taken away gets none, one whose ACL was changed keeps the
// change, and a new one gets what the default ACL gives, its mask included.
TEST(Replace, UnderADefaultAclAnEntryRemovedFromABitmapStaysRemoved) {
    NEEDS_STRACE();
    const Folder folder;
    NEEDS(whyNoAcl(folder), true);
    folder.write("QJbmp.dat", exampleData);
    ASSERT_EQ(shell("setfacl -d -m " + seenAcl + " '" + folder.path("qjimg").string() + "'"), 0);
    RunOptions withUmask;
    withUmask.inChild = [] { umask(022); };
    const Result first = folder.run(unpackTool, {}, withUmask);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string inherited = attributeOf(folder.path(bitmapName(4)), accessAcl);
    ASSERT_NE(inherited, "<none>");
    ASSERT_EQ(shell("setfacl -x u:nobody '" + folder.path(bitmapName(1)).string() + "'"), 0);
    ASSERT_EQ(shell("setfacl -b '" + folder.path(bitmapName(2)).string() + "'"), 0);
    ASSERT_EQ(shell("setfacl -m g::rw '" + folder.path(bitmapName(3)).string() + "'"), 0);
    fs::remove(folder.path(bitmapName(4)));
    std::map<std::string, std::string> before;
    for (int i = 1; i <= 3; i++) {
        before[bitmapName(i)] = attributeOf(folder.path(bitmapName(i)), accessAcl);
    }
    ASSERT_EQ(before[bitmapName(2)], "<none>");
    const mode_t withoutAcl = modeOf(folder.path(bitmapName(2)));
    RunOptions traced = withUmask;
    const std::string trace = folder.outside("trace").string();
    traced.before = {strace, "-E", noLeakCheck, "-o", trace, "-e", "trace=fchmod"};
    const Result second = folder.run(unpackTool, {}, traced);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    for (const auto &[file, acl] : before) {
        EXPECT_EQ(attributeOf(folder.path(file), accessAcl), acl) << file;
    }
    EXPECT_EQ(modeOf(folder.path(bitmapName(2))), withoutAcl);
    EXPECT_EQ(attributeOf(folder.path(bitmapName(4)), accessAcl), inherited) << "a new bitmap";
    EXPECT_EQ(modeOf(folder.path(bitmapName(4))), 0660U) << "a new bitmap: the mask's bits";
    EXPECT_EQ(readFile(trace).find("fchmod("), std::string::npos) << readFile(trace);
}

// A share through bindfs with the given options, mounted at a folder until the end of the test.
class Share {
public:
    Share(const fs::path &real, const fs::path &at, const std::string &options) : at_(at) {
        fs::create_directories(real);
        fs::create_directories(at);
        const std::string command = "bindfs " + options + " '" + real.string() + "' '" + at.string() + "'";
        const int status = shell(command);
        why_ = status == 0     ? ""
               : status == 127 ? "bindfs not found (Debian: apt-get install bindfs)"
                               : "bindfs cannot mount here (" + command + " failed)";
        missingTool_ = status == 127;
    }
    ~Share() {
        if (why_.empty()) {
            // fuse3's unmount, or root's
            (void)shell("fusermount -u '" + at_.string() + "' || umount '" + at_.string() + "'");
        }
    }
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;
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
    // Every file shown as 0777, and chmod refused.
    const Share share(folder.outside("real"), folder.path("qjimg"), "--chmod-deny --perms=a+rwx");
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

// The lines of a diagnostic, each without the system's reason after its last ": ", which differs
// between versions of a file system.
std::string withoutReasons(const std::string &err) {
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        const std::size_t end = std::min(err.find('\n', start), err.size());
        std::string line = err.substr(start, end - start);
        const std::size_t colon = line.rfind(':');
        if (colon != std::string::npos && colon + 1 < line.size() && line[colon + 1] == ' ') {
            line.erase(colon + 1);
        }
        kept += line + (end < err.size() ? "\n" : "");
        start = end + 1;
    }
    return kept;
}

// On a share that shows the files' attributes but will not take any, a replaced file is
// written all the same, says what it could not keep, and is no more open than its ACL was: the
// group gets the group entry's read, not the mask's read and write.
TEST(Replace, WhereTheAclCannotBeKeptTheFileIsNoMoreOpen) {
    LINUX_ONLY();
    const Folder folder;
    if (!fs::exists("/dev/fuse")) {
        GTEST_SKIP() << "/dev/fuse is missing: no FUSE file system here";
    }
    NEEDS(whyNoAcl(folder), true);
    folder.write("QJbmp.dat", exampleData);
    fs::remove(folder.path("qjimg"));
    fs::create_directories(folder.outside("real"));
    for (const std::string name : {"qjbmp1.bmp", "out.dat"}) {
        writeFile(folder.outside("real/" + name), "the old file");
        ASSERT_EQ(shell("setfacl -m " + seenAcl + " '" + folder.outside("real/" + name).string() + "'"), 0);
        (void)setUserAttribute(folder.outside("real/" + name), "user.origin", "camera 7");
    }
    const bool attributes = attributeOf(folder.outside("real/out.dat"), "user.origin") == "camera 7";
    const Share share(folder.outside("real"), folder.path("qjimg"), "--xattr-ro");
    NEEDS(share.why(), share.missingTool());
    if (attributeOf(folder.path("qjimg/out.dat"), accessAcl) == "<none>") {
        GTEST_SKIP() << "bindfs shows no ACL here";
    }
    const struct {
        const char *name;
        const std::string &program;
        std::vector<std::string> args;
        std::string shown;   // the output as the program names it
        std::string output;  // in the share's real folder
    } cases[] = {
        {"qjbmp-unpack", unpackTool, {}, "qjbmp-unpack: ./qjimg/qjbmp1.bmp", "qjbmp1.bmp"},
        {"qjbmp-pack -f", packTool, {"-f", "-o", "qjimg/out.dat"}, "qjbmp-pack: qjimg/out.dat", "out.dat"},
    };
    for (const auto &c : cases) {
        const Result result = folder.run(c.program, c.args);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        std::string expected = c.shown + ": written, but its access ACL could not be kept:\n";
        if (attributes) {
            expected += c.shown + ": written, but its extended attributes could not be kept:\n";
        }
        EXPECT_EQ(withoutReasons(result.err), expected) << c.name << ": " << result.err;
        const fs::path written = folder.outside("real/" + c.output);
        EXPECT_NE(readFile(written), "the old file") << c.name;
        EXPECT_EQ(attributeOf(written, accessAcl), "<none>") << c.name;
        EXPECT_EQ(modeOf(written), 0640U) << c.name << ": the group's own entry, not the mask";
    }
    for (const auto &entry : fs::directory_iterator(folder.outside("real"))) {
        EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path() << " is left behind";
    }
}

// strace's arguments that make a file system without RENAME_NOREPLACE and hard links, as FAT
// through FUSE.
const std::vector<std::string> noRenameNoReplaceNoLinks = {strace,      "-E",
                                                           noLeakCheck, "-f",
                                                           "-e",        "inject=renameat2:error=EINVAL",
                                                           "-e",        "inject=linkat:error=EPERM"};

// The ordinal of the look at the claim just before the rename, in a run of the packer into
// new.dat without RENAME_NOREPLACE and hard links: the last newfstatat of the output's name,
// which the packer's own look before it makes relative to the current folder, the claim's to
// the folder opened. The run's output is removed again.
int claimLookOrdinal(const Folder &folder) {
    std::vector<std::string> traced = noRenameNoReplaceNoLinks;
    traced.insert(traced.end(),
                  {"-o", folder.outside("trace").string(), "-e", "trace=newfstatat,renameat2,linkat"});
    const Result first = folder.run(packTool, {"-o", "new.dat"}, {traced});
    EXPECT_EQ(first.status, 0) << first.err;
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
    return look;
}

// Without RENAME_NOREPLACE and hard links (as FAT through FUSE), a run without -f claims the
// output's name with an empty file. Another program that replaces the name between the claim
// and the rename (a -f run) keeps its file: the run refuses as for an output that exists.
TEST(Replace, AFileThatReplacedTheClaimMeanwhileIsKept) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const int look = claimLookOrdinal(folder);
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

// Without RENAME_NOREPLACE and hard links, a run whose last look at its claim fails removes the
// claim: the output's name is as it was, absent, and the run ends 3.
TEST(Replace, AFailedLookAtTheClaimRemovesIt) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const int look = claimLookOrdinal(folder);
    ASSERT_GT(look, 0) << "no look at the claim";
    const auto before = folder.contents();
    RunOptions failed = {noRenameNoReplaceNoLinks};
    failed.before.insert(failed.before.end(),
                         {"-o", "/dev/null", "-e", "trace=newfstatat,renameat2,linkat", "-e",
                          "inject=newfstatat:error=EIO:when=" + std::to_string(look)});
    const Result result = folder.run(packTool, {"-o", "new.dat"}, failed);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.err, "qjbmp-pack: new.dat: Input/output error\n");
    EXPECT_EQ(folder.contents(), before) << "no claim and no temporary file left";
}

// An empty file at the output's name, which a run stopped during its claim leaves, is named as
// such by the next run without -f, and kept; -f replaces it.
TEST(Replace, AnEmptyOutputIsNamedAsAStoppedRunsClaim) {
    const struct {
        const std::string &program;
        const char *programName;
        const char *output;
    } cases[] = {{packTool, "qjbmp-pack", "new.dat"}, {sheetTool, "qjbmp-sheet", "new.png"}};
    for (const auto &c : cases) {
        const Folder folder;
        unpackExample(folder);
        folder.write(c.output, "");
        const Result result = folder.run(c.program, {"-o", c.output});
        EXPECT_EQ(result.status, 2) << c.output;
        EXPECT_EQ(result.err,
                  lines(std::string(c.programName) + ": " + c.output +
                        ": exists and is empty; an earlier run may have been stopped: remove it or use "
                        "-f\n"));
        EXPECT_EQ(folder.read(c.output), "") << c.output;
        const Result forced = folder.run(c.program, {"-f", "-o", c.output});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_NE(folder.read(c.output), "") << c.output;
    }
}

// Where the hard link puts the output in place without RENAME_NOREPLACE and the temporary name
// then cannot be removed, the run ends 0 with the output whole and names the temporary file
// that stays as a second name of it.
TEST(Replace, ATemporaryNameLeftBesideALinkedOutputIsNamed) {
    NEEDS_STRACE();
    const Folder folder;
    unpackExample(folder);
    const Result result =
        folder.run(packTool, {"-o", "new.dat"},
                   {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e", "trace=renameat2,unlinkat",
                     "-e", "inject=renameat2:error=EINVAL", "-e", "inject=unlinkat:error=EPERM"}});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> left = temporaryFiles(folder);
    ASSERT_EQ(left.size(), 1U) << result.err;
    EXPECT_EQ(result.err, "qjbmp-pack: new.dat: written, but the temporary file " +
                              fs::path(left[0]).filename().string() +
                              " beside it could not be removed: Operation not permitted\n");
    EXPECT_EQ(folder.read("new.dat"), exampleData);
    EXPECT_EQ(fs::hard_link_count(folder.path("new.dat")), 2U);
}

}  // namespace
