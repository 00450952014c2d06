// Whole files: what both systems share, the temporary names and the calls of wholefile.h. Each
// system's own steps are in wholefile-posix.cpp and wholefile-windows.cpp, of which the build
// takes one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "wholefile-platform.h"

namespace wholefile {
namespace {

constexpr char randomDigits[] = "0123456789abcdefghijklmnopqrstuv";

unsigned long runId;        // the process id
unsigned long tempCount;    // temporary names of this run so far
std::uint64_t randomState;  // the run's random draw, stepped on for every new random part
char randomPart[randomChars + 1];
bool prepared;

}  // namespace

// newRandomPart draws the next random part from the run's one draw (splitmix64: every step
// gives other bits).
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

int nextTempName(char *name) {
    return std::snprintf(name, tempNameMax + 1, "%s%lu-%s-%lu%s", tempPrefixStr, runId, randomPart,
                         ++tempCount, tempSuffixStr);
}

}  // namespace wholefile

ReadStatus readFileStart(const char *path, void *buffer, int most, int *got, FileKind *kind) {
    ReadStatus status = openFailed;
    std::FILE *in = wholefile::openToRead(path, &status, kind);
    if (in == nullptr) {
        return status;
    }
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    *got = static_cast<int>(std::fread(buffer, 1, static_cast<unsigned>(most), in));
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    (void)std::fclose(in);  // only read: nothing is lost if closing fails
    errno = readErrno;
    return failed ? readError : readDone;
}

ReplaceStatus replaceFile(const char *path, const void *bytes, int size, ReplaceMode mode,
                          Durability durability) {
    if (std::strlen(path) > replacePathMax) {
        errno = ENAMETOOLONG;
        return notReplaced;
    }
    if (!wholefile::prepared) {
        wholefile::prepareRun();
        wholefile::prepared = true;
    }
    return wholefile::replaceTarget(path, bytes, size, mode, durability);
}

void endReplacements() {
    if (wholefile::prepared) {
        wholefile::endRun();
    }
}
