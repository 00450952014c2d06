// What the end-to-end tests share: running a built program in a fresh temporary folder and
// capturing its exit status, both output streams and the files it leaves behind.
//
// QJBMP_UNPACK, QJBMP_PACK and QJBMP_SHEET name the programs to run (the Linux builds by default);
// QJBMP_WRAPPER, when set, runs them through another command, its words separated by spaces
// (wine for a Windows exe, as cmake/windows-legs.sh starts it);
// QJBMP_PLATFORM=windows expects what Windows itself changes: CR LF line ends on both
// streams and backslashes in paths.
#ifndef QJBMP_TESTS_E2E_H
#define QJBMP_TESTS_E2E_H

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

inline std::string environment(const char *name, const char *fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

inline const std::string unpackTool = environment("QJBMP_UNPACK", QJBMP_UNPACK_PATH);
inline const std::string packTool = environment("QJBMP_PACK", QJBMP_PACK_PATH);
inline const std::string sheetTool = environment("QJBMP_SHEET", QJBMP_SHEET_PATH);
inline const std::string wrapper = environment("QJBMP_WRAPPER", "");
inline const bool onWindows = environment("QJBMP_PLATFORM", "") == "windows";

inline std::string withCrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// shownQjimg is the folder qjimg, and shownInQjimg a file in it, as the tools name them in
// diagnostics.
inline const std::string shownQjimg = onWindows ? ".\\qjimg" : "./qjimg";
inline std::string shownInQjimg(const std::string &name) {
    return shownQjimg + (onWindows ? "\\" : "/") + name;
}

// versionText is what --version shows, in the GNU form: the program and package, the version, the
// copyright line, the licence (its SPDX name, QJBMP_LICENSE, as CMakeLists.txt sets it).
inline std::string versionText(const std::string &program) {
    return program + " (qjbmp) " QJBMP_VERSION "\n" QJBMP_COPYRIGHT "\n"
                     "License " QJBMP_LICENSE ": <https://spdx.org/licenses/" QJBMP_LICENSE ".html>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}

// lines gives text as a program writes it: standard output and standard error are text
// streams on Windows, where LF leaves as CR LF.
inline std::string lines(const std::string &text) { return onWindows ? withCrLf(text) : text; }

inline std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const fs::path &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// RunOptions says how a run is started: a command put before the program (strace, say; it is never
// run through the wrapper), and where standard output goes.
struct RunOptions {
    std::vector<std::string> before;
    enum { captured, devFull, closed } out = captured;
    std::vector<std::string> environment = {};  // NAME=VALUE set for the program alone
    std::function<void()> inChild =
        nullptr;  // run in the new process just before the program, same process id
};

// Folder is a fresh working folder (with an empty qjimg/ unless asked not to), removed
// afterwards.
// Output is captured in files beside it, not in pipes: wine's helpers keep pipes open.
class Folder {
public:
    explicit Folder(bool withQjimg = true) {
        std::string pattern = (fs::temp_directory_path() / "qjbmp-e2e-XXXXXX").string();
        base_ = mkdtemp(pattern.data());
        fs::create_directory(base_ / "work");
        if (withQjimg) {
            fs::create_directory(path("qjimg"));
        }
    }
    ~Folder() { fs::remove_all(base_); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    fs::path path(const std::string &name) const { return base_ / "work" / name; }
    fs::path outside(const std::string &name) const { return base_ / name; }
    void write(const std::string &name, const std::string &content) const { writeFile(path(name), content); }
    std::string read(const std::string &name) const { return readFile(path(name)); }

    // contents gives every file below the working folder with its contents ("<folder>" for a
    // folder, "<link>" for a symbolic link, "<other>" for a FIFO or a device, which are not read).
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(base_ / "work")) {
            const std::string name = entry.path().lexically_relative(base_ / "work").generic_string();
            found[name] = entry.is_symlink()         ? "<link>"
                          : entry.is_directory()     ? "<folder>"
                          : !entry.is_regular_file() ? "<other>"
                                                     : readFile(entry.path());
        }
        return found;
    }

    // Running is a run started in the background; finish() waits for it.
    struct Running {
        pid_t pid;
        std::string out;
        std::string err;
    };

    // start starts the program in the working folder, its streams captured in files of their own,
    // named after tag, so that runs at the same time keep theirs apart.
    Running start(const std::string &program, const std::vector<std::string> &args = {},
                  const RunOptions &options = {}, const std::string &tag = "") const {
        std::vector<std::string> command = options.before;
        if (options.before.empty()) {
            std::istringstream words(wrapper);
            for (std::string word; words >> word;) {
                command.push_back(word);
            }
        }
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &word : command) {
            argv.push_back(const_cast<char *>(word.c_str()));
        }
        argv.push_back(nullptr);
        const std::string out = (base_ / ("stdout" + tag)).string();
        const std::string err = (base_ / ("stderr" + tag)).string();
        const std::string work = (base_ / "work").string();
        writeFile(out, "");

        const pid_t child = fork();
        if (child == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(options.out == RunOptions::devFull ? "/dev/full" : out.c_str(), O_WRONLY);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || chdir(work.c_str()) != 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
                dup2(e, 2) < 0) {
                _exit(126);
            }
            if (options.out == RunOptions::closed) {
                close(1);
            }
            for (const std::string &setting : options.environment) {
                const auto equals = setting.find('=');
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
            }
            if (options.inChild) {
                options.inChild();
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return {child, out, err};
    }

    static Result finish(const Running &running) {
        int status = 0;
        waitpid(running.pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(running.out),
                readFile(running.err)};
    }

    Result run(const std::string &program, const std::vector<std::string> &args = {},
               const RunOptions &options = {}) const {
        return finish(start(program, args, options));
    }

private:
    fs::path base_;
};

// endingAfterTenSeconds ends a run still going after 10 s by SIGALRM (status 142; the alarm
// outlives the exec), so that a program that waits forever fails its test rather than hanging it.
inline RunOptions endingAfterTenSeconds() {
    RunOptions options;
    options.inChild = [] { alarm(10); };
    return options;
}

// NotRegularFile is a file that is there but is not a regular file, each with the reason the
// programs give for it.
struct NotRegularFile {
    const char *kind;
    const char *reason;
};
inline const NotRegularFile notRegularFiles[] = {
    {"fifo", "not a regular file (a named pipe)"},  // written by no one: opening it to read waits
    {"device", "not a regular file (a device)"},    // a link to /dev/null, which reads as empty
    {"socket", "not a regular file (a socket)"},    // which open refuses outright
};

// makeNotRegular makes a file of that kind at path.
inline ::testing::AssertionResult makeNotRegular(const fs::path &path, const std::string &kind) {
    if (kind == "fifo") {
        return mkfifo(path.c_str(), 0644) == 0 ? ::testing::AssertionSuccess()
                                               : ::testing::AssertionFailure() << "mkfifo " << path;
    }
    if (kind == "device") {
        std::error_code error;
        fs::create_symlink("/dev/null", path, error);
        return !error ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << error.message();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) {
        return ::testing::AssertionFailure() << path << " is too long for a socket";
    }
    name.copy(address.sun_path, name.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        socketFd >= 0 && bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (socketFd >= 0) {
        close(socketFd);
    }
    return bound ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "bind " << path;
}

// strace makes the faults: it fails the Nth call of one system call with
// a chosen error. N is found by tracing a run without the fault first.
inline const std::string strace = environment("QJBMP_STRACE", "strace");
// noLeakCheck: LeakSanitizer cannot work in a traced process; a sanitizer build checks leaks
// elsewhere.
inline const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// whyNoStrace says why strace cannot make faults here, or "" when it can: it must be installed and
// allowed to trace (ptrace). Tried once, on a program that does nothing.
inline const std::string &whyNoStrace() {
    static const std::string why = [] {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
                _exit(126);
            }
            execlp(strace.c_str(), strace.c_str(), "-o", "/dev/null", "true", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            return std::string();
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "strace not found (" + strace + "; Debian: apt-get install strace)"
                   : strace + " cannot trace a program here (is ptrace allowed?)";
    }();
    return why;
}

// NEEDS_STRACE is for a test whose faults strace makes: under wine, where strace cannot reach the
// exe, it is skipped; without a working strace it fails in CI (CI=true), where every test must run,
// and is skipped with the reason elsewhere. A macro, as GTEST_SKIP returns from the test.
#define NEEDS_STRACE()                                                                                       \
    do {                                                                                                     \
        if (onWindows) {                                                                                     \
            GTEST_SKIP() << "strace runs Linux programs only";                                               \
        }                                                                                                    \
        if (!whyNoStrace().empty()) {                                                                        \
            if (environment("CI", "") == "true") {                                                           \
                FAIL() << whyNoStrace();                                                                     \
            }                                                                                                \
            GTEST_SKIP() << whyNoStrace();                                                                   \
        }                                                                                                    \
    } while (false)

// ordinalOf gives the ordinal (from 1) of the first call of syscall in a successful run of program
// whose line, with file descriptors shown as paths, mentions fragment; 0 when there is none.
inline int ordinalOf(const Folder &folder, const std::string &program, const std::vector<std::string> &args,
                     const std::string &syscall, const std::string &fragment) {
    const std::string trace = folder.outside("trace").string();
    const Result traced = folder.run(
        program, args, {{strace, "-E", noLeakCheck, "-f", "-y", "-e", "trace=" + syscall, "-o", trace}});
    if (traced.status != 0) {
        ADD_FAILURE() << (whyNoStrace().empty() ? "the traced run ended " + std::to_string(traced.status)
                                                : whyNoStrace());
        return 0;
    }
    std::istringstream calls(readFile(trace));
    int ordinal = 0;
    for (std::string line; std::getline(calls, line);) {
        if (line.find(syscall + "(") != std::string::npos) {
            ordinal++;
            if (line.find(fragment) != std::string::npos) {
                return ordinal;
            }
        }
    }
    return 0;
}

// isTemporaryName says whether a name is a temporary file of a run, as the programs name it in the
// target's folder: .qjbmp-<process id>-<random part>-<n>.tmp, the random part 8 characters of 0-9
// and a-v, n counting the run's temporary files from 1.
inline bool isTemporaryName(const std::string &fileName) {
    const std::string prefix = ".qjbmp-";
    const std::string suffix = ".tmp";
    if (fileName.size() <= prefix.size() + suffix.size() || fileName.rfind(prefix, 0) != 0 ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    // The process id, the random part and the count, with a '-' between each two.
    const std::string middle =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    const auto first = middle.find('-');
    const auto second = first == std::string::npos ? first : middle.find('-', first + 1);
    const std::string digits = "0123456789";
    return second != std::string::npos && first > 0 && second == first + 9 && second + 1 < middle.size() &&
           middle.find_first_not_of(digits) == first &&
           middle.find_first_not_of(digits + "abcdefghijklmnopqrstuv", first + 1) == second &&
           middle.find_first_not_of(digits, second + 1) == std::string::npos;
}

// temporaryFragment is what a traced call on the nth temporary file of a run shows of its
// name.
inline std::string temporaryFragment(int n) { return "-" + std::to_string(n) + ".tmp"; }

// temporaryFiles lists the temporary files anywhere below the folder.
inline std::vector<std::string> temporaryFiles(const Folder &folder) {
    std::vector<std::string> found;
    for (const auto &[name, content] : folder.contents()) {
        if (isTemporaryName(fs::path(name).filename().string())) {
            found.push_back(name);
        }
    }
    return found;
}

inline ::testing::AssertionResult noTemporaryFile(const Folder &folder) {
    const auto found = temporaryFiles(folder);
    if (!found.empty()) {
        return ::testing::AssertionFailure() << found.front() << " is left behind";
    }
    return ::testing::AssertionSuccess();
}

// WriteFault is a failure at a step of writing a file whole, with the reason a diagnostic gives for
// it: the look at the target, then the steps on the temporary file, then the rename.
struct WriteFault {
    const char *syscall;
    const char *error;
    const char *reason;
    bool onTemporary;  // the call names the temporary file, not the target
};
inline const WriteFault writeFaults[] = {
    {"newfstatat", "EIO", "Input/output error", false},
    {"openat", "EACCES", "Permission denied", true},
    {"write", "ENOSPC", "No space left on device", true},
    {"write", "EFBIG", "File too large", true},
    {"close", "EIO", "Input/output error", true},
    {"renameat", "EPERM", "Operation not permitted", false},
};

// failing runs a program with the ordinal-th call of syscall failed as how says ("error=ENOSPC",
// "signal=KILL").
inline RunOptions failing(const std::string &syscall, const std::string &how, int ordinal) {
    return {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
             "inject=" + syscall + ":" + how + ":when=" + std::to_string(ordinal)}};
}

// expectEveryWriteFaultKeepsTheOldFile runs program -f with each write fault in turn, in a fresh
// folder that prepare fills, where output already holds an old file: the run ends 3 with
// "programName: output: REASON" and leaves the folder exactly as it was, the old file whole and no
// temporary file.
inline void expectEveryWriteFaultKeepsTheOldFile(const std::string &program, const std::string &programName,
                                                 const std::string &output,
                                                 const std::function<void(const Folder &)> &prepare) {
    for (const auto &c : writeFaults) {
        const std::string name = std::string(c.syscall) + " " + c.error;
        const Folder folder;
        prepare(folder);
        const int ordinal =
            ordinalOf(folder, program, {"-f"}, c.syscall, c.onTemporary ? temporaryFragment(1) : output);
        ASSERT_GT(ordinal, 0) << name;
        folder.write(output, "the old file");
        const auto before = folder.contents();
        const Result result =
            folder.run(program, {"-f"}, failing(c.syscall, std::string("error=") + c.error, ordinal));
        EXPECT_EQ(result.status, 3) << name;
        EXPECT_EQ(result.err, programName + ": " + output + ": " + c.reason + "\n") << name;
        EXPECT_EQ(folder.contents(), before) << name << ": the old file whole and no temporary file";
    }
}

inline void sleepFor(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// holding gives a run with the when-th call of syscall held for microseconds, on entry or on exit.
inline RunOptions holding(const std::string &syscall, const std::string &how, int microseconds,
                          int when = 1) {
    return {{strace, "-E", noLeakCheck, "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
             "inject=" + syscall + ":" + how + "=" + std::to_string(microseconds) +
                 ":when=" + std::to_string(when)}};
}

// tracee gives the process strace traces, found through the kernel's list of strace's children.
inline pid_t tracee(pid_t tracer) {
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

// nobody and its groups, for runs as another user: the user nobody, its group, and one more group
// the tests give it.
inline constexpr uid_t nobody = 65534;
inline constexpr gid_t nogroup = 65534;
inline constexpr gid_t secondGroup = 12345;  // a group the tests give nobody beside its own

// CopyForEveryone is a copy of a program in a folder of its own that every user may enter (the
// checkout may lie in one that nobody cannot), removed with it.
class CopyForEveryone {
public:
    explicit CopyForEveryone(const std::string &program) {
        std::string pattern = (fs::temp_directory_path() / "qjbmp-program-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        path_ = (folder_ / fs::path(program).filename()).string();
        fs::copy_file(program, path_);
        fs::permissions(folder_, fs::perms(0755));
        fs::permissions(path_, fs::perms(0755));
    }
    ~CopyForEveryone() { fs::remove_all(folder_); }
    CopyForEveryone(const CopyForEveryone &) = delete;
    CopyForEveryone &operator=(const CopyForEveryone &) = delete;
    const std::string &path() const { return path_; }

    // reachable says whether nobody can run the copy: the temporary folder's own folders must let
    // it through.
    bool reachable() const {
        const pid_t child = fork();
        if (child == 0) {
            _exit(setgid(nogroup) == 0 && setuid(nobody) == 0 && access(path_.c_str(), X_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    fs::path folder_;
    std::string path_;
};

// asNobody gives a run as nobody with the given groups, the first its own.
inline RunOptions asNobody(const std::vector<gid_t> &groups) {
    RunOptions options;
    options.inChild = [groups] {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(groups.front()) != 0 ||
            setuid(nobody) != 0) {
            _exit(126);
        }
    };
    return options;
}

#endif
