// Whole files on Linux: wholefile.h's replacement (renameat2, O_PATH and getrandom are
// Linux's), with the signal handler that removes the run's own files.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmapname.h"
#include "wholefile-platform.h"

namespace wholefile {
namespace {

constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t setIds = S_ISUID | S_ISGID;
mode_t umaskBits;
uid_t ownUser;   // the owner and group a new file of this run gets (in a setgid folder, the
gid_t ownGroup;  // folder's group: newFileGroup)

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
// Set while a call that changes what is the run's own is under way: an exclusive create, or
// the rename over a claim. A signal that lands during the call is taken as it returns, before
// the flags can say what it did, and the handler cannot tell: the signal is then held
// (heldSignal) until the call has returned and the flags are set or cleared.
volatile std::sig_atomic_t holding;
volatile std::sig_atomic_t heldSignal;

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
    if (holding != 0) {
        heldSignal = signal;
        return;
    }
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

// Ends a call during which signals are held, and takes a signal that landed meanwhile.
void stopHolding() {
    setFlag(&holding, false);
    if (heldSignal != 0) {
        removeOwnAndStop(heldSignal);
    }
}

// Creates name in the temporary file's folder exclusively, with *owned set once it is made;
// a signal that landed meanwhile is then taken, the new file removed with the others.
int createOwn(const char *name, mode_t mode, volatile std::sig_atomic_t *owned) {
    setFlag(&holding, true);
    const int fd = openat(tempFolder, name, createFlags, mode);
    if (fd >= 0) {
        setFlag(owned, true);
    }
    stopHolding();
    return fd;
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

// What the replacement gives the new file.
struct Target {
    mode_t mode;  // permission bits
    uid_t user;
    gid_t group;
    bool replaced;  // the mode, owner and group are a replaced file's
};

// Fills in a regular file's permission bits, owner and group, and leaves target alone when the
// file is anything else or absent. Fails with errno on a look that fails other than by "not
// found".
bool lookAtTarget(const char *path, Target *target) {
    struct stat file {};
    if (lstat(path, &file) == 0) {
        if (S_ISREG(file.st_mode)) {
            *target = {file.st_mode & 07777, file.st_uid, file.st_gid, true};
        }
        return true;
    }
    return errno == ENOENT;
}

// Writes the folder of path, whose folder part is folderLength characters long, into
// folderStr.
const char *folderOf(const char *path, int folderLength) {
    std::memcpy(folderStr, folderLength == 0 ? "." : path,
                folderLength == 0 ? 1 : static_cast<std::size_t>(folderLength));
    folderStr[folderLength == 0 ? 1 : folderLength] = '\0';
    return folderStr;
}

// The group a new file gets in the folder of path: the folder's own where it is setgid, else
// the run's. Looked at once for each folder in turn (the unpacker writes into one).
gid_t newFileGroup(const char *path, int folderLength) {
    static char seenStr[replacePathMax + 1];
    static int seenLength = -1;
    static gid_t seenGroup;
    if (folderLength != seenLength ||
        std::memcmp(seenStr, path, static_cast<std::size_t>(folderLength)) != 0) {
        struct stat folder {};
        seenGroup = stat(folderOf(path, folderLength), &folder) == 0 && (folder.st_mode & S_ISGID) != 0
                        ? folder.st_gid
                        : ownGroup;
        std::memcpy(seenStr, path, static_cast<std::size_t>(folderLength));
        seenLength = folderLength;
    }
    return seenGroup;
}

// Gives the new file, whose group is given, the replaced one's owner and group where they
// differ, as far as the system lets it (a failure is ignored, as sed -i does): the group alone
// when both cannot be given. setuid and setgid stay only when both were given, so that the
// file never carries them for another owner or group.
void keepOwner(int fd, Target *target, gid_t given) {
    if (target->user == ownUser && target->group == given) {
        return;
    }
    if (fchown(fd, target->user, target->group) == 0) {
        return;
    }
    if (target->user != ownUser && target->group != given &&
        fchown(fd, static_cast<uid_t>(-1), target->group) != 0) {
        target->group = given;  // not even the group: the one a new file gets here
    }
    target->mode &= ~setIds;
}

// The file was created without setuid and setgid, less the umask; puts back what the mode
// has of them.
bool setMode(int fd, mode_t mode) { return (mode & (umaskBits | setIds)) == 0 || fchmod(fd, mode) == 0; }

// Where the temporary file goes for path, whose folder part is folderLength characters long:
// beside it by path, or by name in its folder opened. Gives the target's name as the calls on
// the temporary file's folder take it.
const char *placeTemp(const char *path, int folderLength) {
    tempFolder = AT_FDCWD;
    if (folderLength + tempNameMax <= replacePathMax) {
        return path;
    }
    const int folder = open(folderOf(path, folderLength), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
        const int fd = createOwn(tempStr, mode, &tempOwned);
        if (fd >= 0) {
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

int renameTemp(const char *to) {
    return tempFolder == AT_FDCWD ? std::rename(tempStr, to) : renameat(tempFolder, tempStr, tempFolder, to);
}

// Where the file system can neither rename without replacing nor link: an empty file created
// exclusively at the target's name claims it, and the temporary file is renamed over the
// claim. Meanwhile a reader may find the empty file.
bool claimAndRename(const char *to, mode_t mode) {
    claimStr = to;
    const int claim = createOwn(to, mode & 0777, &claimOwned);
    if (claim < 0) {
        return false;  // EEXIST: the target is there
    }
    (void)close(claim);
    setFlag(&holding, true);
    const bool renamed = renameTemp(to) == 0;
    const int failure = errno;
    if (renamed) {  // the name holds the output now, and the temporary name is gone
        setFlag(&claimOwned, false);
        setFlag(&tempOwned, false);
    }
    stopHolding();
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
    const int folder = open(folderOf(path, folderLength), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    const bool flushedOrCannot = fsync(folder) == 0 || errno == EINVAL;
    const int failure = errno;
    (void)close(folder);
    errno = failure;
    return flushedOrCannot;
}

}  // namespace

void prepareRun() {
    startNames(static_cast<unsigned long>(getpid()), systemDraw());
    umaskBits = umask(0);
    (void)umask(umaskBits);
    ownUser = geteuid();
    ownGroup = getegid();
    stopOnSignals();
}

// Linux lets a file be opened while another program replaces it.
std::FILE *openToRead(const char *path) { return std::fopen(path, "rb"); }

}  // namespace wholefile

void stopOnSignals() {
    using wholefile::stopSignals;
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    struct sigaction action {};
    action.sa_handler = wholefile::removeOwnAndStop;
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

namespace wholefile {

int replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode, Durability durability) {
    Target target = {static_cast<mode_t>(0666 & ~umaskBits), ownUser, ownGroup, false};
    if (mode == replaceExisting && !lookAtTarget(path, &target)) {
        return -1;
    }
    const int folderLength = static_cast<int>(fileNameStart(path) - path);
    const gid_t given = target.replaced ? newFileGroup(path, folderLength) : ownGroup;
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
    bool done = writeAll(static_cast<const char *>(bytes), size, [fd](const char *some, int count) {
        return static_cast<long>(write(fd, some, static_cast<unsigned>(count)));
    });
    if (done) {
        // The owner before the mode, as giving a file an owner takes setuid and setgid away.
        if (target.replaced) {
            keepOwner(fd, &target, given);
        }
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

}  // namespace wholefile
