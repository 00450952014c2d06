/*
 * Joins a record number and fixed pieces into a bitmap's path or name, and takes such a name apart
 * again. Both builders go through assemble and both parsers through parseName, so each direction
 * has one set of rules. No state is kept, and the number is handled as text, so leading zeros
 * survive the round trip.
 */
#include "bitmapname.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "datafile.h"

// With the pieces as they stand this is 13 + 7 + 5 = 25 of 64 bytes, the 5 being .bmp and its
// zero.
static_assert(sizeof fileStr1 - 1 + numberMaxChars + sizeof fileStr2 <= fileStrSize);

namespace {

constexpr int prefixLength = sizeof bitmapPrefixStr - 1;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(const char *a, const char *b, int length, bool caseless) {
    for (int i = 0; i < length; i++) {
        if (caseless ? lower(a[i]) != lower(b[i]) : a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// assemble writes head (headLength characters), the number cntStr as it stands and fileStr2
// into out (fileStrSize bytes, cleared first), the number cut short should the whole not fit.
// Plain copies, no printf: the unpacker calls it once a record.
void assemble(const char *head, int headLength, const char *cntStr, char *out) {
    std::memset(out, 0, fileStrSize);
    constexpr int suffixLength = sizeof fileStr2 - 1;
    // Only the number gives way, so the suffix and the final zero stay: behind the 13 characters
    // of fileStr1 there is room for 64 - 1 - 13 - 4 = 46.
    const int digits =
        std::min(static_cast<int>(std::strlen(cntStr)), fileStrSize - 1 - headLength - suffixLength);
    char *at = std::copy_n(head, headLength, out);  // the rest stays zero
    at = std::copy_n(cntStr, digits, at);
    std::copy_n(fileStr2, suffixLength, at);
}

}  // namespace

void buildPath(const char *cntStr, char *fileStr) {
    assemble(fileStr1, sizeof fileStr1 - 1, cntStr, fileStr);
}

void buildName(const char *cntStr, char *fileName) {
    assemble(bitmapPrefixStr, prefixLength, cntStr, fileName);
}

namespace {

BitmapName parseName(const char *fileName, const char *suffix, bool caseless, char *cntStr) {
    const int length = static_cast<int>(std::strlen(fileName));
    const int suffixLength = static_cast<int>(std::strlen(suffix));
    // The length is tested first, which keeps both comparisons inside the name and stops prefix
    // and suffix from overlapping: qjbmp.bmp, at 9 characters, just passes with no digits.
    if (length < prefixLength + suffixLength ||
        !sameText(fileName, bitmapPrefixStr, prefixLength, caseless) ||
        !sameText(fileName + length - suffixLength, suffix, suffixLength, caseless)) {
        return otherName;
    }
    const int digits = length - prefixLength - suffixLength;
    if (digits > numberMaxChars) {
        return lookalikeName;
    }
    for (int i = 0; i < digits; i++) {
        const char c = fileName[prefixLength + i];
        if (!isDecimalDigit(c)) {
            return lookalikeName;
        }
        // A bad character further on leaves these digits behind without a zero, so cntStr counts
        // only when bitmapName is returned.
        cntStr[i] = c;
    }
    cntStr[digits] = '\0';
    return bitmapName;
}

}  // namespace

BitmapName parseBitmapName(const char *fileName, bool caseless, char *cntStr) {
    return parseName(fileName, fileStr2, caseless, cntStr);
}

bool parseNumberedName(const char *fileName, bool caseless, char *cntStr) {
    // A lookalike is no match here: qjbmp12x.png fails under every suffix.
    return std::any_of(std::begin(numberedSuffixes), std::end(numberedSuffixes), [&](const char *suffix) {
        return parseName(fileName, suffix, caseless, cntStr) == bitmapName;
    });
}
