/*
 * Sorts a file name into one of three kinds by testing its two ends first and then what lies
 * between. A name that fails at an end is unrelated; one that fails only in the middle is a
 * lookalike. The digits are copied while they are checked, so the caller may use cntStr only when
 * the result is bitmapName.
 */
#include "bitmapname.h"

#include <cstring>

#include "datafile.h"

namespace {

constexpr char prefixStr[] = "qjbmp";
constexpr int prefixLength = sizeof prefixStr - 1;
constexpr int suffixLength = sizeof fileStr2 - 1;

// fileStr1 is the folder, one separator and the prefix, so the packer, which reads the
// folder, and the unpacker, which writes fileStr1 paths, agree on both.
constexpr bool isFolderAndPrefix() {
    constexpr int folderLength = sizeof bitmapFolderStr - 1;
    // Equal lengths keep the indices below inside fileStr1: with "./qjimg" that is 7 + 1 + 5 = 13.
    if (sizeof fileStr1 - 1 != folderLength + 1 + prefixLength) {
        return false;
    }
    for (int i = 0; i < folderLength; i++) {
        if (fileStr1[i] != bitmapFolderStr[i]) {
            return false;
        }
    }
    for (int i = 0; i < prefixLength; i++) {
        if (fileStr1[folderLength + 1 + i] != prefixStr[i]) {
            return false;
        }
    }
    return fileStr1[folderLength] == pathSeparator;
}
static_assert(isFolderAndPrefix());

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

BitmapName parseBitmapName(const char *fileName, bool caseless, char *cntStr) {
    const int length = static_cast<int>(std::strlen(fileName));
    // The length test comes first, since a shorter name would put the suffix pointer before its
    // start; "qjbmp.bmp", exactly 5 + 4, passes with no digits.
    if (length < prefixLength + suffixLength || !sameText(fileName, prefixStr, prefixLength, caseless) ||
        !sameText(fileName + length - suffixLength, fileStr2, suffixLength, caseless)) {
        return otherName;
    }
    const int digits = length - prefixLength - suffixLength;
    if (digits > numberMaxChars) {
        return lookalikeName;
    }
    for (int i = 0; i < digits; i++) {
        const char c = fileName[prefixLength + i];
        if (c < '0' || c > '9') {
            // Digits already copied stay without a terminating zero: "qjbmp12x.bmp" leaves 1 and 2
            // in cntStr.
            return lookalikeName;
        }
        cntStr[i] = c;
    }
    cntStr[digits] = '\0';
    return bitmapName;
}
