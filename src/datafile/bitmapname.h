// Where a record's bitmap file goes and what it is called: qjbmp<number>.bmp in the folder
// qjimg below the current folder. The unpacker builds these paths and the packer reads the
// names back into record numbers, both from the one set of pieces below.
#ifndef QJBMP_BITMAPNAME_H
#define QJBMP_BITMAPNAME_H

#include "paths.h"

// The pieces, joined into the constants by the compiler so that each is written once.
#define QJBMP_FOLDER "qjimg"
#define QJBMP_PREFIX "qjbmp"

#define QJBMP_FILESTR1 "." QJBMP_SEPARATOR QJBMP_FOLDER QJBMP_SEPARATOR QJBMP_PREFIX

inline constexpr char bitmapFolderName[] = QJBMP_FOLDER;                     // qjimg
inline constexpr char bitmapFolderStr[] = "." QJBMP_SEPARATOR QJBMP_FOLDER;  // ./qjimg
inline constexpr char bitmapPrefixStr[] = QJBMP_PREFIX;                      // qjbmp
inline constexpr char fileStr1[] = QJBMP_FILESTR1;                           // ./qjimg/qjbmp
inline constexpr char fileStr2[] = ".bmp";

inline constexpr int fileStrSize = 64;  // room for any bitmap path and its zero

// buildPath assembles the bitmap path for the record number cntStr (at most 7 characters, not
// checked) in fileStr (fileStrSize bytes, cleared first): fileStr1, the number as it stands,
// fileStr2.
void buildPath(const char *cntStr, char *fileStr);

// buildName assembles the bitmap's file name for the record number cntStr (at most 7
// characters, not checked) without its folder in fileName (fileStrSize bytes, cleared first):
// the prefix, the number as it stands, fileStr2.
void buildName(const char *cntStr, char *fileName);

enum BitmapName {
    otherName,      // nothing like a bitmap's name
    lookalikeName,  // qjbmp...bmp, but with something other than 0 to 7 digits between
    bitmapName,     // qjbmp, 0 to 7 decimal digits, .bmp
};

// parseBitmapName tells what the file name (without its folder) is. For a bitmap's name the digits
// are copied into cntStr (cntStrSize bytes) as a zero-terminated string. With caseless set, the
// letters of qjbmp and .bmp match in either case.
BitmapName parseBitmapName(const char *fileName, bool caseless, char *cntStr);

// numberedSuffixes are the endings of a picture's name that gives a record number as a
// bitmap's does: the bitmap's own, and those of the other pictures the packer converts.
inline constexpr const char *numberedSuffixes[] = {fileStr2, ".png", ".gif"};

// parseNumberedName says whether the file name (without its folder) is qjbmp, 0 to 7 decimal digits
// and one of numberedSuffixes, as parseBitmapName reads it; if so its digits are copied into
// cntStr.
bool parseNumberedName(const char *fileName, bool caseless, char *cntStr);

#endif
