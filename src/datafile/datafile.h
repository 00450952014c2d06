// The bitmap data file: its name, its record layout, loading it and checking it.
//
// The file is text, and it is read the way Windows reads a text file, on every platform:
// a carriage return directly before a line feed is dropped, a lone carriage return is an
// ordinary character, and a Ctrl-Z ends the text as the end of the file does. Everything
// below (sizes, lines, columns) counts characters as read.
//
// Each line is one record:
//
//   number   0 to 7 decimal digits, possibly none; it names the bitmap file
//   ' '      one space
//   bitmap   492 hexadecimal digits 0-9 and a-f (uppercase is not a digit here):
//            246 bytes, high digit first, in file order
//   '\n'     a line feed; the last record of the file may lack it
#ifndef QJBMP_DATAFILE_H
#define QJBMP_DATAFILE_H

#include "messages.h"

inline constexpr char dataFileName[] = "QJbmp.dat";
inline constexpr int strDataSize = 16384;  // most characters a data file may hold
inline constexpr int numberMaxChars = 7;
inline constexpr int cntStrSize = numberMaxChars + 1;  // a record number and its terminating zero
inline constexpr int bitmapBytes = 246;                // a whole 16x16, 16-colour .bmp file
inline constexpr int bitmapDigits = 2 * bitmapBytes;

// The most raw bytes the loader reads: a character is at most two, so this many show any overflow.
inline constexpr int rawDataSize = 2 * strDataSize + 1;

// A digit of a record number, or of any number the programs read: 0-9.
constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The longest record line: a 7-digit number, the space, the digits, CR LF.
inline constexpr int recordLineMax = numberMaxChars + 1 + bitmapDigits + 2;

// The characters a record with a number of numberLength digits takes as read, with its
// line feed (the CR of a CR LF is not read).
constexpr int recordChars(int numberLength) { return numberLength + 1 + bitmapDigits + 1; }

// Where the fields of the record that starts at strData[pos] stand, from the layout alone.
// The number is the run of decimal digits at pos, counted up to one more than numberMaxChars
// (so a number that is too long shows as such); the rest follows it at fixed places.
// Nothing is checked, nothing past length is read, and a position may lie past length: this
// is where each field must stand, for checkRecords to check and for the unpacker to use on
// text it has checked.
struct RecordSpan {
    int number;        // the first character of the number (pos)
    int numberLength;  // its digits, 0 to numberMaxChars + 1
    int space;         // the space after the number
    int digits;        // the first of the bitmap digits
    int end;           // the line feed after them, or the end of a last record without one
    int next;          // where the next record starts
};
RecordSpan recordAt(const char *strData, int length, int pos);

// Returns the value (0-15) of a bitmap digit, or -1 for any byte that is not one.
int decodeHexDigit(unsigned char c);

// Decodes 492 bitmap digits into 246 bytes, high digit first. A character that is not a
// digit counts as 0; checkRecords refuses a text that holds one, so only unchecked data
// meets this.
void decodeBitmap(const char *digits, unsigned char *bytes);

// The inverse of decodeBitmap and of the record layout: writes the line of the record
// number (a zero-terminated string of at most 7 decimal digits, not checked here) and its
// 246 bytes into line: the number, a space, 492 lowercase digits and a line feed, or CR LF
// when crlf is set. Returns the line's length in bytes, at most recordLineMax.
int encodeRecord(const char *number, const unsigned char *bytes, bool crlf, char *line);

// Stores the text that rawLength raw bytes of a data file read as, into strData
// (strDataSize bytes), and returns its length. Returns -1, with strData filled up, when
// the text is longer than strDataSize characters.
int readText(const char *raw, int rawLength, char *strData);

// Why a data file was refused, and where: line and column count from 1, in characters
// as read; the column of a missing character is the one it should have stood in.
struct Refusal {
    int line;
    int column;
    char what[256];  // room for the reason in any language
};

// Checks that the text is a run of whole records and returns how many there are
// (0 for an empty text). At the first character that breaks the layout it fills in
// refusal and returns -1; nothing past that character is looked at.
int checkRecords(const char *strData, int length, Refusal *refusal);

// Checks a record number as a user gives it, apart from any data file (a zero-terminated
// string of any length): 0 to 7 decimal digits. Otherwise fills in refusal as checkRecords
// does at the number of a record (line 1, the column of the first fault) and returns false.
// A space is refused as any other character that is not a digit: in a record it would end
// the number, and what follows would be taken for the bitmap's digits.
bool checkRecordNumber(const char *number, Refusal *refusal);

enum LoadStatus {
    loaded,      // strData and length hold the text
    noDataFile,  // the data file cannot be opened (missing, unreadable, a folder)
    tooLarge,    // the text is longer than strDataSize characters
    readFailed,  // reading failed after the open; errno says why
};

// Why a text that is tooLarge is refused, with strDataSize for its %d (translated when shown).
inline constexpr char tooLargeStr[] = N_("longer than %d characters");

// Reads the data file from the current folder into strData (strDataSize bytes) and
// closes it again before returning.
LoadStatus loadDataFile(char *strData, int *length);

// The same for the data file at path.
LoadStatus loadDataFileAt(const char *path, char *strData, int *length);

#endif
