// Whole files: what src/wholefile/wholefile.cpp shares with the half of the system built for,
// src/wholefile/wholefile-posix.cpp or src/wholefile/wholefile-windows.cpp (the build takes one):
// the temporary names, and the steps that each system takes its own way.
#ifndef QJBMP_WHOLEFILE_PLATFORM_H
#define QJBMP_WHOLEFILE_PLATFORM_H

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "wholefile.h"

namespace wholefile {

// randomChars is the length of the random part of a temporary name: 8 characters of 5 bits
// each, lowercase, so that a file system that ignores case tells every name apart.
inline constexpr int randomChars = 8;

// tempNameMax is the longest temporary name: the process id and the count, each at most 10
// decimal digits, the random part, and a '-' before and after it.
inline constexpr int tempNameMax =
    sizeof tempPrefixStr - 1 + 10 + 1 + randomChars + 1 + 10 + sizeof tempSuffixStr - 1;

// tempTries is how many taken names are tried before giving up, as many as mkstemp tries.
inline constexpr long tempTries = TMP_MAX;

// startNames starts the run's names with its process id and its one draw from the system's
// random source.
void startNames(unsigned long processId, std::uint64_t draw);

// newRandomPart steps on to the next random part, for a name found taken.
void newRandomPart();

// nextTempName writes the run's next temporary name into name (room for tempNameMax + 1) and
// gives its length.
int nextTempName(char *name);

// writeAll writes all size bytes with writeSome(bytes, size), which writes some of them and
// gives how many, or a negative number with errno set; it goes on after a partial write, and
// gives false with errno set on failure.
template <typename WriteSome> bool writeAll(const char *bytes, int size, WriteSome writeSome) {
    while (size > 0) {
        const long written = writeSome(bytes, size);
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

// prepareRun, endRun, openToRead and replaceTarget are each system's half. prepareRun is called
// once, before the first replacement: it starts the names and whatever the system's
// replacements need; endRun is endReplacements after it.
// openToRead opens a regular file for reading as fopen does, without waiting: nullptr with
// *status openFailed (errno says why) or notRegular (*kind says what the file is) otherwise.
// replaceTarget is replaceFile, for a path that is not too long.
void prepareRun();
void endRun();
std::FILE *openToRead(const char *path, ReadStatus *status, FileKind *kind);
ReplaceStatus replaceTarget(const char *path, const void *bytes, int size, ReplaceMode mode,
                            Durability durability);

}  // namespace wholefile

#endif
