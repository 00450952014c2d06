/*
 * Turns the text of a data file into checked records, and single records back into text. A load
 * reads the file into rawStr, readText evens out the line ends into the caller's buffer, and
 * checkRecords then accepts the whole text or refuses it at its first fault. Only after that may
 * readRecord walk the text, from position 0 and on from each position it returns. The checker and
 * the reader both take a record's layout from recordAt, so they cannot disagree on it. Since
 * rawStr is shared, two loads from files must not run at once.
 */
#include "datafile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "wholefile.h"

namespace {

// digitStr is the bitmap digits in order of value: the one alphabet, for encoding and for
// decoding.
constexpr char digitStr[] = "0123456789abcdef";

// HexTable holds one entry per byte value: the digit's value, or -1.
struct HexTable {
    // Signed explicitly, because plain char is unsigned on some platforms and could not hold the
    // -1.
    signed char value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; c++) {
            value[c] = -1;
        }
        for (int d = 0; d < 16; d++) {
            // Only lower case gets a value: 'a' becomes 10, while 'A' keeps its -1 and is refused
            // as a digit.
            value[static_cast<unsigned char>(digitStr[d])] = static_cast<signed char>(d);
        }
    }
};
constexpr HexTable hexTable;

// rawStr holds the raw bytes of the data file being loaded.
char rawStr[rawDataSize];

// ByteName is a byte as a diagnostic names it, as nameByte names it: 'c' for printable ASCII,
// byte 0xNN for anything else.
struct ByteName {
    char text[48];
};
// The text is returned by value, so it lives until the end of the full expression that calls this;
// a caller may pass its text straight to refuse but must not keep the pointer.
ByteName nameByte(unsigned char c) {
    ByteName name{};
    if (c >= 0x20 && c < 0x7f) {
        (void)std::snprintf(name.text, sizeof name.text, "'%c'", c);
    } else {
        (void)std::snprintf(name.text, sizeof name.text, _("byte 0x%02x"), c);
    }
    return name;
}

// refuse fills in the refusal, its reason printf-style, and returns -1.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 4, 5))) int refuse(Refusal *refusal, int line, int column, const char *format,
                                                 ...) {
    refusal->line = line;
    refusal->column = column;
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(refusal->what, sizeof refusal->what, format, args);
    va_end(args);
    // checkRecords returns this as its own result, where -1 cannot be mistaken for a count.
    return -1;
}

// refuseLongNumber and refuseNotDecimal are the refusals of a record number: too long, or a
// character that is not a decimal digit.
int refuseLongNumber(Refusal *refusal, int line, int column) {
    return refuse(refusal, line, column, _("record number is longer than %d digits"), numberMaxChars);
}

int refuseNotDecimal(Refusal *refusal, int line, int column, char c) {
    return refuse(refusal, line, column, _("%s is not a decimal digit (0-9)"), nameByte(c).text);
}

}  // namespace

// The unsigned parameter matters: a char of 0x80 or above arrives as 128 to 255, never as a
// negative index.
int decodeHexDigit(unsigned char c) { return hexTable.value[c]; }

void decodeBitmap(const char *digits, unsigned char *bytes) {
    for (int k = 0; k < bitmapBytes; k++, digits += 2) {
        const int high = decodeHexDigit(digits[0]);
        const int low = decodeHexDigit(digits[1]);
        // The high digit comes first, so "3f" gives 3 * 16 + 15 = 63. A character that is no digit
        // counts as 0, since a -1 would set every bit of the byte.
        bytes[k] = static_cast<unsigned char>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
    }
}

// The line gets no terminating zero, so the caller must go by the returned length. It needs room
// for the number, the space, two digits a byte and one or two characters of line end.
int encodeRecord(const char *number, const unsigned char *bytes, bool crlf, char *line) {
    int length = 0;
    for (; number[length] != '\0'; length++) {
        line[length] = number[length];
    }
    line[length++] = ' ';
    for (int k = 0; k < bitmapBytes; k++) {
        line[length++] = digitStr[bytes[k] >> 4];
        line[length++] = digitStr[bytes[k] & 15];
    }
    if (crlf) {
        line[length++] = '\r';
    }
    line[length++] = '\n';
    return length;
}

int readText(const char *raw, int rawLength, char *strData) {
    int length = 0;
    for (int i = 0; i < rawLength; i++) {
        const char c = raw[i];
        if (c == '\x1a') {
            break;  // a Ctrl-Z ends the text, as in Windows text mode
        }
        if (c == '\r' && i + 1 < rawLength && raw[i + 1] == '\n') {
            continue;  // CR LF reads as LF, as in Windows text mode; a lone CR stays
        }
        // Tested only once a character is to be kept, so dropped CRs take no room and a text of
        // exactly strDataSize characters still fits.
        if (length == strDataSize) {
            return -1;
        }
        strData[length++] = c;
    }
    return length;
}

// Only the number is looked at; the other positions are computed from its length and may lie
// beyond the text, so a caller with unchecked text must compare them with length before reading
// there. For "12 " at position 0, space is 2 and digits is 3.
RecordSpan recordAt(const char *strData, int length, int pos) {
    RecordSpan span{};
    span.number = pos;
    // The count may go one past numberMaxChars and then stops, which is enough to tell a number
    // that is too long from one that just fits.
    while (pos + span.numberLength < length && span.numberLength <= numberMaxChars &&
           isDecimalDigit(strData[pos + span.numberLength])) {
        span.numberLength++;
    }
    span.space = pos + span.numberLength;
    span.digits = span.space + 1;
    span.end = span.digits + bitmapDigits;
    span.next = span.end + 1;
    return span;
}

int checkRecords(const char *strData, int length, Refusal *refusal) {
    int recordCount = 0;
    for (int line = 1, pos = 0; pos < length; line++) {
        const RecordSpan span = recordAt(strData, length, pos);
        // Every record starts its line, so columns count from the record's first character, which
        // is column 1.
        const auto column = [&](int at) { return at - span.number + 1; };

        // This has to come first: for an overlong number, space does not mark the number's end.
        // The column is that of the first digit too many.
        if (span.numberLength > numberMaxChars) {
            return refuseLongNumber(refusal, line, column(span.number + numberMaxChars));
        }
        const int at = span.space;
        // At the end of the text there is no character to read, so this must precede the tests of
        // strData[at].
        if (at == length) {
            return refuse(refusal, line, column(at), _("file ends inside the record number"));
        }
        if (strData[at] == '\n') {
            return refuse(refusal, line, column(at), "%s",
                          at == span.number ? _("blank line")
                                            : _("line ends before the space after the record number"));
        }
        if (strData[at] != ' ') {
            return refuseNotDecimal(refusal, line, column(at), strData[at]);
        }

        for (int digit = span.digits; digit < span.end; digit++) {
            // The test against length guards the read beside it, and stopping at a line feed keeps
            // a short record from taking digits out of the next line.
            if (digit == length || strData[digit] == '\n') {
                return refuse(refusal, line, column(digit),
                              digit == length ? _("file ends after %d of %d bitmap digits")
                                              : _("line ends after %d of %d bitmap digits"),
                              digit - span.digits, bitmapDigits);
            }
            if (decodeHexDigit(strData[digit]) < 0) {
                return refuse(refusal, line, column(digit), _("%s is not a hexadecimal digit (0-9, a-f)"),
                              nameByte(strData[digit]).text);
            }
        }

        // A last record may end with the text. A further hexadecimal digit means an overlong
        // bitmap; anything else is named, such as a lone CR, which readText leaves in place, as
        // byte 0x0d.
        if (span.end < length && strData[span.end] != '\n') {
            if (decodeHexDigit(strData[span.end]) >= 0) {
                return refuse(refusal, line, column(span.end), _("bitmap is longer than %d digits"),
                              bitmapDigits);
            }
            return refuse(refusal, line, column(span.end), _("%s where the line should end"),
                          nameByte(strData[span.end]).text);
        }
        // Without a final line feed this is length + 1, which ends the loop just as length would.
        pos = span.next;  // past the line feed, or the end of a last record that has none
        recordCount++;
    }
    return recordCount;
}

bool checkRecordNumber(const char *number, Refusal *refusal) {
    for (int i = 0; number[i] != '\0'; i++) {
        // The digit test precedes the length test, so an eighth character that is a letter is
        // reported as no digit, not as a number too long. An empty number passes.
        if (!isDecimalDigit(number[i])) {
            (void)refuseNotDecimal(refusal, 1, i + 1, number[i]);
            return false;
        }
        if (i == numberMaxChars) {
            (void)refuseLongNumber(refusal, 1, i + 1);
            return false;
        }
    }
    return true;
}

int readRecord(const char *strData, int length, int pos, char *cntStr, unsigned char *bytes) {
    const RecordSpan span = recordAt(strData, length, pos);
    // Checked text: the number ends at its space, so it has at most numberMaxChars digits.
    const int numberLength = span.numberLength < numberMaxChars ? span.numberLength : numberMaxChars;
    // Clearing the whole field also ends the string, as the copy below adds no zero.
    std::memset(cntStr, 0, cntStrSize);
    std::memcpy(cntStr, strData + span.number, static_cast<std::size_t>(numberLength));
    decodeBitmap(strData + span.digits, bytes);
    return span.next;
}

DataLoad loadDataText(const char *raw, int rawLength, char *strData) {
    DataLoad load{};
    load.length = readText(raw, rawLength, strData);
    if (load.length < 0) {
        load.status = tooLarge;
        // The -1 must not reach a caller as a length; line and column 0 in the refusal mean that
        // it concerns the file as a whole.
        load.length = 0;
        (void)refuse(&load.refusal, 0, 0, _("longer than %d characters"), strDataSize);
        return load;
    }
    const int recordCount = checkRecords(strData, load.length, &load.refusal);
    // A refused text reports no records, even when good ones came before the fault.
    load.status = recordCount < 0 ? notRecords : loaded;
    load.recordCount = recordCount < 0 ? 0 : recordCount;
    return load;
}

DataLoad loadDataFile(char *strData) { return loadDataFileAt(dataFileName, strData); }

DataLoad loadDataFileAt(const char *path, char *strData) {
    int rawLength = 0;
    DataLoad failed{};
    switch (readFileStart(path, rawStr, rawDataSize, &rawLength, &failed.kind)) {
    case openFailed:
        // errno is copied at once, before any later call can change it.
        failed.error = errno;
        failed.status = noDataFile;
        return failed;
    case readError:
        failed.error = errno;
        failed.status = readFailed;
        return failed;
    case notRegular:
        failed.status = notAFile;
        return failed;
    case readDone:
        break;
    }
    return loadDataText(rawStr, rawLength, strData);
}
