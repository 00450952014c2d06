// Turning one record of the loaded data file into its bitmap file,
// qjimg/qjbmp<number>.bmp below the current folder.
//
// These functions expect records that checkRecords has accepted; they check nothing
// about the layout themselves.
#ifndef QJBMP_RECORD_H
#define QJBMP_RECORD_H

inline constexpr int cntStrSize = 8;    // a record number and its terminating zero
inline constexpr int fileStrSize = 64;  // room for any bitmap path and its zero

// Copies the record number that starts at strData[pos] into cntStr as a zero-terminated
// string and returns the position of the space after it. Copies at most 7 characters.
int copyNumber(const char *strData, int pos, char *cntStr);

// Assembles the bitmap path for the record number cntStr in fileStr: the folder qjimg,
// the platform's separator, then qjbmp, the number as it stands, and .bmp.
void buildPath(const char *cntStr, char *fileStr);

// Decodes 492 bitmap digits into 246 bytes, high digit first. A character that is not a
// digit counts as 0.
void decodeBitmap(const char *digits, unsigned char *bytes);

// Writes the record at strData[pos] to its bitmap file, creating the file or emptying
// it first, and returns the position of the next record. The path is left in fileStr.
// When the file cannot be created, written or closed it returns -1 with errno set, and
// a file that was created is removed again.
int convertRecord(const char *strData, int pos, char *fileStr);

#endif
