#include "record.h"

#include <algorithm>
#include <cstring>

#include "bitmapname.h"
#include "datafile.h"
#include "wholefile.h"

int convertRecord(const char *strData, int length, int pos, char *fileStr) {
    // Checked text: the number ends at its space, so it has at most numberMaxChars digits.
    const RecordSpan span = recordAt(strData, length, pos);
    char cntStr[cntStrSize];
    std::memset(cntStr, 0, cntStrSize);
    std::memcpy(cntStr, strData + span.number,
                static_cast<std::size_t>(std::min(span.numberLength, numberMaxChars)));
    buildPath(cntStr, fileStr);
    unsigned char bmpStr[bitmapBytes];
    decodeBitmap(strData + span.digits, bmpStr);
    // Left to the system's cache: a bitmap lost to a power loss is made again by another run.
    if (replaceFile(fileStr, bmpStr, bitmapBytes, replaceExisting, cached) != replaced) {
        return -1;
    }
    return span.next;
}
