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

#include "byteorder.h"
#include "diagnostic.h"
#include "messages.h"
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

// Folder is the folder of the target, open from the first replacement into it until one into
// another folder or endReplacements. Opened for reading where the run may read it, so that it
// can be flushed; else (a drop folder: write and search, no read) as a path alone, and not
// flushed.
struct Folder {
    char path[replacePathMax + 1];  // as the target's path gives it, "." for none
    int length;                     // of the folder part of the target's path, -1 when none is open
    bool flushable;
    bool looked;    // group, takes and inherits are known: looked at once, when a file in it is
                    // first replaced
    gid_t group;    // the group a new file gets here: the folder's own where it is setgid
    mode_t takes;   // the permission bits a create here takes away: the umask's, or, under a
                    // default ACL, those that the ACL does not give
    bool inherits;  // a new file here gets an access ACL of its own, from a default ACL with
                    // more than the owner's, the group's and the others' entries
};
Folder folder = {{}, -1, false, false, 0, 0, false};

// tempStr, folderFd, claimStr, tempOwned and claimOwned are the run's own files while a
// replacement goes on, which the signal handler removes: the temporary file, named tempStr, and
// an empty file claimed at the target's name, claimStr, both in the folder open at folderFd. A
// flag is set only once its file's exclusive create succeeded, and cleared before the name
// changes or may have become another program's: a name that was taken is never removed.
char tempStr[tempNameMax + 1];
volatile std::sig_atomic_t folderFd = -1;
const char *volatile claimStr;
volatile std::sig_atomic_t tempOwned;
volatile std::sig_atomic_t claimOwned;
// holding is set while a call that changes what is the run's own is under way: an exclusive
// create, or the rename over a claim. A signal that lands during the call is taken as it
// returns, before the flags can say what it did, and the handler cannot tell: the signal is
// then held (heldSignal) until the call has returned and the flags are set or cleared.
volatile std::sig_atomic_t holding;
volatile std::sig_atomic_t heldSignal;
//
// The states of the flags, and the calls that move between them. A call marked * is made with
// holding set (createOwn, and the rename over a claim): a signal meanwhile waits in heldSignal
// and is taken by stopHolding once the flags say what the call did. In each state a signal
// (removeOwnAndStop) removes the files whose flags are set, then ends the run.
//
//   none: tempOwned = 0, claimOwned = 0
//     -> temp                createTemp: createOwn(tempStr)* has made the temporary file
//   temp: tempOwned = 1, claimOwned = 0
//     -> temp and claim      claimAndRename: createOwn(claimStr)* has claimed the target's name
//     -> none                replaceTarget, at its end: the file moved into place by
//                            moveIntoPlace (renamed, or linked and its temporary name removed),
//                            or removed after a failure
//     -> none                claimAndRename: renameat(tempStr over the name)* succeeds, after the
//                            last look found the claim gone
//   temp and claim: tempOwned = 1, claimOwned = 1
//     -> none                claimAndRename: renameat(tempStr over claimStr)* succeeds
//     -> temp                claimAndRename: the claim removed (fstat failed, the rename
//                            failed, or the last look failed and one more found the claim still
//                            there), left (the last look found another file there, or failed
//                            and one more did not find the claim) or gone (the last look found
//                            no file there)

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// setFlag sets or clears a flag that the signal handler reads, fenced so that the compiler
// keeps it between the steps before and after it.
void setFlag(volatile std::sig_atomic_t *flag, bool value) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *flag = value ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// removeOwnAndStop removes the run's own files, then ends the process as the signal would have: set
// back to its default and raised, it is delivered once it is unblocked. The first process of a pid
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

// stopHolding ends a call during which signals are held, and takes a signal that landed meanwhile.
void stopHolding() {
    setFlag(&holding, false);
    if (heldSignal != 0) {
        removeOwnAndStop(heldSignal);
    }
}

// createOwn creates name in the folder exclusively, with *owned set once it is made; a signal that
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

// systemDraw draws from the system's random source, once per run: getrandom, or /dev/urandom
// where it is missing. Where both fail, the clock and an address make a draw that is no random
// source but still differs between most runs: a name that is taken is only skipped.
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

// closeFolder closes the open folder, if any.
void closeFolder() {
    if (folderFd >= 0) {
        (void)close(folderFd);
        folderFd = -1;
    }
    folder.length = -1;
}

// openFolder opens the folder of path, whose folder part is length characters long, unless it is
// the one open already. false with errno set when it cannot be opened even as a path.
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

// accessAclName and defaultAclName name the attributes that hold an ACL as the system keeps it,
// a file's system.posix_acl_access and a folder's system.posix_acl_default: a 4-byte version
// (2), then 8 bytes an entry, a 2-byte tag, 2-byte permissions (4 read, 2 write, 1 execute) and
// a 4-byte id, little-endian. A replaced file's access ACL is copied as its bytes stand; of an
// ACL's entries only these few are ever read.
constexpr char accessAclName[] = "system.posix_acl_access";
constexpr char defaultAclName[] = "system.posix_acl_default";
constexpr int aclEntries = 1024;  // far more than any file's; a longer list is taken as unknown
constexpr int aclBytesMax = 4 + 8 * aclEntries;
constexpr unsigned aclUserObj = 0x01;
constexpr unsigned aclGroupObj = 0x04;
constexpr unsigned aclMask = 0x10;
constexpr unsigned aclOther = 0x20;

// AclBits holds the permissions of an ACL's owner, group, mask and other entries.
struct AclBits {
    unsigned user;
    unsigned group;
    unsigned mask;  // 7 without a mask entry
    unsigned other;
    bool extended;  // entries beyond the owner's, the group's and the others' (named ones, a mask)
};

// aclBits reads the entries that AclBits holds from the length bytes of an ACL.
AclBits aclBits(const unsigned char *acl, ssize_t length) {
    AclBits bits = {0, 0, 7, 0, false};
    for (ssize_t at = 4; at + 8 <= length; at += 8) {
        const unsigned tag = readLittle16(acl + at);
        const unsigned permissions = readLittle16(acl + at + 2) & 7U;
        if (tag == aclUserObj) {
            bits.user = permissions;
        } else if (tag == aclGroupObj) {
            bits.group = permissions;
        } else if (tag == aclOther) {
            bits.other = permissions;
        } else {
            bits.extended = true;
            if (tag == aclMask) {
                bits.mask = permissions;
            }
        }
    }
    return bits;
}

// takenBits gives the bits that a create in the open folder takes from its mode: under a
// default ACL those that the ACL's owner, mask (or group, without a mask) and other entries do
// not give (the umask then plays no part); else the umask's. A folder whose ACL cannot be read
// is taken to take every bit, so that a replaced file's mode is always set, and to give a new
// file an ACL.
mode_t takenBits() {
    unsigned char acl[aclBytesMax];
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
        const bool none = errno == ENODATA || errno == EOPNOTSUPP;
        folder.inherits = !none;
        return none ? umaskBits : 0777;
    }
    const AclBits bits = aclBits(acl, got);
    folder.inherits = bits.extended;
    return 0777 & ~static_cast<mode_t>(bits.user << 6U | (bits.group & bits.mask) << 3U | bits.other);
}

// lookAtFolder looks at the open folder once, when a file in it is first replaced: its group, if
// setgid, and what a create in it takes away and gives.
void lookAtFolder() {
    if (folder.looked) {
        return;
    }
    struct stat at {};
    folder.group = fstat(folderFd, &at) == 0 && (at.st_mode & S_ISGID) != 0 ? at.st_gid : ownGroup;
    folder.takes = takenBits();
    folder.looked = true;
}

// attributeBytesMax is the room for the replaced file's extended attributes: the names of all
// of them (names, namesLength: the system's list, each name ending in a zero), and a copy of
// its access ACL. Only the user.* attributes and the access ACL are carried over; the others
// are the system's (a security label, say), which gives a new file its own. 64 KiB is as much
// as Linux lists of one file's names and keeps of one value.
constexpr int attributeBytesMax = 65536;
constexpr char userPrefix[] = "user.";
char names[attributeBytesMax];
ssize_t namesLength;
unsigned char value[attributeBytesMax];
unsigned char oldAcl[aclBytesMax];

// byFolder is the replaced file for the calls on attributes, which take no folder: its name
// through the open folder's descriptor in /proc, or its path where there is no /proc.
char byFolder[32 + replacePathMax + 1];
const char *oldFile;

// Target is what the replacement gives the new file.
struct Target {
    mode_t mode;  // permission bits, and setuid and setgid
    uid_t user;
    gid_t group;
    bool replaced;    // the mode, owner and group are a replaced file's
    bool attributes;  // the replaced file has user.* attributes, listed in names
    // The length of the replaced file's access ACL in oldAcl; 0 without one; -1 when it has one
    // that could not be read (aclError says why).
    ssize_t aclLength;
    int aclError;
};

// Losses is what a replacement could not keep of the replaced file, each the errno of its
// failure or 0, said once the new file is in place.
struct Losses {
    int owner;
    int group;
    int acl;
    int attributes;
    int tempName;  // the hard link put the file in place, but the temporary name stayed
};

// lookAtAttributes lists the replaced file's attributes and reads its access ACL. A file system
// that keeps no attributes has none to keep; a file gone meanwhile neither. false with errno set
// when the list cannot be had otherwise: a look at the target that fails fails the replacement.
bool lookAtAttributes(const char *path, const char *name, Target *target) {
    (void)std::snprintf(byFolder, sizeof byFolder, "/proc/self/fd/%d/%s", static_cast<int>(folderFd), name);
    oldFile = byFolder;
    namesLength = llistxattr(oldFile, names, sizeof names);
    if (namesLength < 0 && errno == ENOENT) {  // no /proc, or gone: by its path
        oldFile = path;
        namesLength = llistxattr(oldFile, names, sizeof names);
    }
    if (namesLength < 0) {
        namesLength = 0;
        return errno == ENOTSUP || errno == ENOENT;
    }
    bool hasAcl = false;
    for (ssize_t at = 0; at < namesLength; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        hasAcl = hasAcl || std::strcmp(names + at, accessAclName) == 0;
        target->attributes =
            target->attributes || std::strncmp(names + at, userPrefix, sizeof userPrefix - 1) == 0;
    }
    if (hasAcl) {
        target->aclLength = lgetxattr(oldFile, accessAclName, oldAcl, sizeof oldAcl);
        if (target->aclLength < 0) {
            target->aclError = errno;
            if (errno == ENODATA) {  // removed meanwhile
                target->aclLength = 0;
            }
        }
    }
    return true;
}

// lookAtTarget fills in a regular file's permission bits, owner, group and attributes, and leaves
// target alone when the file is anything else or absent. Fails with errno on a look that fails
// other than by "not found".
bool lookAtTarget(const char *path, const char *name, Target *target) {
    struct stat file {};
    if (fstatat(folderFd, name, &file, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(file.st_mode)) {
            *target = {file.st_mode & 07777, file.st_uid, file.st_gid, true, false, 0, 0};
            return lookAtAttributes(path, name, target);
        }
        return true;
    }
    return errno == ENOENT;
}

// withoutAcl gives the mode that gives no one more than the replaced file's access ACL gave,
// for a new file without it: the owner and the others as the ACL has them, the owning group
// what its entry gives within the mask, and, where the ACL cannot be read, nothing.
mode_t withoutAcl(const Target &target) {
    if (target.aclLength < 0) {
        return target.mode & ~static_cast<mode_t>(0070);
    }
    const AclBits bits = aclBits(oldAcl, target.aclLength);
    return (target.mode & ~static_cast<mode_t>(0070)) | static_cast<mode_t>(bits.group & bits.mask) << 3U;
}

// keepAttributes copies the replaced file's user.* attributes to the new file; the first failure is
// kept in *lost, and the others are still copied.
void keepAttributes(int fd, int *lost) {
    for (ssize_t at = 0; at < namesLength; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char *name = names + at;
        if (std::strncmp(name, userPrefix, sizeof userPrefix - 1) != 0) {
            continue;
        }
        const ssize_t got = lgetxattr(oldFile, name, value, sizeof value);
        if (got < 0 && errno == ENODATA) {
            continue;  // removed meanwhile
        }
        if ((got < 0 || fsetxattr(fd, name, value, static_cast<std::size_t>(got), 0) != 0) && *lost == 0) {
            *lost = errno;
        }
    }
}

// keepAcl gives the new file the replaced one's access ACL, or none where it had none but the
// folder's default ACL gave the new file one. true when the new file has the old ACL, which set its
// permission bits as the old file's. Where the ACL cannot be given, the failure is kept in *lost,
// and the new file is left with no more than *mode (withoutAcl) gives: where an inherited ACL
// cannot be removed, the group's bits (the mask's, then) are taken from *mode.
bool keepAcl(int fd, const Target &target, mode_t *mode, int *lost) {
    if (target.aclLength > 0 &&
        fsetxattr(fd, accessAclName, oldAcl, static_cast<std::size_t>(target.aclLength), 0) == 0) {
        return true;
    }
    if (target.aclLength != 0) {
        *lost = target.aclLength < 0 ? target.aclError : errno;
    }
    if (folder.inherits && fremovexattr(fd, accessAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        if (*lost == 0) {
            *lost = errno;
        }
        *mode &= ~static_cast<mode_t>(0070);
    }
    return false;
}

// keepOwner gives the new file, whose group is given, the replaced one's owner and group where they
// differ, as far as the system lets it: the group alone when both cannot be given; what is not kept
// is put in *lost. setuid and setgid stay only when both were given, so that the file never carries
// them for another owner or group.
void keepOwner(int fd, Target *target, gid_t given, Losses *lost) {
    if (target->user == ownUser && target->group == given) {
        return;
    }
    if (fchown(fd, target->user, target->group) == 0) {
        return;
    }
    const int failure = errno;
    if (target->user != ownUser) {
        lost->owner = failure;
    } else {
        lost->group = failure;
    }
    if (target->user != ownUser && target->group != given &&
        fchown(fd, static_cast<uid_t>(-1), target->group) != 0) {
        target->group = given;  // not even the group: the one a new file gets here
        lost->group = errno;
    }
    target->mode &= ~setIds;
}

// setMode sets the replaced file's mode where the new file lacks it: setuid and setgid, which it
// was created without; bits the folder took from it at its create, unless the old ACL has set them
// since (exact); and where force says so. A mode that the file system will not take (a share that
// refuses chmod) is no failure, as an owner it will not take is none: the file then has fewer bits
// than asked, never more.
bool setMode(int fd, mode_t mode, bool exact, bool force) {
    const bool needed = (mode & setIds) != 0 || force || (!exact && (mode & folder.takes) != 0);
    return !needed || fchmod(fd, mode) == 0 || errno == EPERM || errno == EOPNOTSUPP;
}

// tellLosses says what a replacement could not keep, once the new file is in place at path.
void tellLosses(const char *path, const Losses &lost) {
    if (lost.owner == 0 && lost.group == 0 && lost.acl == 0 && lost.attributes == 0 && lost.tempName == 0) {
        return;
    }
    (void)translating();  // the user's locale first, so that the reason is in its language too
    if (lost.owner != 0) {
        complainAbout(path, _("written, but its owner could not be kept: %s"), systemReason(lost.owner));
    }
    if (lost.group != 0) {
        complainAbout(path, _("written, but its group could not be kept: %s"), systemReason(lost.group));
    }
    if (lost.acl != 0) {
        complainAbout(path, _("written, but its access ACL could not be kept: %s"), systemReason(lost.acl));
    }
    if (lost.attributes != 0) {
        complainAbout(path, _("written, but its extended attributes could not be kept: %s"),
                      systemReason(lost.attributes));
    }
    if (lost.tempName != 0) {
        complainAbout(path, _("written, but the temporary file %s beside it could not be removed: %s"),
                      tempStr, systemReason(lost.tempName));
    }
}

// createTemp creates the run's next temporary file in the folder, with the given mode, and returns
// its descriptor (its name in tempStr), or -1 with errno set. A name that is taken belongs to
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

// claimAndRename is for a file system that can neither rename without replacing nor link: an
// empty file created exclusively at the target's name claims it, and the temporary file is
// renamed over the claim. Meanwhile a reader may find the empty file. Just before the rename
// the name is looked at again: where it no longer holds the claim (another program replaced it
// meanwhile), its file is left alone and the run refuses with EEXIST, as for a file that was
// there before.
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
        const int failure = errno;
        if (failure != ENOENT) {
            // The run fails; the claim is removed where one more look finds it still there,
            // and left where the name cannot be told: it may be another program's file.
            if (fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == claimed.st_dev &&
                now.st_ino == claimed.st_ino) {
                (void)unlinkat(folderFd, name, 0);
            }
            setFlag(&claimOwned, false);
            errno = failure;
            return false;
        }
        setFlag(&claimOwned, false);  // gone: nothing of the run's to remove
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

// moveIntoPlace puts the temporary file at name: rename replaces in one step. keepExisting uses
// renameat2's RENAME_NOREPLACE, which refuses in the same step; where the file system lacks it,
// a hard link does the same, and the temporary name is then removed (where it cannot be,
// *tempLost says why); where it has neither, a claim (claimAndRename).
bool moveIntoPlace(const char *name, ReplaceMode mode, mode_t fileMode, int *tempLost) {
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
        if (unlinkat(folderFd, tempStr, 0) != 0) {
            *tempLost = errno;  // the target is whole; the name left is a second name of it
        }
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    return claimAndRename(name, fileMode);
}

// flushFolder flushes the open folder, so that the rename into it is on the disk. A file system
// that cannot flush a folder (EINVAL) has nothing more to do, and neither has a run that may not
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

// kindOf says what a file is that is neither a regular file nor a folder.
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

// openToRead opens a file to read it; Linux lets a file be opened while another program
// replaces it. Opened without waiting (O_NONBLOCK): a FIFO's open would wait for a writer, and
// a terminal's or a modem's for its line. The file is then looked at on the open descriptor, so
// that what is looked at is what is read, and a regular file read as usual, O_NONBLOCK taken
// off again.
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
    Target target = {newFileMode, ownUser, ownGroup, false, false, 0, 0};
    if (mode == replaceExisting && !lookAtTarget(path, name, &target)) {
        return notReplaced;
    }
    Losses lost = {0, 0, 0, 0, 0};
    // The new file is created with no more than the old file's ACL gave anyone, and with write
    // for its owner while attributes are copied to it, which takes that.
    mode_t createMode = target.aclLength != 0 ? withoutAcl(target) : target.mode;
    const bool raised = target.attributes && (createMode & S_IWUSR) == 0;
    if (target.replaced) {
        lookAtFolder();
    }
    const int fd = createTemp((createMode & ~setIds) | (raised ? S_IWUSR : 0));
    if (fd < 0) {
        return notReplaced;
    }
    bool done = writeAll(static_cast<const char *>(bytes), size, [fd](const char *some, int count) {
        return static_cast<long>(write(fd, some, static_cast<unsigned>(count)));
    });
    if (done && target.replaced) {
        // The attributes and the ACL while the run owns the file; the owner before the mode, as
        // giving a file an owner takes setuid and setgid away.
        keepAttributes(fd, &lost.attributes);
        const mode_t safe = createMode;
        const bool exact = keepAcl(fd, target, &createMode, &lost.acl);
        if (!exact) {
            target.mode = createMode | (target.mode & setIds);
        }
        keepOwner(fd, &target, folder.group, &lost);
        done = setMode(fd, target.mode, exact, !exact && (raised || createMode != safe));
    }
    if (done && durability == flushed) {
        done = fsync(fd) == 0;
    }
    int failure = errno;
    if (close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && !moveIntoPlace(name, mode, target.mode & 0777, &lost.tempName)) {
        done = false;
        failure = errno;
    }
    if (!done) {
        (void)unlinkat(folderFd, tempStr, 0);  // the target is untouched; the cause is what gets reported
    }
    setFlag(&tempOwned, false);
    if (!done) {
        errno = failure;
        return notReplaced;
    }
    tellLosses(path, lost);
    return durability == cached || flushFolder() ? replaced : replacedUnflushed;
}

}  // namespace wholefile
