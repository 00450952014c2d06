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

// Writes the record at strData[pos] to its bitmap file and returns the position of the
// next record. The path is left in fileStr. The file is replaced in one step: when it
// cannot be written whole, it returns -1 with errno set and the file at that path is as
// it was before (or still absent).
int convertRecord(const char *strData, int pos, char *fileStr);

#endif
