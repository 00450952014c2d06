// Runs that overlap or race for one output: every file stays one run's complete version or
// its old self, every run whose own steps succeed ends 0, and no temporary file is left.
// strace holds one call of a run for a while, so each interleaving happens the same way
// every time.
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

TEST(Overlap, TwoUnpacksAtOnceBothSucceedAndTheLaterRenameWins) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("QJbmp.dat", dataFile(1, 3));
    // A has read its data file and holds its first rename; B, with other data and slow
    // writes, starts meanwhile and ends first.
    const auto a = folder.start(unpackTool, {}, holding("renameat", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("QJbmp.dat", dataFile(2, 3));
    const Result b = folder.run(unpackTool, {}, holding("write", "delay_enter", 100000));
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 0) << resultA.err;
    EXPECT_EQ(resultA.err + b.err, "");
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(folder.read("qjimg/qjbmp" + std::to_string(i) + ".bmp"), asText(countingBitmap(16 + i)))
            << i;
    }
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Overlap, TwoPacksAtOnceBothSucceedAndTheLaterRenameWins) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const auto a = folder.start(packTool, {"-f"}, holding("renameat", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(2)));
    const Result b = folder.run(packTool, {"-f"}, holding("write", "delay_enter", 100000));
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 0) << resultA.err;
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", countingBitmap(1)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(Overlap, WithoutForceTheRunThatLosesTheRaceReplacesNothing) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    // A finds no QJbmp.dat and holds its last step; B makes QJbmp.dat meanwhile.
    const auto a = folder.start(packTool, {}, holding("renameat2", "delay_enter", 1500000), "a");
    sleepFor(300);
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(2)));
    const Result b = folder.run(packTool);
    const Result resultA = Folder::finish(a);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(resultA.status, 2);
    EXPECT_EQ(resultA.err, "qjbmp-pack: QJbmp.dat: already exists (-f replaces it)\n");
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", countingBitmap(2)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

// A file system without renameat2's RENAME_NOREPLACE (EINVAL) takes a hard link instead; one
// without hard links either (EPERM, as FAT through FUSE) an empty file claimed at the output's
// name. Either way a new output is made, and one that another program makes meanwhile is kept.
TEST(Overlap, WithoutRenameNoReplaceOrLinksANewOutputIsMadeAndAnotherKept) {
    NEEDS_STRACE();
    const struct {
        const char *name;
        std::vector<std::string> faults;
    } cases[] = {
        {"renameat2 EINVAL: a hard link", {}},
        {"renameat2 EINVAL, link EPERM: a claim", {"-e", "inject=linkat:error=EPERM"}},
    };
    for (const auto &c : cases) {
        for (const bool madeMeanwhile : {false, true}) {
            const std::string name = std::string(c.name) + (madeMeanwhile ? ", made meanwhile" : ", new");
            const Folder folder;
            folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
            // Held on its way into renameat2, which then fails; meanwhile the other program
            // makes the output.
            RunOptions options = {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e",
                                   "trace=renameat2,linkat", "-e",
                                   "inject=renameat2:error=EINVAL:delay_enter=" +
                                       std::string(madeMeanwhile ? "1000000" : "1")}};
            options.before.insert(options.before.end(), c.faults.begin(), c.faults.end());
            const auto running = folder.start(packTool, {"-o", "new.dat"}, options);
            if (madeMeanwhile) {
                sleepFor(300);
                folder.write("new.dat", "another program's");
            }
            const Result result = Folder::finish(running);
            if (madeMeanwhile) {
                EXPECT_EQ(result.status, 2) << name;
                EXPECT_EQ(result.err, "qjbmp-pack: new.dat: already exists (-f replaces it)\n") << name;
                EXPECT_EQ(folder.read("new.dat"), "another program's") << name;
            } else {
                EXPECT_EQ(result.status, 0) << name << ": " << result.err;
                EXPECT_EQ(folder.read("new.dat"), record("1", countingBitmap(1))) << name;
            }
            EXPECT_TRUE(noTemporaryFile(folder)) << name;
        }
    }
}

TEST(Overlap, AFailedLookAtTheOutputIsAnOutputFailure) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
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
        folder.write("qjimg/qjbmp" + std::to_string(i) + ".bmp", asText(countingBitmap(100 + i)));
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
            ASSERT_EQ(folder.read("qjimg/qjbmp" + std::to_string(i) + ".bmp"),
                      asText(countingBitmap(16 + i)));
        }
        // Each packer read each bitmap whole, old or new, and one packer's file is there whole.
        const std::string packed = folder.read("packed.dat");
        std::string expectedStart;
        for (int i = 1; i <= 5; i++) {
            const std::string line = packed.substr(expectedStart.size(), record("1", {}).size() + 246 * 2);
            const std::string oldLine = record(std::to_string(i), countingBitmap(100 + i));
            ASSERT_TRUE(line == oldLine || line == record(std::to_string(i), countingBitmap(16 + i)))
                << "round " << round << ", record " << i;
            expectedStart += line;
        }
        ASSERT_EQ(packed, expectedStart) << "round " << round;
        ASSERT_TRUE(noTemporaryFile(folder)) << "round " << round;
    }
}

}  // namespace
