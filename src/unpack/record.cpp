#include "record.h"

#include "bitmapname.h"
#include "datafile.h"
#include "wholefile.h"

int convertRecord(const char *strData, int length, int pos, char *fileStr) {
    char cntStr[cntStrSize];
    unsigned char bmpStr[bitmapBytes];
    const int next = readRecord(strData, length, pos, cntStr, bmpStr);
    buildPath(cntStr, fileStr);
    // Left to the system's cache: a bitmap lost to a power loss is made again by another run.
    if (replaceFile(fileStr, bmpStr, bitmapBytes, replaceExisting, cached) != replaced) {
        return -1;
    }
    return next;
}
