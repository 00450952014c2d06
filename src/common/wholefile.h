// Small files read and written whole.
//
// Reading is unbuffered, straight into the caller's buffer. Writing replaces a whole file or
// leaves the old one: the bytes go into a new temporary file beside the target, which is
// renamed over the target only once it is complete and closed. A file is thus either its old
// self or its new self, never partly written, and a symbolic link at the target's name is
// replaced by the file, never written through.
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

// Appended to the target's path to name the temporary file. It does not end in .bmp, so a
// leftover in qjimg is never taken for a bitmap.
inline constexpr char tempSuffixStr[] = ".qjbmp-tmp";

// The longest target path replaceFile takes, without its terminating zero.
inline constexpr int replacePathMax = 4095;

// Replaces the file at path with size bytes. The temporary file is always created new: a
// leftover at its name (from a run that was killed) is removed and the create tried once
// more. Returns 0 when the file at path holds exactly the bytes. Otherwise returns -1 with
// errno set (ENAMETOOLONG for a path longer than replacePathMax); then path is as it was,
// or absent if it was, and no temporary file is left.
int replaceFile(const char *path, const void *bytes, int size);

#endif
