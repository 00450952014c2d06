// Runs that overlap, are stopped by a signal, or race for one output: every file stays one
// run's complete version or its old self, every run whose own steps succeed ends 0, and no
// temporary file is left. strace holds one call of a run for a while, so each interleaving
// happens the same way every time.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e.h"
#include "records.h"

namespace {

void sleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A run with the when-th call of syscall held for microseconds, on entry or on exit.
RunOptions holding(const std::string &syscall, const std::string &how, int microseconds, int when = 1) {
    return {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
             "inject=" + syscall + ":" + how + "=" + std::to_string(microseconds) +
                 ":when=" + std::to_string(when)}};
}

std::string dataFile(int version, int records) {
    std::string text;
    for (int i = 1; i <= records; i++) {
        text += record(std::to_string(i), countingBytes(version * 16 + i));
    }
    return text;
}

// GTEST_SKIP returns from the test itself, so this is a macro.
#define SKIP_WITHOUT_STRACE()                                                                                \
    if (onWindows) {                                                                                         \
        GTEST_SKIP() << "strace runs Linux programs only";                                                   \
    }

TEST(Overlap, TwoUnpacksAtOnceBothSucceedAndTheLaterRenameWins) {
    SKIP_WITHOUT_STRACE();
    const Folder folder;
    folder.write("QJbmp.dat", dataFile(1, 3));
    // A has read its data file and holds its first rename; B, with other data and slow
    // writes, starts meanwhile and ends first.
    const auto a = folder.start(unpackTool, {}, holding("rename", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("QJbmp.dat", dataFile(2, 3));
    const Result b = folder.run(unpackTool, {}, holding("write", "delay_enter", 100000));
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 0) << resultA.err;
    EXPECT_EQ(resultA.err + b.err, "");
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(folder.read("qjimg/qjbmp" + std::to_string(i) + ".bmp"), asText(countingBytes(16 + i)))
            << i;
    }
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Overlap, TwoPacksAtOnceBothSucceedAndTheLaterRenameWins) {
    SKIP_WITHOUT_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(1)));
    const auto a = folder.start(packTool, {"-f"}, holding("rename", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(2)));
    const Result b = folder.run(packTool, {"-f"}, holding("write", "delay_enter", 100000));
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 0) << resultA.err;
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", countingBytes(1)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Overlap, WithoutForceTheRunThatLosesTheRaceReplacesNothing) {
    SKIP_WITHOUT_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(1)));
    // A finds no QJbmp.dat and holds its last step; B makes QJbmp.dat meanwhile.
    const auto a = folder.start(packTool, {}, holding("renameat2", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(2)));
    const Result b = folder.run(packTool);
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 2);
    EXPECT_EQ(resultA.err, "qjbmp-pack: QJbmp.dat: already exists (-f replaces it)\n");
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", countingBytes(2)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Overlap, AFailedLookAtTheOutputIsAnOutputFailure) {
    SKIP_WITHOUT_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(1)));
    folder.write("QJbmp.dat", "the old data file");
    const auto before = folder.contents();
    const Result result = folder.run(packTool, {},
                                     {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-P", "QJbmp.dat",
                                       "-e", "trace=newfstatat", "-e", "inject=newfstatat:error=EIO"}});
    EXPECT_EQ(result.status, 3);
    // After strace's own note of the path it watches.
    const std::string err = result.err.substr(
        result.err.rfind("qjbmp-pack: ") == std::string::npos ? 0 : result.err.rfind("qjbmp-pack: "));
    EXPECT_EQ(err, "qjbmp-pack: QJbmp.dat: Input/output error\n") << result.err;
    EXPECT_EQ(folder.contents(), before);
}

// Several runs of each program at once, over and over, each pair on one folder.
TEST(Overlap, ManyRunsAtOnceAllSucceed) {
    const int rounds = onWindows ? 3 : 40;
    const int runs = 3;
    const Folder folder;
    folder.write("QJbmp.dat", dataFile(1, 5));
    for (int i = 1; i <= 5; i++) {
        folder.write("qjimg/qjbmp" + std::to_string(i) + ".bmp", asText(countingBytes(100 + i)));
    }
    for (int round = 0; round < rounds; round++) {
        std::vector<Folder::Running> started;
        for (int run = 0; run < runs; run++) {
            started.push_back(folder.start(unpackTool, {}, {}, "u" + std::to_string(run)));
            started.push_back(
                folder.start(packTool, {"-f", "-o", "packed.dat"}, {}, "p" + std::to_string(run)));
        }
        for (const auto &running : started) {
            const Result result = Folder::finish(running);
            ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.err;
            ASSERT_EQ(result.err, "") << "round " << round;
        }
        for (int i = 1; i <= 5; i++) {
            ASSERT_EQ(folder.read("qjimg/qjbmp" + std::to_string(i) + ".bmp"), asText(countingBytes(16 + i)));
        }
        // Each packer read each bitmap whole, old or new, and one packer's file is there whole.
        const std::string packed = folder.read("packed.dat");
        std::string expectedStart;
        for (int i = 1; i <= 5; i++) {
            const std::string line = packed.substr(expectedStart.size(), record("1", {}).size() + 246 * 2);
            const std::string oldLine = record(std::to_string(i), countingBytes(100 + i));
            ASSERT_TRUE(line == oldLine || line == record(std::to_string(i), countingBytes(16 + i)))
                << "round " << round << ", record " << i;
            expectedStart += line;
        }
        ASSERT_EQ(packed, expectedStart) << "round " << round;
        ASSERT_TRUE(noTemporaryFile(folder)) << "round " << round;
    }
}

// The process strace traces, found through the kernel's list of strace's children.
pid_t tracee(pid_t tracer) {
    for (int tries = 0; tries < 100; tries++) {
        const std::string children =
            readFile("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
        if (!children.empty()) {
            return static_cast<pid_t>(std::stol(children));
        }
        sleepFor(20);
    }
    return -1;
}

TEST(Signal, RemovesTheTemporaryFileAndEndsAsTheSignalWould) {
    SKIP_WITHOUT_STRACE();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const Folder folder;
        folder.write("qjimg/qjbmp2.bmp", "old two");
        folder.write("QJbmp.dat", dataFile(1, 3));
        // Held just after it wrote the second bitmap's temporary file.
        const auto running = folder.start(unpackTool, {}, holding("write", "delay_exit", 1000000, 2));
        sleepFor(300);
        const pid_t program = tracee(running.pid);
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, signal), 0);
        const Result result = Folder::finish(running);
        EXPECT_EQ(result.status, 128 + signal) << strsignal(signal);
        const std::map<std::string, std::string> expected = {{"QJbmp.dat", dataFile(1, 3)},
                                                             {"qjimg", "<folder>"},
                                                             {"qjimg/qjbmp1.bmp", asText(countingBytes(17))},
                                                             {"qjimg/qjbmp2.bmp", "old two"}};
        EXPECT_EQ(folder.contents(), expected) << strsignal(signal) << ": no temporary file, nothing else";
    }
}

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
    ASSERT_EQ(chmod(folder.path("qjimg/qjbmp1.bmp").c_str(), 04755), 0);
    ASSERT_EQ(chmod(folder.path("qjimg/qjbmp2.bmp").c_str(), 02755), 0);
    const uid_t nobody = 65534;
    if (getuid() == 0) {
        for (const std::string name : {"", "qjimg", "qjimg/qjbmp1.bmp", "qjimg/qjbmp2.bmp", "QJbmp.dat"}) {
            ASSERT_EQ(chown(folder.path(name).c_str(), nobody, nobody), 0) << name;
        }
        // chown takes setuid and setgid away too: set them again on nobody's files.
        ASSERT_EQ(chmod(folder.path("qjimg/qjbmp1.bmp").c_str(), 04755), 0);
        ASSERT_EQ(chmod(folder.path("qjimg/qjbmp2.bmp").c_str(), 02755), 0);
    }
    RunOptions asOwner;
    asOwner.inChild = [&] {
        if (getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
            _exit(126);
        }
    };
    const Result result = folder.run(unpackTool, {}, asOwner);
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat one {};
    struct stat two {};
    ASSERT_EQ(stat(folder.path("qjimg/qjbmp1.bmp").c_str(), &one), 0);
    ASSERT_EQ(stat(folder.path("qjimg/qjbmp2.bmp").c_str(), &two), 0);
    EXPECT_EQ(one.st_mode & 07777, 04755u);
    EXPECT_EQ(two.st_mode & 07777, 02755u);
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(countingBytes(17)));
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
        EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(countingBytes(17)));
    }
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Names, ATemporaryNameFitsWhereverItsTargetsNameFits) {
    if (onWindows) {
        GTEST_SKIP() << "Windows paths of this length need a long-path-aware system";
    }
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBytes(1)));
    const std::string longest(255, 'd');  // the most a Linux file system takes
    const Result result = folder.run(packTool, {"-o", longest});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read(longest), record("1", countingBytes(1)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

}  // namespace
