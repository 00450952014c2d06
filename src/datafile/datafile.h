// The bitmap data file: its name, its record layout, loading it, checking it and walking it.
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
#include "wholefile.h"

inline constexpr char dataFileName[] = "QJbmp.dat";
inline constexpr int strDataSize = 16384;  // most characters a data file may hold
inline constexpr int numberMaxChars = 7;
inline constexpr int cntStrSize = numberMaxChars + 1;  // a record number and its terminating zero
inline constexpr int bitmapBytes = 246;                // a whole 16x16, 16-colour .bmp file
inline constexpr int bitmapDigits = 2 * bitmapBytes;

// rawDataSize is the most raw bytes the loader reads: a character is at most two, so this many
// show any overflow.
inline constexpr int rawDataSize = 2 * strDataSize + 1;

// isDecimalDigit tells a digit of a record number, or of any number the programs read: 0-9.
constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// recordLineMax is the longest record line: a 7-digit number, the space, the digits, CR LF.
inline constexpr int recordLineMax = numberMaxChars + 1 + bitmapDigits + 2;

// recordChars gives the characters a record with a number of numberLength digits takes as
// read, with its line feed (the CR of a CR LF is not read).
constexpr int recordChars(int numberLength) { return numberLength + 1 + bitmapDigits + 1; }

// RecordSpan is where the fields of the record that starts at strData[pos] stand, from the
// layout alone, as recordAt finds them. The number is the run of decimal digits at pos,
// counted up to one more than numberMaxChars (so a number that is too long shows as such);
// the rest follows it at fixed places.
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

// decodeHexDigit returns the value (0-15) of a bitmap digit, or -1 for any byte that is not one.
int decodeHexDigit(unsigned char c);

// decodeBitmap decodes 492 bitmap digits into 246 bytes, high digit first. A character that is
// not a digit counts as 0; checkRecords refuses a text that holds one, so only unchecked data
// meets this.
void decodeBitmap(const char *digits, unsigned char *bytes);

// encodeRecord is the inverse of decodeBitmap and of the record layout: it writes the line of
// the record number (a zero-terminated string of at most 7 decimal digits, not checked here)
// and its 246 bytes into line: the number, a space, 492 lowercase digits and a line feed, or
// CR LF when crlf is set. Returns the line's length in bytes, at most recordLineMax.
int encodeRecord(const char *number, const unsigned char *bytes, bool crlf, char *line);

// readText stores the text that rawLength raw bytes of a data file read as, into strData
// (strDataSize bytes), and returns its length. It returns -1, with strData filled up, when
// the text is longer than strDataSize characters.
int readText(const char *raw, int rawLength, char *strData);

// Refusal says why a data file was refused, and where: line and column count from 1, in
// characters as read; the column of a missing character is the one it should have stood in.
struct Refusal {
    int line;
    int column;
    char what[256];  // room for the reason in any language
};

// checkRecords checks that the text is a run of whole records and returns how many there are
// (0 for an empty text). At the first character that breaks the layout it fills in refusal
// and returns -1; nothing past that character is looked at.
int checkRecords(const char *strData, int length, Refusal *refusal);

// checkRecordNumber checks a record number as a user gives it, apart from any data file (a
// zero-terminated string of any length): 0 to 7 decimal digits. Otherwise it fills in refusal
// as checkRecords does at the number of a record (line 1, the column of the first fault) and
// returns false. A space is refused as any other character that is not a digit: in a record it
// would end the number, and what follows would be taken for the bitmap's digits.
bool checkRecordNumber(const char *number, Refusal *refusal);

// readRecord reads the record at strData[pos] of a text that checkRecords has accepted: its
// number into cntStr (cntStrSize bytes, all cleared first, then the digits, so it is
// zero-terminated) and its 246 bytes into bytes. It returns where the next record starts, as
// recordAt's next: past the line feed, or one past the text's end for a last record without
// one. The layout is not checked again here.
int readRecord(const char *strData, int length, int pos, char *cntStr, unsigned char *bytes);

// LoadStatus is what loading a data file came to.
enum LoadStatus {
    loaded,      // strData holds the text, of length characters and recordCount records
    noDataFile,  // the data file cannot be opened (missing, unreadable, a folder); error says why
    readFailed,  // reading failed after the open; error says why
    notAFile,    // not a regular file (a FIFO, a device, a socket), and not read; kind says what
    tooLarge,    // the text is longer than strDataSize characters; refusal says so, at line 0
    notRecords,  // the text is not a run of records; refusal says where and why
};

// DataLoad is what loading a data file gave: the text's size, or why it cannot be used.
struct DataLoad {
    LoadStatus status;
    int length;       // loaded, notRecords: the characters of the text in strData
    int recordCount;  // loaded: its records (0 for an empty text)
    int error;        // noDataFile, readFailed: the errno of the failure
    FileKind kind;    // notAFile: what the file is
    Refusal refusal;  // tooLarge (line and column 0: no place in the file), notRecords
};

// loadDataText reads the rawLength raw bytes of a data file as text into strData (strDataSize
// bytes), as readText does, and checks it whole, as checkRecords does.
DataLoad loadDataText(const char *raw, int rawLength, char *strData);

// loadDataFile reads the data file from the current folder into strData (strDataSize bytes),
// as loadDataText reads and checks it, and closes it again before returning.
DataLoad loadDataFile(char *strData);

// loadDataFileAt is loadDataFile for the data file at path.
DataLoad loadDataFileAt(const char *path, char *strData);

// complainLoad tells why a data file called name was not loaded, as one diagnostic on standard
// error: the system's reason for noDataFile and readFailed, what the file is for notAFile, the
// refusal (at its line and column, when it has them) otherwise. It returns the exit status for it:
// exitUnreadable when the file cannot be opened, exitRefused otherwise. (In a unit of its own,
// so that a user of the loading alone, the page, links no diagnostics.)
int complainLoad(const char *name, const DataLoad &load);

// notRegularReason says why a file of this kind is not read, as told after its name ("not a
// regular file (a named pipe)"), in the user's language.
const char *notRegularReason(FileKind kind);

#endif
