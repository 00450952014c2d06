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
// or name a data file, so it never passes for either. Where the folder's path and the name
// together would pass the system's limit on a path, the temporary file is made relative to
// the folder (Linux) or through the \\?\ form of the path (Windows): a target whose own path
// fits always works.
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
// A replaced file keeps its permission bits and, where the system lets the writer give them
// (root, or a user giving a group of their own), its owner and group; setuid and setgid come
// back only when both were kept. A new file gets 0666 less the umask, as any new file. On
// Windows a read-only target is not replaced.
#ifndef QJBMP_WHOLEFILE_H
#define QJBMP_WHOLEFILE_H

enum ReadStatus {
    readDone,    // *got bytes were read
    openFailed,  // the file cannot be opened; errno says why
    readError,   // reading failed after the open; errno says why
};

// Reads the first bytes of the file at path, at most most of them, into buffer, and closes it
// again before returning. Unbuffered: stdio sizes no buffer and copies nothing.
ReadStatus readFileStart(const char *path, void *buffer, int most, int *got);

// The temporary file's name in the target's folder, around the process id, the random part
// and the count.
inline constexpr char tempPrefixStr[] = ".qjbmp-";
inline constexpr char tempSuffixStr[] = ".tmp";

// The longest target path replaceFile takes, without its terminating zero.
inline constexpr int replacePathMax = 4095;

enum ReplaceMode {
    replaceExisting,  // a file at path is replaced
    keepExisting,     // a file at path is never replaced, even one made while this one is written
};

enum Durability {
    // Left to the system's cache: after a power loss the file may be old or empty. For files
    // that are made again from another (the unpacker's bitmaps, from the data file).
    cached,
    // On the disk when replaceFile returns: the file is flushed before the rename and its
    // folder after it.
    flushed,
};

// Replaces the file at path with size bytes, or with keepExisting creates it. Returns 0 when
// the file at path holds exactly the bytes. Otherwise returns -1 with errno set (EEXIST: with
// keepExisting, path exists, and only then; ENAMETOOLONG: path is longer than replacePathMax);
// then path is as it was, or absent if it was, and no temporary file is left. With
// replaceExisting, a failed look at path other than "not found" is such a failure too. With
// flushed, a failure to flush the folder after the rename is the one failure that leaves path
// holding the bytes (which may then not survive a power loss).
int replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode, Durability durability);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the run's own files and end it as described
// above, and SIGXFSZ ignored. replaceFile does it before its first replacement; a program
// calls it at its start so that such a signal ends it before then too, also as the first
// process of a pid namespace, which the system does not end by a signal it has no handler
// for. Nothing on Windows, where the replacement's own console handler is set as it starts.
void stopOnSignals();

#endif
