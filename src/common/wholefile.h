// Small files read and written whole.
//
// Reading is unbuffered, straight into the caller's buffer. Writing replaces a whole file or
// leaves the old one: the bytes go into a new temporary file beside the target, which is
// renamed over the target only once it is complete and closed. A file is thus either its old
// self or its new self, never partly written, and a symbolic link at the target's name is
// replaced by the file, never written through.
//
// How runs that overlap stay out of each other's way: every temporary file has a name of its
// own run, .qjbmp-<process id>-<n>.tmp in the target's folder, n counting the run's temporary
// files from 1, created exclusively (as mkstemp does). No run ever writes, renames or removes
// another run's temporary file: a name that is taken is skipped for the next one. Unique names
// were chosen over a lock on the folder because they need no extra system call per run, work
// the same on every file system that can rename, and let any number of runs work at once.
// The name is short and fixed in shape, so it fits wherever the target's name fits (a long
// file name plus a suffix would not), and it does not end in .bmp or name a data file, so it
// never passes for either.
//
// A run that is killed outright (SIGKILL, power loss) may leave its temporary file behind;
// the target is then still its old self. A later run never takes such a leftover for its own
// and never fails because of it; it may be deleted whenever no run is going on. A run stopped
// by SIGINT, SIGTERM or SIGHUP removes its temporary file first and then ends as the signal
// would have ended it. On Windows, Ctrl-C, Ctrl-Break and closing the console wait for a
// replacement in progress to finish, so no temporary file is left there either.
//
// A replaced file keeps its permission bits; a new one gets 0666 less the umask, as any new
// file. On Windows a read-only target is not replaced.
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

// The temporary file's name in the target's folder, around the process id and the count.
inline constexpr char tempPrefixStr[] = ".qjbmp-";
inline constexpr char tempSuffixStr[] = ".tmp";

// The longest target path replaceFile takes, without its terminating zero.
inline constexpr int replacePathMax = 4095;

enum ReplaceMode {
    replaceExisting,  // a file at path is replaced
    keepExisting,     // a file at path is never replaced, even one made while this one is written
};

// Replaces the file at path with size bytes, or with keepExisting creates it. Returns 0 when
// the file at path holds exactly the bytes. Otherwise returns -1 with errno set (EEXIST: with
// keepExisting, path exists; ENAMETOOLONG: path is longer than replacePathMax); then path is
// as it was, or absent if it was, and no temporary file is left. With replaceExisting, a
// failed look at path other than "not found" is such a failure too.
int replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode);

#endif
