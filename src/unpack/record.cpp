#include "record.h"

#include <cstring>

#include "bitmapname.h"
#include "datafile.h"
#include "wholefile.h"

static_assert(sizeof fileStr1 - 1 + numberMaxChars + sizeof fileStr2 <= fileStrSize);
static_assert(numberMaxChars < cntStrSize);

int copyNumber(const char *strData, int pos, char *cntStr) {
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

int convertRecord(const char *strData, int pos, char *fileStr) {
    char cntStr[cntStrSize];
    pos = copyNumber(strData, pos, cntStr) + 1;  // past the space
    buildPath(cntStr, fileStr);
    unsigned char bmpStr[bitmapBytes];
    decodeBitmap(strData + pos, bmpStr);
    if (replaceFile(fileStr, bmpStr, bitmapBytes, replaceExisting) != 0) {
        return -1;
    }
    return pos + bitmapDigits + 1;  // past the digits and the line feed
}
