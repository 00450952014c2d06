// Where a record's bitmap file goes and what it is called: qjbmp<number>.bmp in the folder
// qjimg below the current folder. The unpacker builds these names; the packer reads them
// back into record numbers.
#ifndef QJBMP_BITMAPNAME_H
#define QJBMP_BITMAPNAME_H

#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
inline constexpr char bitmapFolderStr[] = ".\\qjimg";
inline constexpr char fileStr1[] = ".\\qjimg\\qjbmp";  // the folder, the separator, the prefix
inline constexpr bool namesCaseless = true;            // as Windows file systems compare names
#else
inline constexpr char pathSeparator = '/';
inline constexpr char bitmapFolderStr[] = "./qjimg";
inline constexpr char fileStr1[] = "./qjimg/qjbmp";
inline constexpr bool namesCaseless = false;
#endif
inline constexpr char fileStr2[] = ".bmp";

enum BitmapName {
    otherName,      // nothing like a bitmap's name
    lookalikeName,  // qjbmp...bmp, but with something other than 0 to 7 digits between
    bitmapName,     // qjbmp, 0 to 7 decimal digits, .bmp
};

// Tells what the file name (without its folder) is. For a bitmap's name the digits are
// copied into cntStr (8 bytes) as a zero-terminated string. With caseless set, the letters
// of qjbmp and .bmp match in either case.
BitmapName parseBitmapName(const char *fileName, bool caseless, char *cntStr);

#endif
