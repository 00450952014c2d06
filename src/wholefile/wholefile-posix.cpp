// Whole files on Linux: wholefile.h's replacement (renameat2, O_PATH and getrandom are
// Linux's), with the signal handler that removes the run's own files.
//
// The target's folder is opened once and every step is taken relative to it: the look at the
// target, the temporary file's create, the rename, the link, the claim and every removal, the
// signal handler's too. A folder that is renamed or moved while a run goes on is thus still the
// one the run writes into and cleans up, and a temporary file never stays in a folder the run
// no longer finds by name. The unpacker writes into one folder, which stays open from its first
// bitmap to endReplacements.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "paths.h"
#include "wholefile-platform.h"

namespace wholefile {
namespace {

constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t setIds = S_ISUID | S_ISGID;
constexpr mode_t newFileMode = 0666;  // as any program creates a file: less the umask, or as the
                                      // folder's default ACL says
mode_t umaskBits;
uid_t ownUser;   // the owner and group a new file of this run gets (in a setgid folder, the
gid_t ownGroup;  // folder's group: Folder::group)

// The folder of the target, open from the first replacement into it until one into another
// folder or endReplacements. Opened for reading where the run may read it, so that it can be
// flushed; else (a drop folder: write and search, no read) as a path alone, and not flushed.
struct Folder {
    char path[replacePathMax + 1];  // as the target's path gives it, "." for none
    int length;                     // of the folder part of the target's path, -1 when none is open
    bool flushable;
    bool looked;   // group and takes are known: looked at once, when a file in it is first replaced
    gid_t group;   // the group a new file gets here: the folder's own where it is setgid
    mode_t takes;  // the permission bits a create here takes away: the umask's, or, under a
                   // default ACL, those that the ACL does not give
};
Folder folder = {{}, -1, false, false, 0, 0};

// The run's own files while a replacement goes on, which the signal handler removes: the
// temporary file, named tempStr, and an empty file claimed at the target's name, claimStr,
// both in the folder open at folderFd. A flag is set only once its file's exclusive create
// succeeded, and cleared before the name changes or may have become another program's: a
// name that was taken is never removed.
char tempStr[tempNameMax + 1];
volatile std::sig_atomic_t folderFd = -1;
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
        (void)unlinkat(folderFd, tempStr, 0);
    }
    if (claimOwned != 0) {
        (void)unlinkat(folderFd, claimStr, 0);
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

// Creates name in the folder exclusively, with *owned set once it is made; a signal that
// landed meanwhile is then taken, the new file removed with the others.
int createOwn(const char *name, mode_t mode, volatile std::sig_atomic_t *owned) {
    setFlag(&holding, true);
    const int fd = openat(folderFd, name, createFlags, mode);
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

void closeFolder() {
    if (folderFd >= 0) {
        (void)close(folderFd);
        folderFd = -1;
    }
    folder.length = -1;
}

// Opens the folder of path, whose folder part is length characters long, unless it is the one
// open already. false with errno set when it cannot be opened even as a path.
bool openFolder(const char *path, int length) {
    if (length == folder.length && std::memcmp(folder.path, path, static_cast<std::size_t>(length)) == 0) {
        return true;
    }
    closeFolder();
    std::memcpy(folder.path, length == 0 ? "." : path, length == 0 ? 1 : static_cast<std::size_t>(length));
    folder.path[length == 0 ? 1 : length] = '\0';
    int fd = open(folder.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folder.flushable = fd >= 0;
    if (fd < 0 && errno == EACCES) {
        fd = open(folder.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        return false;
    }
    folderFd = fd;
    folder.length = length;
    folder.looked = false;
    return true;
}

// The bits of a default ACL, stored as the system keeps it in the folder's
// system.posix_acl_default attribute: a 4-byte version (2), then 8 bytes an entry, a 2-byte
// tag, 2-byte permissions (4 read, 2 write, 1 execute) and a 4-byte id, little-endian.
constexpr char defaultAclName[] = "system.posix_acl_default";
constexpr int aclEntries = 128;  // far more than any folder's; a longer list is taken as unknown
constexpr unsigned aclUserObj = 0x01;
constexpr unsigned aclGroupObj = 0x04;
constexpr unsigned aclMask = 0x10;
constexpr unsigned aclOther = 0x20;

unsigned littleEndian16(const unsigned char *bytes) {
    return bytes[0] | static_cast<unsigned>(bytes[1]) << 8U;
}

// The bits that a create in the open folder takes from its mode: under a default ACL those that
// the ACL's owner, mask (or group, without a mask) and other entries do not give (the umask
// then plays no part); else the umask's. A folder whose ACL cannot be read is taken to take
// every bit, so that a replaced file's mode is always set.
mode_t takenBits() {
    unsigned char acl[4 + 8 * aclEntries];
    ssize_t got = -1;
    if (folder.flushable) {
        got = fgetxattr(folderFd, defaultAclName, acl, sizeof acl);
    } else {  // a folder open as a path alone has no attributes of its own to read
        char byFd[32];
        (void)std::snprintf(byFd, sizeof byFd, "/proc/self/fd/%d", static_cast<int>(folderFd));
        got = getxattr(byFd, defaultAclName, acl, sizeof acl);
        if (got < 0 && errno == ENOENT) {  // no /proc: by its name
            got = getxattr(folder.path, defaultAclName, acl, sizeof acl);
        }
    }
    if (got < 0) {
        return errno == ENODATA || errno == EOPNOTSUPP ? umaskBits : 0777;
    }
    unsigned user = 0;
    unsigned group = 0;
    unsigned mask = 0;
    unsigned other = 0;
    bool hasMask = false;
    for (ssize_t at = 4; at + 8 <= got; at += 8) {
        const unsigned tag = littleEndian16(acl + at);
        const unsigned permissions = littleEndian16(acl + at + 2) & 7U;
        if (tag == aclUserObj) {
            user = permissions;
        } else if (tag == aclGroupObj) {
            group = permissions;
        } else if (tag == aclMask) {
            mask = permissions;
            hasMask = true;
        } else if (tag == aclOther) {
            other = permissions;
        }
    }
    return 0777 & ~static_cast<mode_t>(user << 6U | (hasMask ? mask : group) << 3U | other);
}

// Looks at the open folder once, when a file in it is first replaced: its group, if setgid,
// and what a create in it takes away.
void lookAtFolder() {
    if (folder.looked) {
        return;
    }
    struct stat at {};
    folder.group = fstat(folderFd, &at) == 0 && (at.st_mode & S_ISGID) != 0 ? at.st_gid : ownGroup;
    folder.takes = takenBits();
    folder.looked = true;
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
bool lookAtTarget(const char *name, Target *target) {
    struct stat file {};
    if (fstatat(folderFd, name, &file, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(file.st_mode)) {
            *target = {file.st_mode & 07777, file.st_uid, file.st_gid, true};
        }
        return true;
    }
    return errno == ENOENT;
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

// The replaced file's mode: the new file was created without setuid and setgid, less what the
// folder takes; puts back what the mode has of them. A mode that the file system will not take
// (a share that refuses chmod) is no failure, as an owner it will not take is none: the file
// then has fewer bits than asked, never more.
bool setMode(int fd, mode_t mode) {
    return (mode & (folder.takes | setIds)) == 0 || fchmod(fd, mode) == 0 || errno == EPERM ||
           errno == EOPNOTSUPP;
}

// Creates the run's next temporary file in the folder, with the given mode, and returns its
// descriptor (its name in tempStr), or -1 with errno set. A name that is taken belongs to
// another run or is a leftover: it is left alone and a new random part tried.
int createTemp(mode_t mode) {
    for (long tries = 0; tries < tempTries; tries++) {
        (void)nextTempName(tempStr);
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

// Where the file system can neither rename without replacing nor link: an empty file created
// exclusively at the target's name claims it, and the temporary file is renamed over the
// claim. Meanwhile a reader may find the empty file. Just before the rename the name is looked
// at again: where it no longer holds the claim (another program replaced it meanwhile), its
// file is left alone and the run refuses with EEXIST, as for a file that was there before.
bool claimAndRename(const char *name, mode_t mode) {
    claimStr = name;
    const int claim = createOwn(name, mode, &claimOwned);
    if (claim < 0) {
        return false;  // EEXIST: the target is there
    }
    struct stat claimed {};
    if (fstat(claim, &claimed) != 0) {
        const int failure = errno;
        (void)close(claim);
        (void)unlinkat(folderFd, name, 0);
        setFlag(&claimOwned, false);
        errno = failure;
        return false;
    }
    (void)close(claim);  // empty, and never written: nothing is lost if closing fails
    struct stat now {};
    if (fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
        setFlag(&claimOwned, false);  // gone, or not to be told: not removed, whoever's it is
        if (errno != ENOENT) {
            return false;
        }
    } else if (now.st_dev != claimed.st_dev || now.st_ino != claimed.st_ino) {
        setFlag(&claimOwned, false);
        errno = EEXIST;
        return false;
    }
    setFlag(&holding, true);
    const bool renamed = renameat(folderFd, tempStr, folderFd, name) == 0;
    const int failure = errno;
    if (renamed) {  // the name holds the output now, and the temporary name is gone
        setFlag(&claimOwned, false);
        setFlag(&tempOwned, false);
    }
    stopHolding();
    if (!renamed && claimOwned != 0) {
        (void)unlinkat(folderFd, name, 0);
    }
    setFlag(&claimOwned, false);
    errno = failure;
    return renamed;
}

// rename replaces in one step. keepExisting uses renameat2's RENAME_NOREPLACE, which refuses
// in the same step; where the file system lacks it, a hard link does the same, and the
// temporary name is then removed; where it has neither, a claim (claimAndRename).
bool moveIntoPlace(const char *name, ReplaceMode mode, mode_t fileMode) {
    if (mode == replaceExisting) {
        return renameat(folderFd, tempStr, folderFd, name) == 0;
    }
    constexpr unsigned renameNoReplace = 1;  // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, static_cast<int>(folderFd), tempStr, static_cast<int>(folderFd), name,
                renameNoReplace) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    if (linkat(folderFd, tempStr, folderFd, name, 0) == 0) {
        (void)unlinkat(folderFd, tempStr, 0);  // the target is whole; a name left here is only a leftover
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    return claimAndRename(name, fileMode);
}

// Flushes the open folder, so that the rename into it is on the disk. A file system that
// cannot flush a folder (EINVAL) has nothing more to do, and neither has a run that may not
// read the folder (as a database does there, the flush is left to the system).
bool flushFolder() { return !folder.flushable || fsync(folderFd) == 0 || errno == EINVAL; }

}  // namespace

void prepareRun() {
    startNames(static_cast<unsigned long>(getpid()), systemDraw());
    umaskBits = umask(0);
    (void)umask(umaskBits);
    ownUser = geteuid();
    ownGroup = getegid();
    stopOnSignals();
}

namespace {

// What a file is that is neither a regular file nor a folder.
FileKind kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return pipeFile;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return deviceFile;
    }
    return S_ISSOCK(mode) ? socketFile : otherFile;
}

}  // namespace

// Linux lets a file be opened while another program replaces it. Opened without waiting
// (O_NONBLOCK): a FIFO's open would wait for a writer, and a terminal's or a modem's for its
// line. The file is then looked at on the open descriptor, so that what is looked at is what is
// read, and a regular file read as usual, O_NONBLOCK taken off again.
std::FILE *openToRead(const char *path, ReadStatus *status, FileKind *kind) {
    *status = openFailed;
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        // A socket cannot be opened at all (ENXIO): told as what it is, not as a missing device.
        const int failure = errno;
        struct stat file {};
        if (failure == ENXIO && stat(path, &file) == 0 && S_ISSOCK(file.st_mode)) {
            *status = notRegular;
            *kind = socketFile;
        }
        errno = failure;
        return nullptr;
    }
    const auto closed = [in](int failure) -> std::FILE * {
        (void)close(in);  // only opened: nothing to lose
        errno = failure;
        return nullptr;
    };
    struct stat file {};
    if (fstat(in, &file) != 0) {
        return closed(errno);
    }
    if (S_ISDIR(file.st_mode)) {
        return closed(EISDIR);  // a folder is no file to read, as on Windows, where it cannot be opened
    }
    if (!S_ISREG(file.st_mode)) {
        *status = notRegular;
        *kind = kindOf(file.st_mode);
        return closed(0);
    }
    std::FILE *stream = fcntl(in, F_SETFL, O_RDONLY) == 0 ? fdopen(in, "rb") : nullptr;
    return stream != nullptr ? stream : closed(errno);
}

void endRun() { closeFolder(); }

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

ReplaceStatus replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode,
                            Durability durability) {
    const char *name = fileNameStart(path);
    if (!openFolder(path, static_cast<int>(name - path))) {
        return notReplaced;
    }
    Target target = {newFileMode, ownUser, ownGroup, false};
    if (mode == replaceExisting && !lookAtTarget(name, &target)) {
        return notReplaced;
    }
    if (target.replaced) {
        lookAtFolder();
    }
    const int fd = createTemp(target.mode & ~setIds);
    if (fd < 0) {
        return notReplaced;
    }
    bool done = writeAll(static_cast<const char *>(bytes), size, [fd](const char *some, int count) {
        return static_cast<long>(write(fd, some, static_cast<unsigned>(count)));
    });
    if (done && target.replaced) {
        // The owner before the mode, as giving a file an owner takes setuid and setgid away.
        keepOwner(fd, &target, folder.group);
        done = setMode(fd, target.mode);
    }
    if (done && durability == flushed) {
        done = fsync(fd) == 0;
    }
    int failure = errno;
    if (close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && !moveIntoPlace(name, mode, target.mode & 0777)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)unlinkat(folderFd, tempStr, 0);  // the target is untouched; the cause is what gets reported
    }
    setFlag(&tempOwned, false);
    errno = failure;
    if (!done) {
        return notReplaced;
    }
    return durability == cached || flushFolder() ? replaced : replacedUnflushed;
}

}  // namespace wholefile
