#include "bitmapname.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "datafile.h"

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

}  // namespace

void buildPath(const char *cntStr, char *fileStr) {
    std::memset(fileStr, 0, fileStrSize);
    (void)std::snprintf(fileStr, fileStrSize, "%s%s%s", fileStr1, cntStr, fileStr2);
}

void buildName(const char *cntStr, char *fileName) {
    std::memset(fileName, 0, fileStrSize);
    constexpr int suffixLength = sizeof fileStr2 - 1;
    const int digits =
        std::min(static_cast<int>(std::strlen(cntStr)), fileStrSize - 1 - prefixLength - suffixLength);
    char *at = std::copy_n(bitmapPrefixStr, prefixLength, fileName);  // the rest stays zero
    at = std::copy_n(cntStr, digits, at);
    std::copy_n(fileStr2, suffixLength, at);
}

namespace {

BitmapName parseName(const char *fileName, const char *suffix, bool caseless, char *cntStr) {
    const int length = static_cast<int>(std::strlen(fileName));
    const int suffixLength = static_cast<int>(std::strlen(suffix));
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
    return std::any_of(std::begin(numberedSuffixes), std::end(numberedSuffixes), [&](const char *suffix) {
        return parseName(fileName, suffix, caseless, cntStr) == bitmapName;
    });
}
