// Runs stopped by a signal, also as the first process of a pid namespace: the temporary
// file is removed, the output is its old self or the new one, and the run ends as the signal
// would end it; what the caller ignores stays ignored. strace holds a run at the chosen call.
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
#include "pidone.h"
#include "records.h"

namespace {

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

}  // namespace
