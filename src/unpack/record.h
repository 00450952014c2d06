// Turning one record of the loaded data file into its bitmap file,
// qjimg/qjbmp<number>.bmp below the current folder.
//
// convertRecord expects records that checkRecords has accepted, and reads each with
// readRecord; it checks nothing about the layout itself.
#ifndef QJBMP_RECORD_H
#define QJBMP_RECORD_H

// convertRecord writes the record at strData[pos], in the text of length characters, to its bitmap
// file and returns the position of the next record. The path is left in fileStr (fileStrSize
// bytes). The file is replaced in one step: when it cannot be written whole, it returns -1 with
// errno set and the file at that path is as it was before (or still absent).
int convertRecord(const char *strData, int length, int pos, char *fileStr);

#endif
