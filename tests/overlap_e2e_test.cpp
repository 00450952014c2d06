// Runs that overlap, are stopped by a signal, or race for one output: every file stays one
// run's complete version or its old self, every run whose own steps succeed ends 0, and no
// temporary file is left. strace holds one call of a run for a while, so each interleaving
// happens the same way every time.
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

std::string dataFile(int version, int records) {
    std::string text;
    for (int i = 1; i <= records; i++) {
        text += record(std::to_string(i), countingBitmap(version * 16 + i));
    }
    return text;
}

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

// Sends signal to the program that programOf finds from the started process, once its held
// call has been reached, and waits for the run to end.
Result signalledWhileHeld(const Folder::Running &running, int signal, pid_t (*programOf)(pid_t)) {
    sleepFor(400);
    const pid_t program = programOf(running.pid);
    EXPECT_GT(program, 0);
    EXPECT_EQ(program > 0 ? kill(program, signal) : -1, 0);
    return Folder::finish(running);
}

// Where the output's name was claimed (no RENAME_NOREPLACE, no links), a signal that lands
// during the rename over the claim leaves the output that the rename put in place: the name
// is no longer the run's claim, and could already be another program's file.
TEST(Signal, ASignalDuringTheRenameOverAClaimKeepsTheOutput) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const auto running =
        folder.start(packTool, {"-o", "new.dat"},
                     {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e",
                       "trace=renameat2,linkat,renameat", "-e", "inject=renameat2:error=EINVAL", "-e",
                       "inject=linkat:error=EPERM", "-e", "inject=renameat:delay_exit=1000000"}});
    const Result result = signalledWhileHeld(running, SIGTERM, tracee);
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    const std::map<std::string, std::string> expected = {{"qjimg", "<folder>"},
                                                         {"qjimg/qjbmp1.bmp", asText(countingBitmap(1))},
                                                         {"new.dat", record("1", countingBitmap(1))}};
    EXPECT_EQ(folder.contents(), expected) << "the output whole, no temporary file";
}

// Runs the unpacker, with inChild run in its process first, and sends it signal while it is held
// just after it wrote its second bitmap's temporary file, or with create, just after it created
// that file (a signal that lands during the create is taken as the call returns).
Result signalledWhileWriting(const Folder &folder, int signal, const std::function<void()> &inChild,
                             bool create = false) {
    const int ordinal = create ? ordinalOf(folder, unpackTool, {}, "openat", temporaryFragment(2)) : 2;
    EXPECT_GT(ordinal, 0);
    if (create) {  // as before the traced run
        folder.write("qjimg/qjbmp2.bmp", "old two");
        fs::remove(folder.path("qjimg/qjbmp3.bmp"));
    }
    RunOptions held = holding(create ? "openat" : "write", "delay_exit", 1000000, ordinal);
    held.inChild = inChild;
    return signalledWhileHeld(folder.start(unpackTool, {}, held), signal, tracee);
}

TEST(Signal, RemovesTheTemporaryFileAndEndsAsTheSignalWould) {
    NEEDS_STRACE();
    for (const bool create : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            const Folder folder;
            folder.write("qjimg/qjbmp2.bmp", "old two");
            folder.write("QJbmp.dat", dataFile(1, 3));
            // SIGQUIT dumps no core.
            const Result result = signalledWhileWriting(
                folder, signal,
                [] {
                    const rlimit noCore = {0, 0};
                    (void)setrlimit(RLIMIT_CORE, &noCore);
                },
                create);
            SCOPED_TRACE(create ? "held as its create returns" : "held after its write");
            EXPECT_EQ(result.status, 128 + signal) << strsignal(signal);
            const std::map<std::string, std::string> expected = {
                {"QJbmp.dat", dataFile(1, 3)},
                {"qjimg", "<folder>"},
                {"qjimg/qjbmp1.bmp", asText(countingBitmap(17))},
                {"qjimg/qjbmp2.bmp", "old two"}};
            EXPECT_EQ(folder.contents(), expected)
                << strsignal(signal) << ": no temporary file, nothing else";
        }
    }
}

TEST(Signal, WhatTheCallerIgnoresStaysIgnored) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp2.bmp", "old two");
    folder.write("QJbmp.dat", dataFile(1, 3));
    // As nohup starts it: SIGHUP ignored, which the program inherits.
    const Result result = signalledWhileWriting(folder, SIGHUP, [] { (void)signal(SIGHUP, SIG_IGN); });
    EXPECT_EQ(result.status, 0) << result.err;
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(folder.read("qjimg/qjbmp" + std::to_string(i) + ".bmp"), asText(countingBitmap(16 + i)))
            << i;
    }
    EXPECT_TRUE(noTemporaryFile(folder));
}

// Whether a program can be started here as the first process of a new pid namespace, where its
// process id is 1 (unshare needs root, and a container may forbid it).
bool canStartAsPidOne() {
    static const bool can = std::system("unshare --pid --fork true >/dev/null 2>&1") == 0;
    return can;
}

#define SKIP_WITHOUT_PID_NAMESPACE()                                                                         \
    NEEDS_STRACE();                                                                                          \
    if (!canStartAsPidOne()) {                                                                               \
        GTEST_SKIP() << "unshare --pid cannot start a program here (it needs root)";                         \
    }

// The arguments of unshare that run program as process 1 of a pid namespace of its own.
std::vector<std::string> pidOneRun(const std::string &program) { return {"--pid", "--fork", program}; }

// A run of unshare under strace with the given strace arguments. strace's when= counts each
// process's calls, unshare's too: in the C locale unshare opens no more than the loader's files.
RunOptions tracedAsPidOne(std::vector<std::string> straceArgs) {
    straceArgs.insert(straceArgs.begin(), {strace, "-E", noLeakCheck, "-E", "LC_ALL=C", "-f"});
    return {straceArgs};
}

// The ordinal (from 1) of the first call of syscall naming fragment, counted in the process that
// makes it, as strace's when= counts, in a successful traced run of program as process 1; 0
// when there is none, or when unshare makes as many of those calls itself.
int ordinalAsPidOne(const Folder &folder, const std::string &program, const std::string &syscall,
                    const std::string &fragment) {
    const std::string trace = folder.outside("trace").string();
    const Result traced =
        folder.run("unshare", pidOneRun(program), tracedAsPidOne({"-e", "trace=" + syscall, "-o", trace}));
    if (traced.status != 0) {
        return 0;
    }
    std::map<std::string, int> calls;  // by process
    std::string found;
    int ordinal = 0;
    std::istringstream stream(readFile(trace));
    for (std::string line; std::getline(stream, line);) {
        const std::string process = line.substr(0, line.find(' '));
        if (line.find(syscall + "(") != std::string::npos) {
            calls[process]++;
            if (found.empty() && line.find(fragment) != std::string::npos) {
                found = process;
                ordinal = calls[process];
            }
        }
    }
    for (const auto &[process, count] : calls) {
        if (process != found && count >= ordinal) {
            return 0;
        }
    }
    return ordinal;
}

// The process id of strace's tracee's child: the program that unshare started.
pid_t programAsPidOne(pid_t tracer) {
    const pid_t unshare = tracee(tracer);
    return unshare > 0 ? tracee(unshare) : -1;
}

// The first process of a pid namespace (a container's entrypoint) is not ended by a signal it
// has no handler for: the program ends itself with the signal's status.
TEST(Signal, ThePidOneOfANamespaceEndsAsTheSignalWould) {
    SKIP_WITHOUT_PID_NAMESPACE();
    const Folder folder;
    folder.write("qjimg/qjbmp2.bmp", "old two");
    folder.write("QJbmp.dat", dataFile(1, 3));
    const auto running = folder.start("unshare", pidOneRun(unpackTool),
                                      tracedAsPidOne({"-o", "/dev/null", "-e", "trace=write", "-e",
                                                      "inject=write:delay_exit=1000000:when=2"}));
    const Result result = signalledWhileHeld(running, SIGTERM, programAsPidOne);
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    const std::map<std::string, std::string> expected = {{"QJbmp.dat", dataFile(1, 3)},
                                                         {"qjimg", "<folder>"},
                                                         {"qjimg/qjbmp1.bmp", asText(countingBitmap(17))},
                                                         {"qjimg/qjbmp2.bmp", "old two"}};
    EXPECT_EQ(folder.contents(), expected) << "the old file whole, no temporary file";
}

// Before its first file is written, too: a signal while the unpacker reads the data file, or
// the packer a bitmap, ends the first process of a pid namespace with nothing written.
TEST(Signal, ThePidOneOfANamespaceEndsAsTheSignalWouldBeforeItWritesAnything) {
    SKIP_WITHOUT_PID_NAMESPACE();
    const struct {
        const std::string &program;
        const char *held;  // the file whose open is held, as the program names it
    } cases[] = {{unpackTool, "QJbmp.dat"}, {packTool, "./qjimg/qjbmp1.bmp"}};
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        if (&c.program == &unpackTool) {
            folder.write("QJbmp.dat", dataFile(1, 3));  // the packer would refuse to replace it
        }
        const auto expected = folder.contents();
        const auto running = folder.start(
            "unshare", pidOneRun(c.program),
            tracedAsPidOne({"-o", "/dev/null", "-P", c.held, "-e", "inject=openat:delay_exit=1000000"}));
        const Result result = signalledWhileHeld(running, SIGTERM, programAsPidOne);
        EXPECT_EQ(result.status, 128 + SIGTERM) << c.program << ": " << result.err;
        EXPECT_EQ(folder.contents(), expected) << c.program << ": nothing written";
    }
}

// Two runs with one process id (two containers on one folder): the other run made this run's
// first name just before this run's create, which fails, and a signal lands right after. The
// name is the other run's, and stays.
TEST(Signal, ANameThatAnotherRunWithTheSameProcessIdTookIsNotRemoved) {
    SKIP_WITHOUT_PID_NAMESPACE();
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", "old one");
    folder.write("QJbmp.dat", dataFile(1, 3));
    const int create = ordinalAsPidOne(folder, unpackTool, "openat", temporaryFragment(1));
    ASSERT_GT(create, 0);
    folder.write("qjimg/qjbmp1.bmp", "old one");
    auto expected = folder.contents();
    const std::string trace = folder.outside("held").string();
    const auto running =
        folder.start("unshare", pidOneRun(unpackTool),
                     tracedAsPidOne({"-o", trace, "-e", "trace=openat", "-e",
                                     "inject=openat:delay_enter=1500000:delay_exit=1500000:when=" +
                                         std::to_string(create)}));
    // The held create shows its name in the trace: the other run takes it meanwhile.
    sleepFor(600);
    const std::string calls = readFile(trace);
    const auto at = calls.find(".qjbmp-1-");
    ASSERT_NE(at, std::string::npos) << calls;
    const std::string name = "qjimg/" + calls.substr(at, calls.find('"', at) - at);
    folder.write(name, "the other run's temporary file");
    expected[name] = "the other run's temporary file";
    sleepFor(1500);  // the create has failed, and is held on its way out
    const pid_t program = programAsPidOne(running.pid);
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGTERM), 0);
    const Result result = Folder::finish(running);
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(folder.contents(), expected) << "the other run's file and the old bitmap as they were";
}

// Names with the run's own process id, 200 leftovers of killed runs in containers, and the
// first 200 names the run draws found taken too: every program still makes its file, and says
// nothing of an output that exists.
TEST(Names, AnyNumberOfTakenNamesNeverHindersARun) {
    SKIP_WITHOUT_PID_NAMESPACE();
    const struct {
        const std::string &program;
        std::string output;
    } cases[] = {
        {unpackTool, "qjimg/qjbmp1.bmp"},
        {packTool, "QJbmp.dat"},
        {sheetTool, "QJbmp.png"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write(c.program == packTool ? "qjimg/qjbmp1.bmp" : "QJbmp.dat",
                     c.program == packTool ? asText(countingBitmap(17)) : dataFile(1, 1));
        const int create = ordinalAsPidOne(folder, c.program, "openat", temporaryFragment(1));
        ASSERT_GT(create, 0) << c.output;
        const std::string made = folder.read(c.output);
        fs::remove(folder.path(c.output));
        const std::string leftoverFolder = fs::path(c.output).parent_path().string();
        for (int n = 1; n <= 200; n++) {
            char random[9];
            (void)std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(n * 2654435761U));
            folder.write((leftoverFolder.empty() ? "" : leftoverFolder + "/") + ".qjbmp-1-" + random + "-" +
                             std::to_string(n) + ".tmp",
                         "a leftover");
        }
        auto expected = folder.contents();
        const Result result =
            folder.run("unshare", pidOneRun(c.program),
                       tracedAsPidOne({"-o", "/dev/null", "-e", "trace=openat", "-e",
                                       "inject=openat:error=EEXIST:when=" + std::to_string(create) + ".." +
                                           std::to_string(create + 199)}));
        EXPECT_EQ(result.status, 0) << c.output << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.output;
        expected[c.output] = made;
        EXPECT_EQ(folder.contents(), expected) << c.output << ": the leftovers as they were";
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

// Packs into target where there is no file yet, then again with -f over it: each run must end
// 0, and then check is called with "new" or "replaced".
void packNewThenReplaced(const Folder &folder, const std::string &target,
                         const std::function<void(const std::string &)> &check) {
    for (const bool force : {false, true}) {
        const std::string how = force ? "replaced" : "new";
        std::vector<std::string> args = {"-o", target};
        if (force) {
            args.insert(args.begin(), "-f");
        }
        const Result result = folder.run(packTool, args);
        EXPECT_EQ(result.status, 0) << how << ": " << result.err;
        check(how);
    }
}

// Opens the folder at path below folder, which may be longer than the system takes in one path,
// one name at a time; -1 when a name is missing. With create, missing folders are made.
int openDeep(const Folder &folder, const std::string &path, bool create) {
    int at = open(folder.path("").c_str(), O_PATH | O_DIRECTORY);
    std::istringstream names(path);
    for (std::string name; at >= 0 && std::getline(names, name, '/');) {
        if (create) {
            (void)mkdirat(at, name.c_str(), 0755);
        }
        const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        (void)close(at);
        at = next;
    }
    return at;
}

// The names in a folder opened by openDeep, which it closes.
std::vector<std::string> namesIn(int at) {
    std::vector<std::string> found;
    DIR *folder = fdopendir(at);
    for (const dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            found.emplace_back(entry->d_name);
        }
    }
    (void)closedir(folder);
    return found;
}

// A target whose own path fits the system's limit (4,095 characters on Linux) works, however
// little room its folder leaves for a temporary name. The folders are removed one by one, as
// their paths are too long for one call.
TEST(Names, ATargetPathOf4083To4095CharactersIsWrittenAndReplaced) {
    if (onWindows) {
        GTEST_SKIP() << "Windows paths of this length need a long-path-aware system";
    }
    for (const std::size_t length : {4083U, 4090U, 4095U}) {
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        std::string deep;
        for (int i = 0; i < 15; i++) {
            deep += std::string(255, static_cast<char>('a' + i)) + "/";
        }
        deep += std::string(length - deep.size() - 8, 'z') + "/";
        const std::string target = deep + "out.dat";
        ASSERT_EQ(target.size(), length);
        const int made = openDeep(folder, deep, true);
        ASSERT_GE(made, 0);
        (void)close(made);
        packNewThenReplaced(folder, target, [&](const std::string &how) {
            EXPECT_EQ(namesIn(openDeep(folder, deep, false)), std::vector<std::string>{"out.dat"})
                << length << ", " << how << ": the output and no temporary file";
        });
        const int at = openDeep(folder, deep, false);
        char bytes[600] = {};
        const int file = openat(at, "out.dat", O_RDONLY);
        const auto got = read(file, bytes, sizeof bytes);
        (void)close(file);
        (void)close(at);
        EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
                  record("1", countingBitmap(1)))
            << length;
        // Down and back up: the deepest folder emptied, then each folder removed from its parent.
        std::vector<std::string> names;
        std::istringstream parts(deep);
        for (std::string name; std::getline(parts, name, '/');) {
            names.push_back(name);
        }
        int inner = openDeep(folder, deep, false);
        (void)unlinkat(inner, "out.dat", 0);
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            const int parent = openat(inner, "..", O_RDONLY | O_DIRECTORY);
            (void)close(inner);
            EXPECT_EQ(unlinkat(parent, name->c_str(), AT_REMOVEDIR), 0) << *name;
            inner = parent;
        }
        (void)close(inner);
    }
}

// Replacing a file keeps its owner and group where the one who replaces it may give them, and
// takes setuid and setgid away where it may not give both. Both programs, as root over nobody's
// files and as nobody with a second group.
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
    } cases[] = {
        {"root over nobody:nogroup 0640", root, nobody, nogroup, 0640, plainFolder, nobody, nogroup, 0640},
        {"root over nobody:second 4754", root, nobody, secondGroup, 04754, plainFolder, nobody, secondGroup,
         04754},
        {"nobody over its nobody:second 0640", !root, nobody, secondGroup, 0640, plainFolder, nobody,
         secondGroup, 0640},
        {"nobody over its nobody:second 2750", !root, nobody, secondGroup, 02750, plainFolder, nobody,
         secondGroup, 02750},
        {"nobody over root:second 4755: the group alone", !root, 0, secondGroup, 04755, plainFolder, nobody,
         secondGroup, 0755},
        {"nobody over root:root 2755: neither", !root, 0, 0, 02755, plainFolder, nobody, nogroup, 0755},
        {"root over root:root 0640 in a setgid folder of second", root, 0, 0, 0640, secondGroup, 0, 0, 0640},
        {"nobody over its nobody:nogroup 0640 in a setgid folder of second", !root, nobody, nogroup, 0640,
         secondGroup, nobody, nogroup, 0640},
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
        const Result packed = folder.run(pack.path(), {"-f"}, as);
        EXPECT_EQ(packed.status, 0) << c.name << ": " << packed.err;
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

TEST(Names, ATemporaryNameFitsWhereverItsTargetsNameFits) {
    if (onWindows) {
        GTEST_SKIP() << "Windows paths of this length need a long-path-aware system";
    }
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const std::string longest(255, 'd');  // the most a Linux file system takes
    const Result result = folder.run(packTool, {"-o", longest});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.read(longest), record("1", countingBitmap(1)));
    EXPECT_TRUE(noTemporaryFile(folder));
}

// Windows takes 259 characters in a path of its plain API. An output whose path fits, in a
// folder that leaves too little room for the temporary file's name, is written and replaced.
// On Linux the same path is short.
TEST(Names, AnOutputWhoseTemporaryPathPassesWindowsLimitIsWritten) {
    const Folder folder;
    folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
    const std::string name = "o.dat";
    const std::string sub(255 - 1 - name.size(), 'f');  // the path as given: 255 characters
    fs::create_directory(folder.path(sub));
    const std::string target = sub + "/" + name;
    packNewThenReplaced(folder, target, [&](const std::string &how) {
        EXPECT_EQ(folder.read(target), record("1", countingBitmap(1))) << how;
        EXPECT_TRUE(noTemporaryFile(folder)) << how;
    });
}

}  // namespace
