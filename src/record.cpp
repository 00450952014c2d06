/*
 * Turns one checked record into a file: convertRecord reads the number, builds the path from it,
 * decodes the digits and writes the bytes. The position passes from step to step, so that the
 * value returned can start the next call.
 */
#include "record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "datafile.h"

namespace {

#ifdef _WIN32
constexpr char fileStr1[] = ".\\qjimg\\qjbmp";
#else
constexpr char fileStr1[] = "./qjimg/qjbmp";
#endif
constexpr char fileStr2[] = ".bmp";

// The prefix, the longest number and the suffix with its zero take 13 + 7 + 5 = 25 bytes;
// buildPath's unchecked strcat calls rely on this bound.
static_assert(sizeof fileStr1 - 1 + numberMaxChars + sizeof fileStr2 <= fileStrSize);
static_assert(numberMaxChars < cntStrSize);

}  // namespace

int copyNumber(const char *strData, int pos, char *cntStr) {
    // These zeros also end the string, as the loop writes none.
    std::memset(cntStr, 0, cntStrSize);
    for (int i = 0; i < numberMaxChars && strData[pos] != ' '; i++) {
        cntStr[i] = strData[pos++];
    }
    return pos;
}

void buildPath(const char *cntStr, char *fileStr) {
    std::memset(fileStr, 0, fileStrSize);
    std::strcat(fileStr, fileStr1);
    std::strcat(fileStr, cntStr);
    std::strcat(fileStr, fileStr2);
}

void decodeBitmap(const char *digits, unsigned char *bytes) {
    for (int k = 0; k < bitmapBytes; k++, digits += 2) {
        const int high = decodeHexDigit(digits[0]);
        const int low = decodeHexDigit(digits[1]);
        // Digits 4 and D give 4 << 4 | 13 = 77.
        bytes[k] = static_cast<unsigned char>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
    }
}

int convertRecord(const char *strData, int pos, char *fileStr) {
    char cntStr[cntStrSize];
    pos = copyNumber(strData, pos, cntStr) + 1;  // past the space
    buildPath(cntStr, fileStr);
    unsigned char bmpStr[bitmapBytes];
    decodeBitmap(strData + pos, bmpStr);

    std::FILE *out = std::fopen(fileStr, "wb");
    if (out == nullptr) {
        return -1;
    }
    // Unbuffered: the 246 bytes leave in one write, and stdio skips sizing a buffer.
    (void)std::setvbuf(out, nullptr, _IONBF, 0);
    bool written = std::fwrite(bmpStr, 1, bitmapBytes, out) == bitmapBytes;
    // Kept now, as fclose and remove may change errno; a failed close replaces it only when the
    // write had succeeded.
    int failure = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (!written) {
        (void)std::remove(fileStr);  // the diagnostic for the failure is what matters
        errno = failure;
        return -1;
    }
    return pos + bitmapDigits + 1;  // past the digits and the line feed
}
