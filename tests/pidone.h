// Runs as the first process of a pid namespace of their own (unshare --pid --fork), as a
// container's entrypoint runs, for the tests of signals and of names that such runs share.
#ifndef QJBMP_TESTS_PIDONE_H
#define QJBMP_TESTS_PIDONE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"

// canStartAsPidOne says whether a program can be started here as the first process of a new pid
// namespace, where its process id is 1 (unshare needs root, and a container may forbid it).
inline bool canStartAsPidOne() {
    static const bool can = std::system("unshare --pid --fork true >/dev/null 2>&1") == 0;
    return can;
}

#define SKIP_WITHOUT_PID_NAMESPACE()                                                                         \
    NEEDS_STRACE();                                                                                          \
    if (!canStartAsPidOne()) {                                                                               \
        GTEST_SKIP() << "unshare --pid cannot start a program here (it needs root)";                         \
    }

// pidOneRun gives the arguments of unshare that run program as process 1 of a pid namespace of its
// own.
inline std::vector<std::string> pidOneRun(const std::string &program) { return {"--pid", "--fork", program}; }

// tracedAsPidOne gives a run of unshare under strace with the given strace arguments. strace's
// when= counts each process's calls, unshare's too: in the C locale unshare opens no more than the
// loader's files.
inline RunOptions tracedAsPidOne(std::vector<std::string> straceArgs) {
    straceArgs.insert(straceArgs.begin(), {strace, "-E", noLeakCheck, "-E", "LC_ALL=C", "-f"});
    return {straceArgs};
}

// ordinalAsPidOne gives the ordinal (from 1) of the first call of syscall naming fragment, counted
// in the process that makes it, as strace's when= counts, in a successful traced run of program as
// process 1; 0 when there is none, or when unshare makes as many of those calls itself.
inline int ordinalAsPidOne(const Folder &folder, const std::string &program, const std::string &syscall,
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

#endif
