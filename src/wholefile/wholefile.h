// Small files read and written whole.
//
// Reading is unbuffered, straight into the caller's buffer. Writing replaces a whole file or
// leaves the old one: the bytes go into a new temporary file beside the target, which is
// renamed over the target only once it is complete and closed. A file is thus either its old
// self or its new self, never partly written, and a symbolic link at the target's name is
// replaced by the file, never written through.
//
// How runs that overlap stay out of each other's way: every temporary file has a name of its
// own run, .qjbmp-<process id>-<random part>-<n>.tmp in the target's folder, n counting the
// run's temporary files from 1, created exclusively (as mkstemp does). The random part is drawn
// once per run from the system's random source, so two runs with one process id (in two
// containers, or on two hosts sharing a folder) still take different names. A name that is
// taken is never written, renamed or removed: the next try draws a new random part. A name
// counts as the run's own only once its exclusive create has succeeded, and only such a name
// is ever removed. Unique names were chosen over a lock on the folder because they need no
// extra system call per run, work the same on every file system that can rename, and let any
// number of runs work at once. The name is short and fixed in shape, so it fits wherever the
// target's name fits (a long file name plus a suffix would not), and it does not end in .bmp
// or name a data file, so it never passes for either. The temporary file is made relative to
// the folder, opened (Linux), or, where the folder's path and the name together would pass
// the system's limit on a path, through the \\?\ form of the path (Windows): a target whose own
// path fits always works.
//
// A run that is killed outright (SIGKILL, power loss) may leave its temporary file behind;
// the target is then still its old self. A later run never takes such a leftover for its own
// and never fails because of it, however many there are; it may be deleted whenever no run is
// going on. A run stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT removes its temporary file
// first and then ends as the signal would have ended it, with status 128 + the signal where
// the system does not end it (the first process of a pid namespace, say). SIGXFSZ is ignored,
// so a file-size limit fails the write (EFBIG) like a full disk. On Windows, Ctrl-C, Ctrl-Break
// and closing the console wait for a replacement in progress to finish, so no temporary file
// is left there either.
//
// A replaced file keeps its permission bits, also in a folder whose default ACL would give a
// new file fewer (as sed -i keeps them), where the file system takes them: a file system that
// refuses to change a mode (a share that shows every file as 0777) is no failure, as one that
// refuses an owner is none. It keeps its owner and group where the system lets the writer give
// them (root, or a user giving a group of their own); setuid and setgid come back only when
// both were kept, and the system itself clears setgid when the writer is neither root nor in
// the file's group. It keeps its access ACL and its user.* extended attributes, as cp -a does,
// set on the temporary file before the rename; where the file system will not take the ACL,
// the file gets a mode that gives no one more than the ACL did. What is not kept of the owner,
// the group, the ACL and the attributes is said on standard error once the file is in place,
// and is no failure. A new file gets 0666 less the umask, or as the folder's default ACL says,
// as any new file. On Windows a read-only target is not replaced, and one that another program
// holds open fails with EBUSY once the wait for it is over.
//
// Every step on Linux is taken relative to the target's folder, opened once (see
// wholefile-posix.cpp), so a folder that moves during a run keeps no temporary file. Without
// RENAME_NOREPLACE and hard links, keepExisting claims the name with an empty file and looks
// again just before the rename: a file that another program put there meanwhile is kept and
// the run refused, but for the moment between that look and the rename. A failure after the
// claim removes it; a run killed meanwhile leaves it, an empty file. Where a hard link put the
// file in place and the temporary name cannot then be removed, that is said on standard error,
// naming it, and is no failure.
#ifndef QJBMP_WHOLEFILE_H
#define QJBMP_WHOLEFILE_H

// ReadStatus is what readFileStart came to.
enum ReadStatus {
    readDone,    // *got bytes were read
    openFailed,  // the file cannot be opened (a folder is not opened either); errno says why
    readError,   // reading failed after the open; errno says why
    notRegular,  // the file is there but is not a regular file, and is not read; *kind says what
};

// FileKind is what a file that is not a regular file (nor a folder) is.
enum FileKind {
    pipeFile,    // a FIFO (named pipe): reading one waits for a writer, maybe forever
    deviceFile,  // a device: a terminal, /dev/zero, a disk; on Windows NUL, CON, COM1
    socketFile,  // a socket
    otherFile,   // anything else the system has
};

// readFileStart reads the first bytes of the file at path, at most most of them, into buffer,
// and closes it again before returning. Unbuffered: stdio sizes no buffer and copies nothing.
// Only a regular file is read: the open never waits (for a FIFO's writer, a terminal's line),
// and anything else is closed again unread.
ReadStatus readFileStart(const char *path, void *buffer, int most, int *got, FileKind *kind);

// tempPrefixStr and tempSuffixStr are the temporary file's name in the target's folder, around
// the process id, the random part and the count.
inline constexpr char tempPrefixStr[] = ".qjbmp-";
inline constexpr char tempSuffixStr[] = ".tmp";

// replacePathMax is the longest target path replaceFile takes, without its terminating zero.
inline constexpr int replacePathMax = 4095;

// ReplaceMode says whether replaceFile may replace a file that is there.
enum ReplaceMode {
    replaceExisting,  // a file at path is replaced
    keepExisting,     // a file at path is never replaced, even one made while this one is written
};

// Durability says whether replaceFile leaves the new file to the system's cache or flushes it.
enum Durability {
    // Left to the system's cache: after a power loss the file may be old or empty. For files
    // that are made again from another (the unpacker's bitmaps, from the data file).
    cached,
    // On the disk when replaceFile returns: the file is flushed before the rename and its
    // folder after it.
    flushed,
};

// ReplaceStatus is what replaceFile came to.
enum ReplaceStatus {
    replaced,     // path holds exactly the bytes
    notReplaced,  // path is as it was, or absent if it was, and no temporary file is left
    // With flushed: path holds the bytes, but its folder could not be flushed after the rename,
    // so that the new file may not survive a power loss.
    replacedUnflushed,
};

// replaceFile replaces the file at path with size bytes, or with keepExisting creates it. errno
// says why when the status is not replaced (EEXIST: with keepExisting, path exists, and only
// then; ENAMETOOLONG: path is longer than replacePathMax). With replaceExisting, a failed look
// at path other than "not found" fails it too. A folder that the run may write and search but not
// read (a drop folder) is not flushed, which is no failure.
ReplaceStatus replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode,
                          Durability durability);

// endReplacements closes what replacements keep open from one to the next (the folder written
// into last); a later replacement opens it again. A program calls it once it has written its
// files.
void endReplacements();

// stopOnSignals makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the run's own files and end it
// as described above, and SIGXFSZ ignored. replaceFile does it before its first replacement; a
// program calls it at its start so that such a signal ends it before then too, also as the
// first process of a pid namespace, which the system does not end by a signal it has no handler
// for: there a signal before this call, in the first fraction of a millisecond of the run, is
// dropped by the system and the run goes on. Nothing on Windows, where the replacement's own
// console handler is set as it starts.
void stopOnSignals();

#endif
