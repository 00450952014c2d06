// Writing a whole file or leaving the old one: the bytes go into a new temporary file beside
// the target, which is renamed over the target only once it is complete and closed. A file
// is thus either its old self or its new self, never partly written, and a symbolic link at
// the target's name is replaced by the file, never written through.
#ifndef QJBMP_REPLACE_H
#define QJBMP_REPLACE_H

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
