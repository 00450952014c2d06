#include "wholefile.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Room for the process id and the count, each at most 10 decimal digits, and a '-'.
constexpr int tempNameMax = sizeof tempPrefixStr - 1 + 10 + 1 + 10 + sizeof tempSuffixStr - 1;

// The run's temporary file while one may exist: the signal handler removes it.
char tempStr[replacePathMax + tempNameMax + 1];
unsigned long runId;      // the process id, which no other live run has
unsigned long tempCount;  // temporary files of this run so far
bool prepared;

#ifdef _WIN32
constexpr int createFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
constexpr int createMode = _S_IREAD | _S_IWRITE;

// errno for the Windows error of a failed system call, so every failure reads the same way.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

// A replacement runs inside this section. Ctrl-C, Ctrl-Break and closing the console take it
// and keep it while the process ends, so the run stops between two replacements, never
// inside one.
CRITICAL_SECTION replacing;

BOOL WINAPI stopBetweenReplacements(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        EnterCriticalSection(&replacing);
    }
    return FALSE;  // on to the system's own handler, which ends the process
}

void prepareRun() {
    runId = GetCurrentProcessId();
    InitializeCriticalSection(&replacing);
    (void)SetConsoleCtrlHandler(stopBetweenReplacements, TRUE);
}

void beginReplacement() { EnterCriticalSection(&replacing); }
void endReplacement() { LeaveCriticalSection(&replacing); }
void tempMayExist(bool) {}

// Windows files have no mode bits to keep. A read-only file is not replaced, as Windows'
// own programs do not replace one; the look fails then with EACCES.
int newFileMode() { return createMode; }
bool lookAtTarget(const char *path, int *) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        errno = errnoOf(error);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}
bool setMode(int, int) { return true; }

// While another program has a file open or is replacing it (another run reading a bitmap,
// say), Windows refuses to open or replace it for a moment. Such a step is tried again, for at
// most about two seconds in all: waits of 1, 2, 4 ... 1024 ms. Returns false when it is time to
// give up; *wait starts at 0.
bool waitedForABusyFile(DWORD *wait) {
    *wait = *wait == 0 ? 1 : 2 * *wait;
    if (*wait > 1024) {
        return false;
    }
    Sleep(*wait);
    return true;
}

// MoveFileEx replaces an existing file in one step, or with keepExisting refuses to; a folder
// at that name stays and fails it.
bool moveIntoPlace(const char *from, const char *to, ReplaceMode mode) {
    for (DWORD wait = 0;;) {
        if (MoveFileExA(from, to, mode == replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            !waitedForABusyFile(&wait)) {
            errno = errnoOf(error);
            return false;
        }
    }
}

std::FILE *openToRead(const char *path) {
    for (DWORD wait = 0;;) {
        std::FILE *in = std::fopen(path, "rb");
        if (in != nullptr || errno != EACCES || !waitedForABusyFile(&wait)) {
            return in;
        }
    }
}
#else
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
mode_t umaskBits;

volatile std::sig_atomic_t tempPending;
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the run's temporary file, then ends the process as the signal would have. Only a
// name of this process is ever removed: no other live process has its id.
void removeTempAndStop(int signal) {
    if (tempPending != 0) {
        (void)unlink(tempStr);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    (void)sigaction(signal, &byDefault, nullptr);
    (void)raise(signal);  // delivered as the handler returns
}

void prepareRun() {
    runId = static_cast<unsigned long>(getpid());
    umaskBits = umask(0);
    (void)umask(umaskBits);
    struct sigaction action {};
    action.sa_handler = removeTempAndStop;
    (void)sigemptyset(&action.sa_mask);
    for (const int signal : stopSignals) {
        (void)sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : stopSignals) {
        struct sigaction before {};
        (void)sigaction(signal, &action, &before);
        if (before.sa_handler == SIG_IGN) {
            (void)sigaction(signal, &before, nullptr);  // what the caller ignores stays ignored (nohup)
        }
    }
}

void beginReplacement() {}
void endReplacement() {}

// Set before the create, so that a signal right after it still finds the name.
void tempMayExist(bool pending) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tempPending = pending ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

int newFileMode() { return static_cast<int>(0666 & ~umaskBits); }

// Gives the file's permission bits when it is a regular file, and leaves mode alone when it is
// anything else or absent. Fails with errno on a look that fails other than by "not found".
bool lookAtTarget(const char *path, int *mode) {
    struct stat target {};
    if (lstat(path, &target) == 0) {
        if (S_ISREG(target.st_mode)) {
            *mode = static_cast<int>(target.st_mode & 07777);
        }
        return true;
    }
    return errno == ENOENT;
}

// open gave the new file its mode less the umask, and writing it took setuid and setgid away;
// puts back whatever of them the mode has.
bool setMode(int fd, int mode) {
    const auto wanted = static_cast<mode_t>(mode);
    return (wanted & (umaskBits | S_ISUID | S_ISGID)) == 0 || fchmod(fd, wanted) == 0;
}

// Linux lets a file be opened while another program replaces it.
std::FILE *openToRead(const char *path) { return std::fopen(path, "rb"); }

// rename replaces in one step. keepExisting uses renameat2's RENAME_NOREPLACE, which refuses
// in the same step; where the file system lacks it, a hard link does the same, and the
// temporary name is then removed.
bool moveIntoPlace(const char *from, const char *to, ReplaceMode mode) {
    if (mode == replaceExisting) {
        return std::rename(from, to) == 0;
    }
    constexpr unsigned renameNoReplace = 1;  // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, renameNoReplace) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (link(from, to) != 0) {
        return false;
    }
    (void)unlink(from);  // the target is whole; a name left here is only a leftover
    return true;
}
#endif

// Writes all size bytes, going on after a partial write; false with errno set on failure.
bool writeAll(int fd, const char *bytes, int size) {
    while (size > 0) {
        const auto written = write(fd, bytes, static_cast<unsigned>(size));
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<int>(written);
    }
    return true;
}

// Creates the run's next temporary file beside path, with the given mode, and returns its
// descriptor (its name in tempStr), or -1 with errno set. A name that is taken belongs to
// another run or is a leftover: it is left alone and the next one tried.
int createTemp(const char *path, int mode) {
    const char *slash = std::strrchr(path, '/');
#ifdef _WIN32
    for (const char *c = path; *c != '\0'; c++) {
        if (*c == '\\' || *c == ':') {
            slash = slash == nullptr || c > slash ? c : slash;
        }
    }
#endif
    const int folderLength = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
    for (int tries = 0; tries < 100; tries++) {
        tempMayExist(false);
        (void)std::snprintf(tempStr, sizeof tempStr, "%.*s%s%lu-%lu%s", folderLength, path, tempPrefixStr,
                            runId, ++tempCount, tempSuffixStr);
        tempMayExist(true);
#ifdef _WIN32
        const int fd = _open(tempStr, createFlags, mode);
#else
        const int fd = open(tempStr, createFlags, mode);
#endif
        if (fd >= 0 || errno != EEXIST) {
            tempMayExist(fd >= 0);
            return fd;
        }
    }
    tempMayExist(false);
    return -1;  // errno is EEXIST
}

}  // namespace

ReadStatus readFileStart(const char *path, void *buffer, int most, int *got) {
    std::FILE *in = openToRead(path);
    if (in == nullptr) {
        return openFailed;
    }
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    *got = static_cast<int>(std::fread(buffer, 1, static_cast<unsigned>(most), in));
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    (void)std::fclose(in);  // only read: nothing is lost if closing fails
    errno = readErrno;
    return failed ? readError : readDone;
}

int replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode) {
    if (std::strlen(path) > replacePathMax) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!prepared) {
        prepareRun();
        prepared = true;
    }
    int fileMode = newFileMode();
    if (mode == replaceExisting && !lookAtTarget(path, &fileMode)) {
        return -1;
    }
    beginReplacement();
    const int fd = createTemp(path, fileMode);
    if (fd < 0) {
        endReplacement();
        return -1;
    }
    // The mode after the bytes: a write by a user without CAP_FSETID clears setuid and setgid.
    bool done = writeAll(fd, static_cast<const char *>(bytes), size) && setMode(fd, fileMode);
    int failure = errno;
    if (close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && !moveIntoPlace(tempStr, path, mode)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)unlink(tempStr);  // the target is untouched; the cause is what gets reported
    }
    tempMayExist(false);
    endReplacement();
    if (!done) {
        errno = failure;
        return -1;
    }
    return 0;
}
