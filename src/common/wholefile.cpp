#ifdef _WIN32
#define _CRT_RAND_S  // rand_s, msvcrt's way to the system's random source
#endif

#include "wholefile.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// The random part of a temporary name: 8 characters of 5 bits each, lowercase, so that a
// file system that ignores case tells every name apart.
constexpr int randomChars = 8;
constexpr char randomDigits[] = "0123456789abcdefghijklmnopqrstuv";

// The longest temporary name: the process id and the count, each at most 10 decimal digits,
// the random part, and a '-' before and after it.
constexpr int tempNameMax =
    sizeof tempPrefixStr - 1 + 10 + 1 + randomChars + 1 + 10 + sizeof tempSuffixStr - 1;

// Taken names tried before giving up, as many as mkstemp tries.
constexpr long tempTries = TMP_MAX;

unsigned long runId;        // the process id
unsigned long tempCount;    // temporary names of this run so far
std::uint64_t randomState;  // the run's random draw, stepped on for every new random part
char randomPart[randomChars + 1];
bool prepared;

// The next random part, from the run's one draw (splitmix64: every step gives other bits).
void newRandomPart() {
    std::uint64_t bits = randomState += 0x9e3779b97f4a7c15u;
    bits = (bits ^ (bits >> 30U)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27U)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31U;
    for (char &c : randomPart) {
        c = randomDigits[bits & 31U];
        bits >>= 5U;
    }
    randomPart[randomChars] = '\0';
}

void startNames(unsigned long processId, std::uint64_t draw) {
    runId = processId;
    randomState = draw;
    newRandomPart();
}

// Writes the run's next temporary name into name (room for tempNameMax + 1) and gives its
// length.
int nextTempName(char *name) {
    return std::snprintf(name, tempNameMax + 1, "%s%lu-%s-%lu%s", tempPrefixStr, runId, randomPart,
                         ++tempCount, tempSuffixStr);
}

#ifdef _WIN32
// The longest path of Windows' wide API, and the longest one it takes without the \\?\ form.
constexpr DWORD widePathMax = 32767;
constexpr DWORD plainPathMax = MAX_PATH - 1;

// The target's whole path, then the folder's with the temporary name after it; the target's and
// the temporary file's paths as the wide API is given them.
wchar_t fullWide[widePathMax + 1];
wchar_t targetWide[widePathMax + 1];
wchar_t tempWide[widePathMax + 1];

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

// rand_s is msvcrt's door to the system's random source (RtlGenRandom), so the exe imports no
// other DLL for it. Where it fails, the clock, the ids and an address make a draw that is no
// random source but still differs between most runs: a name that is taken is only skipped.
std::uint64_t systemDraw() {
    unsigned high = 0;
    unsigned low = 0;
    if (rand_s(&high) == 0 && rand_s(&low) == 0) {
        return static_cast<std::uint64_t>(high) << 32U | low;
    }
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) ^ static_cast<std::uint64_t>(GetTickCount()) << 40U ^
           static_cast<std::uint64_t>(GetCurrentThreadId()) << 20U ^
           reinterpret_cast<std::uintptr_t>(&counter);
}

void prepareRun() {
    startNames(GetCurrentProcessId(), systemDraw());
    InitializeCriticalSection(&replacing);
    (void)SetConsoleCtrlHandler(stopBetweenReplacements, TRUE);
}

bool isPlainFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// While another program has a file open or is replacing it (another run reading a bitmap,
// say), Windows refuses to open or replace it for a moment: a sharing violation, or "access
// denied" for a file that is there. Such a step is tried again, for at most about two seconds
// in all: waits of 1, 2, 4 ... 1024 ms. A folder, or a file that is not there, is answered at
// once. Returns false when it is time to give up; *wait starts at 0.
bool waitedForABusyFile(DWORD error, DWORD attributes, DWORD *wait) {
    if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || !isPlainFile(attributes))) {
        return false;
    }
    *wait = *wait == 0 ? 1 : 2 * *wait;
    if (*wait > 1024) {
        return false;
    }
    Sleep(*wait);
    return true;
}

// Gives the whole of path, converted from the ANSI code page as the system's ...A functions
// convert it, in fullWide: its length, or 0 with errno set.
DWORD fullPathOf(const char *path) {
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, tempWide, widePathMax + 1) == 0) {
        errno = errnoOf(GetLastError());
        return 0;
    }
    const DWORD length = GetFullPathNameW(tempWide, widePathMax + 1, fullWide, nullptr);
    if (length == 0 || length > widePathMax) {
        errno = length == 0 ? errnoOf(GetLastError()) : ENAMETOOLONG;
        return 0;
    }
    return length;
}

// Copies the whole path full, of length characters, into out as the wide API takes it: past
// 259 characters in the \\?\ form (\\?\UNC\ for a share), which has no such limit.
bool forWideApi(const wchar_t *full, DWORD length, wchar_t *out) {
    const wchar_t *prefix = L"";
    const wchar_t *rest = full;
    if (length > plainPathMax) {
        if (full[0] != L'\\' || full[1] != L'\\') {
            prefix = L"\\\\?\\";
        } else if (full[2] != L'?' && full[2] != L'.') {
            prefix = L"\\\\?\\UNC\\";
            rest = full + 2;
        }
    }
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t restLength = length - static_cast<std::size_t>(rest - full);
    if (prefixLength + restLength > widePathMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::wmemcpy(out, prefix, prefixLength);
    std::wmemcpy(out + prefixLength, rest, restLength);
    out[prefixLength + restLength] = L'\0';
    return true;
}

// Windows files have no mode bits or owner to keep. A read-only file is not replaced, as
// Windows' own programs do not replace one; the look fails then with EACCES.
bool lookAtTarget() {
    const DWORD attributes = GetFileAttributesW(targetWide);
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

// Creates the run's next temporary file in the folder that ends at folderLength in fullWide
// (its path in tempWide), or gives INVALID_HANDLE_VALUE with errno set.
HANDLE createTemp(DWORD folderLength) {
    char name[tempNameMax + 1];
    for (long tries = 0; tries < tempTries; tries++) {
        const int nameLength = nextTempName(name);
        for (int i = 0; i <= nameLength; i++) {
            fullWide[folderLength + static_cast<DWORD>(i)] = static_cast<unsigned char>(name[i]);
        }
        if (!forWideApi(fullWide, folderLength + static_cast<DWORD>(nameLength), tempWide)) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file =
            CreateFileW(tempWide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            errno = errnoOf(error);
            return INVALID_HANDLE_VALUE;
        }
        newRandomPart();
    }
    errno = EAGAIN;
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, const char *bytes, int size) {
    while (size > 0) {
        DWORD written = 0;
        if (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) == 0) {
            errno = errnoOf(GetLastError());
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

// MoveFileEx replaces an existing file in one step, or with keepExisting refuses to; a folder
// at that name stays and fails it. With flushed it returns once the move is on the disk.
bool moveIntoPlace(ReplaceMode mode, Durability durability) {
    const DWORD flags = (mode == replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0) |
                        (durability == flushed ? MOVEFILE_WRITE_THROUGH : 0);
    for (DWORD wait = 0;;) {
        if (MoveFileExW(tempWide, targetWide, flags) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!waitedForABusyFile(error, GetFileAttributesW(targetWide), &wait)) {
            errno = errnoOf(error);
            return false;
        }
    }
}

std::FILE *openToRead(const char *path) {
    for (DWORD wait = 0;;) {
        std::FILE *in = std::fopen(path, "rb");
        if (in != nullptr || errno != EACCES) {
            return in;
        }
        // msvcrt gives EACCES for a sharing violation and for "access denied" alike.
        const int failure = errno;
        if (!waitedForABusyFile(ERROR_ACCESS_DENIED, GetFileAttributesA(path), &wait)) {
            errno = failure;
            return nullptr;
        }
    }
}

int replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode, Durability durability) {
    const DWORD length = fullPathOf(path);
    if (length == 0) {
        return -1;
    }
    DWORD folderLength = length;
    while (folderLength > 0 && fullWide[folderLength - 1] != L'\\') {
        folderLength--;
    }
    if (!forWideApi(fullWide, length, targetWide) || (mode == replaceExisting && !lookAtTarget())) {
        return -1;
    }
    EnterCriticalSection(&replacing);
    const HANDLE file = createTemp(folderLength);
    if (file == INVALID_HANDLE_VALUE) {
        LeaveCriticalSection(&replacing);
        return -1;
    }
    bool done = writeAll(file, static_cast<const char *>(bytes), size);
    if (done && durability == flushed && FlushFileBuffers(file) == 0) {
        done = false;
        errno = errnoOf(GetLastError());
    }
    int failure = errno;
    if (CloseHandle(file) == 0 && done) {
        done = false;
        failure = errnoOf(GetLastError());
    }
    if (done && !moveIntoPlace(mode, durability)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)DeleteFileW(tempWide);  // the target is untouched; the cause is what gets reported
    }
    LeaveCriticalSection(&replacing);
    errno = failure;
    return done ? 0 : -1;
}
#else
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t setIds = S_ISUID | S_ISGID;
mode_t umaskBits;
uid_t ownUser;   // the owner and group a new file of this run gets (unless its folder is
gid_t ownGroup;  // setgid)

// The run's own files while a replacement goes on, which the signal handler removes: the
// temporary file, at tempStr in tempFolder, and an empty file claimed at the target's name.
// tempFolder is AT_FDCWD, tempStr then a path; or, where the folder's path and the temporary
// name would pass the system's limit on a path, the folder opened, and tempStr the name in it.
// A flag is set only once its file's exclusive create succeeded, and cleared before the name
// changes: a name that was taken is never removed.
char tempStr[replacePathMax + 1];
char folderStr[replacePathMax + 1];
volatile std::sig_atomic_t tempFolder = AT_FDCWD;
const char *volatile claimStr;
volatile std::sig_atomic_t tempOwned;
volatile std::sig_atomic_t claimOwned;

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void setFlag(volatile std::sig_atomic_t *flag, bool value) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *flag = value ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Removes the run's own files, then ends the process as the signal would have: set back to its
// default and raised, it is delivered once it is unblocked. The first process of a pid
// namespace is not ended by a signal it has no handler for, so the handler ends it then.
void removeOwnAndStop(int signal) {
    if (tempOwned != 0) {
        (void)unlinkat(tempFolder, tempStr, 0);
    }
    if (claimOwned != 0) {
        (void)unlinkat(tempFolder, claimStr, 0);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    (void)sigaction(signal, &byDefault, nullptr);
    (void)raise(signal);  // held back while the handler runs, as the signal is blocked in it
    // cppcheck-suppress unreachableCode ; raise returns here
    sigset_t only;
    (void)sigemptyset(&only);
    (void)sigaddset(&only, signal);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

// The system's random source, once per run: getrandom, or /dev/urandom where it is missing.
// Where both fail, the clock and an address make a draw that is no random source but still
// differs between most runs: a name that is taken is only skipped.
std::uint64_t systemDraw() {
    std::uint64_t draw = 0;
    if (getrandom(&draw, sizeof draw, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof draw)) {
        return draw;
    }
    const int in = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        const bool got = read(in, &draw, sizeof draw) == static_cast<ssize_t>(sizeof draw);
        (void)close(in);
        if (got) {
            return draw;
        }
    }
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) << 30U ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           reinterpret_cast<std::uintptr_t>(&now) << 12U;
}

void prepareRun() {
    startNames(static_cast<unsigned long>(getpid()), systemDraw());
    umaskBits = umask(0);
    (void)umask(umaskBits);
    ownUser = geteuid();
    ownGroup = getegid();
    struct sigaction action {};
    action.sa_handler = removeOwnAndStop;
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
    // A file-size limit then fails the write with EFBIG rather than killing the run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGXFSZ, &ignore, nullptr);
}

// What the replacement gives the new file.
struct Target {
    mode_t mode;  // permission bits
    uid_t user;
    gid_t group;
};

// Fills in a regular file's permission bits, owner and group, and leaves target alone when the
// file is anything else or absent. Fails with errno on a look that fails other than by "not
// found".
bool lookAtTarget(const char *path, Target *target) {
    struct stat file {};
    if (lstat(path, &file) == 0) {
        if (S_ISREG(file.st_mode)) {
            *target = {file.st_mode & 07777, file.st_uid, file.st_gid};
        }
        return true;
    }
    return errno == ENOENT;
}

// Gives the new file the replaced one's owner and group where they differ from the run's own,
// as far as the system lets it (a failure is ignored, as sed -i does): the group alone when
// both cannot be given. setuid and setgid stay only when both were given, so that the file
// never carries them for another owner or group.
void keepOwner(int fd, Target *target) {
    if (target->user == ownUser && target->group == ownGroup) {
        return;
    }
    if (fchown(fd, target->user, target->group) == 0) {
        return;
    }
    if (target->user != ownUser && target->group != ownGroup) {
        (void)fchown(fd, static_cast<uid_t>(-1), target->group);
    }
    target->mode &= ~setIds;
}

// The file was created without setuid and setgid, less the umask; puts back what the mode
// has of them.
bool setMode(int fd, mode_t mode) { return (mode & (umaskBits | setIds)) == 0 || fchmod(fd, mode) == 0; }

// Linux lets a file be opened while another program replaces it.
std::FILE *openToRead(const char *path) { return std::fopen(path, "rb"); }

// Where the temporary file goes for path, whose folder part is folderLength characters long:
// beside it by path, or by name in its folder opened. Gives the target's name as the calls on
// the temporary file's folder take it.
const char *placeTemp(const char *path, int folderLength) {
    tempFolder = AT_FDCWD;
    if (folderLength + tempNameMax <= replacePathMax) {
        return path;
    }
    std::memcpy(folderStr, path, static_cast<std::size_t>(folderLength));
    folderStr[folderLength] = '\0';
    const int folder = open(folderStr, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return nullptr;
    }
    tempFolder = folder;
    return path + folderLength;
}

void releaseFolder() {
    if (tempFolder != AT_FDCWD) {
        (void)close(tempFolder);
        tempFolder = AT_FDCWD;
    }
}

// Creates the run's next temporary file beside path, with the given mode, and returns its
// descriptor (its name in tempStr), or -1 with errno set. A name that is taken belongs to
// another run or is a leftover: it is left alone and a new random part tried.
int createTemp(const char *path, int folderLength, mode_t mode) {
    char name[tempNameMax + 1];
    const int at = tempFolder == AT_FDCWD ? folderLength : 0;
    std::memcpy(tempStr, path, static_cast<std::size_t>(at));
    for (long tries = 0; tries < tempTries; tries++) {
        const int nameLength = nextTempName(name);
        std::memcpy(tempStr + at, name, static_cast<std::size_t>(nameLength) + 1);
        const int fd = openat(tempFolder, tempStr, createFlags, mode);
        if (fd >= 0) {
            setFlag(&tempOwned, true);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        newRandomPart();
    }
    errno = EAGAIN;
    return -1;
}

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

int renameTemp(const char *to) {
    return tempFolder == AT_FDCWD ? std::rename(tempStr, to) : renameat(tempFolder, tempStr, tempFolder, to);
}

// Where the file system can neither rename without replacing nor link: an empty file created
// exclusively at the target's name claims it, and the temporary file is renamed over the
// claim. Meanwhile a reader may find the empty file.
bool claimAndRename(const char *to, mode_t mode) {
    claimStr = to;
    const int claim = openat(tempFolder, to, createFlags, mode & 0777);
    if (claim < 0) {
        return false;  // EEXIST: the target is there
    }
    setFlag(&claimOwned, true);
    (void)close(claim);
    const bool renamed = renameTemp(to) == 0;
    const int failure = errno;
    if (!renamed) {
        (void)unlinkat(tempFolder, to, 0);
    }
    setFlag(&claimOwned, false);
    errno = failure;
    return renamed;
}

// rename replaces in one step. keepExisting uses renameat2's RENAME_NOREPLACE, which refuses
// in the same step; where the file system lacks it, a hard link does the same, and the
// temporary name is then removed; where it has neither, a claim (claimAndRename).
bool moveIntoPlace(const char *to, ReplaceMode mode, mode_t fileMode) {
    if (mode == replaceExisting) {
        return renameTemp(to) == 0;
    }
    constexpr unsigned renameNoReplace = 1;  // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, static_cast<int>(tempFolder), tempStr, static_cast<int>(tempFolder), to,
                renameNoReplace) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    const int linked =
        tempFolder == AT_FDCWD ? link(tempStr, to) : linkat(tempFolder, tempStr, tempFolder, to, 0);
    if (linked == 0) {
        (void)unlinkat(tempFolder, tempStr, 0);  // the target is whole; a name left here is only a leftover
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    return claimAndRename(to, fileMode);
}

// Flushes the folder of path, so that the rename into it is on the disk. A file system that
// cannot flush a folder (EINVAL) has nothing more to do.
bool flushFolder(const char *path, int folderLength) {
    std::memcpy(folderStr, folderLength == 0 ? "." : path,
                folderLength == 0 ? 1 : static_cast<std::size_t>(folderLength));
    folderStr[folderLength == 0 ? 1 : folderLength] = '\0';
    const int folder = open(folderStr, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    const bool flushedOrCannot = fsync(folder) == 0 || errno == EINVAL;
    const int failure = errno;
    (void)close(folder);
    errno = failure;
    return flushedOrCannot;
}

int replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode, Durability durability) {
    Target target = {static_cast<mode_t>(0666 & ~umaskBits), ownUser, ownGroup};
    if (mode == replaceExisting && !lookAtTarget(path, &target)) {
        return -1;
    }
    const char *slash = std::strrchr(path, '/');
    const int folderLength = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
    const char *to = placeTemp(path, folderLength);
    if (to == nullptr) {
        return -1;
    }
    const int fd = createTemp(path, folderLength, target.mode & ~setIds);
    if (fd < 0) {
        const int failure = errno;
        releaseFolder();
        errno = failure;
        return -1;
    }
    // The owner before the mode, as giving a file an owner takes setuid and setgid away.
    bool done = writeAll(fd, static_cast<const char *>(bytes), size);
    if (done) {
        keepOwner(fd, &target);
        done = setMode(fd, target.mode) && (durability == cached || fsync(fd) == 0);
    }
    int failure = errno;
    if (close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && !moveIntoPlace(to, mode, target.mode)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)unlinkat(tempFolder, tempStr, 0);  // the target is untouched; the cause is what gets reported
    }
    setFlag(&tempOwned, false);
    releaseFolder();
    if (done && durability == flushed && !flushFolder(path, folderLength)) {
        done = false;
        failure = errno;
    }
    errno = failure;
    return done ? 0 : -1;
}
#endif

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

int replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode, Durability durability) {
    if (std::strlen(path) > replacePathMax) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!prepared) {
        prepareRun();
        prepared = true;
    }
    return replaceTarget(path, bytes, size, mode, durability);
}
