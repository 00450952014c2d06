/*
 * Follows a data file's text through each stage: readText turns raw bytes into text, checkRecords
 * counts the records or says where the first fault is, and recordAt, readRecord and decodeBitmap
 * take checked records apart. encodeRecord is tested by sending its output back through those
 * stages. loadDataText and loadDataFileAt join reading and checking, and complainLoad turns their
 * failures into a message and an exit status. The order matters, since decoding reports no errors
 * and relies on the check before it. Expected positions and lengths follow from a record's shape:
 * up to 7 number digits, a space, 492 bitmap digits and a line feed.
 */
#include "datafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "diagnostic.h"
#include "exitstatus.h"
#include "records.h"

// The name that complainLoad puts at the start of its messages, as the expected lines of the last
// test show.
const char programName[] = "qjbmp-test";

namespace {

namespace fs = std::filesystem;

// textOf runs readText on raw and returns the text, or "<too large>".
std::string textOf(const std::string &raw) {
    // Static, so one buffer serves all calls; the text is copied into a string before the next
    // call overwrites it. Nothing relies on a terminating zero, only on the length returned.
    static char strData[strDataSize];
    const int length = readText(raw.data(), static_cast<int>(raw.size()), strData);
    return length < 0 ? "<too large>" : std::string(strData, length);
}

TEST(ReadText, AppliesWindowsTextModeRules) {
    // Literals are split after \x1a because a hex escape takes in every hex digit that follows:
    // \x1ac would be one escape too large for a character. The last case gives its length, 4,
    // since a string made from the bare literal would end at the NUL.
    const struct {
        const char *name;
        std::string raw;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"LF kept", "a\nb\n", "a\nb\n"},
        {"CR LF reads as LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR kept", "a\rb\r", "a\rb\r"},
        {"only the CR next to the LF goes", "a\r\r\n", "a\r\n"},
        {"CR before Ctrl-Z kept", "a\r\x1a", "a\r"},
        {"Ctrl-Z ends the text",
         "a\nb\x1a"
         "c\nd\n",
         "a\nb"},
        {"Ctrl-Z first gives nothing",
         "\x1a"
         "a\n",
         ""},
        {"0xff and NUL are ordinary", std::string("\xff\0\xff\n", 4), std::string("\xff\0\xff\n", 4)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(textOf(c.raw), c.text) << c.name;
    }
}

TEST(ReadText, HoldsExactly16384CharactersAsRead) {
    // The limit is inclusive: a text that fills the buffer to its last character is still
    // accepted, as nothing is kept free for a terminating zero.
    EXPECT_EQ(textOf(std::string(16384, 'x')).size(), 16384u);
    EXPECT_EQ(textOf(std::string(16385, 'x')), "<too large>");

    // The limit holds for characters after conversion, not for raw bytes, so a file of twice the
    // size can still fit.
    std::string crlf;
    for (int i = 0; i < 16384; i++) {
        crlf += "\r\n";
    }
    EXPECT_EQ(textOf(crlf), std::string(16384, '\n'));  // 32768 raw bytes, 16384 read
    EXPECT_EQ(textOf(crlf + "x"), "<too large>");
    // What follows Ctrl-Z is neither kept nor counted, so 100 more bytes do not make a full text
    // too large.
    EXPECT_EQ(textOf(crlf + "\x1a" + std::string(100, 'x')).size(), 16384u);
}

TEST(DecodeHexDigit, KnowsOnlyDecimalDigitsAndLowercaseAToF) {
    // A digit's place in this string is its value: a is at 10 and f at 15. Everything not found,
    // uppercase letters included, must give -1.
    const std::string digits = "0123456789abcdef";
    for (int c = 0; c < 256; c++) {
        const auto at = digits.find(static_cast<char>(c));
        const int expected = at == std::string::npos ? -1 : static_cast<int>(at);
        // The cast keeps bytes from 0x80 up in the range 128 to 255, where a signed char would
        // make them negative.
        EXPECT_EQ(decodeHexDigit(static_cast<unsigned char>(c)), expected) << "byte " << c;
    }
}

// The 246 bytes 0 to 245 as 492 digits, starting 000102. It starts with decimal digits, which
// matters to the cases where the space before it is missing.
const std::string digits492 = hexDigits(countingBytes(0));

// A text that checkRecords must accept, and the number of records it must count there.
struct Accepted {
    const char *name;
    std::string text;
    int records;
};

TEST(DecodeBitmap, GivesEveryByteValue) {
    // 0..245, then 246..255 and on round to 235: every byte value, 0x00 0x0a 0x0d 0x1a 0xff among them.
    for (const int first : {0, 246}) {
        const Bytes expected = countingBytes(first);
        const std::string digits = hexDigits(expected);
        // decodeBitmap is given no lengths: the caller must bring 492 valid digits and room for
        // bitmapBytes bytes.
        Bytes decoded(bitmapBytes);
        decodeBitmap(digits.data(), decoded.data());
        EXPECT_EQ(decoded, expected) << "from " << first;
    }
}

TEST(DecodeBitmap, HighDigitFirst) {
    std::string digits = hexDigits(Bytes(bitmapBytes));  // all zeros
    // 0a and a0 are the telling pair, since swapped digits would turn each into the other, while
    // ff reads the same both ways. The zero byte after them must stay zero.
    digits.replace(0, 6, "ff0aa0");
    Bytes decoded(bitmapBytes);
    decodeBitmap(digits.data(), decoded.data());
    EXPECT_EQ(decoded[0], 0xff);
    EXPECT_EQ(decoded[1], 0x0a);
    EXPECT_EQ(decoded[2], 0xa0);
    EXPECT_EQ(decoded[3], 0x00);
}

TEST(EncodeRecord, IsTheInverseOfCheckingAndDecoding) {
    for (const bool crlf : {false, true}) {
        for (const char *number : {"", "7", "0012345"}) {
            // Starts at 250, so the bytes pass 255 and go on from 0 within one record.
            const Bytes bytes = countingBytes(250);
            // The longest line is 7 number digits, a space, 492 digits, CR and LF, 502 characters.
            char line[recordLineMax];
            const int length = encodeRecord(number, bytes.data(), crlf, line);
            // The expected text comes from record, the tests' own maker of records, so that a
            // mistake shared by encoder and decoder does not cancel out.
            const std::string expected = record(number, bytes);
            EXPECT_EQ(std::string(line, length),
                      crlf ? expected.substr(0, expected.size() - 1) + "\r\n" : expected);

            char strData[strDataSize];
            // Reading turns CR LF back into LF, so the length is the same for both line endings:
            // 501 characters for the seven-digit number.
            const int textLength = readText(line, length, strData);
            EXPECT_EQ(textLength, recordChars(static_cast<int>(std::string(number).size())));
            Refusal refusal{};
            EXPECT_EQ(checkRecords(strData, textLength, &refusal), 1) << refusal.what;
            Bytes decoded(bitmapBytes);
            decodeBitmap(strData + recordAt(strData, textLength, 0).digits, decoded.data());
            EXPECT_EQ(decoded, bytes);
        }
    }
}

TEST(RecordAt, FindsEachFieldAfterANumberOfAnyLength) {
    for (const std::string number : {"", "5", "1234567"}) {
        // The x in front makes the record start at 1, so a field counted from the record instead
        // of from the start of the text shows up. For the number 5 the space is at 2, the digits
        // run from 3 up to 495, where the line feed stands, and the next record starts at 496.
        const std::string text = "x" + record(number, countingBytes(3)) + record("9", countingBytes(4));
        const int length = static_cast<int>(text.size());
        const RecordSpan span = recordAt(text.data(), length, 1);
        const int size = static_cast<int>(number.size());
        EXPECT_EQ(span.number, 1) << number;
        EXPECT_EQ(span.numberLength, size) << number;
        EXPECT_EQ(text[span.space], ' ') << number;
        EXPECT_EQ(text.substr(span.digits, span.end - span.digits), hexDigits(countingBytes(3))) << number;
        EXPECT_EQ(text[span.end], '\n') << number;
        EXPECT_EQ(span.next, 1 + recordChars(size)) << number;
        EXPECT_EQ(text.substr(span.next, 2), "9 ") << number;
    }
}

TEST(RecordAt, CountsOneDigitPastTheLongestNumberAndStopsAtTheText) {
    const std::string tooLong = "123456789 ";
    // Counting stops at 8 of the 9 digits: one more than allowed is enough for a caller to see
    // that the number is too long.
    EXPECT_EQ(recordAt(tooLong.data(), static_cast<int>(tooLong.size()), 0).numberLength, numberMaxChars + 1);
    const std::string cut = "12";
    const RecordSpan span = recordAt(cut.data(), 1, 0);  // the 2 lies past the length given
    EXPECT_EQ(span.numberLength, 1);
    // Here space is the text's length and not the place of a real space, so it must be compared
    // with the length before that character is read.
    EXPECT_EQ(span.space, 1);
}

TEST(CheckRecords, AcceptsWholeRecords) {
    const Accepted cases[] = {
        {"empty text", "", 0},
        {"one record", "1 " + digits492 + "\n", 1},
        {"three records", "1 " + digits492 + "\n2 " + digits492 + "\n3 " + digits492 + "\n", 3},
        {"empty number", " " + digits492 + "\n", 1},
        {"seven-digit number", "0012345 " + digits492 + "\n", 1},
        {"last record without its line feed", "1 " + digits492 + "\n2 " + digits492, 2},
    };
    for (const auto &c : cases) {
        Refusal refusal{};
        // The count is the result, so 0 is a success, for the empty text; a refusal is -1.
        EXPECT_EQ(checkRecords(c.text.data(), static_cast<int>(c.text.size()), &refusal), c.records)
            << c.name;
    }
}

// A text that must be refused, with the place and the words of the refusal. Line and column count
// from 1, and the column counts bytes.
struct Refused {
    const char *name;
    std::string text;
    int line;
    int column;
    std::string what;
};

TEST(CheckRecords, RefusesAtTheFirstFaultWithLineAndColumn) {
    const std::string one = "1 " + digits492 + "\n";
    std::string upper = "2 " + digits492 + "\n";
    // Indexes count from 0 and columns from 1, so index 100 is reported as column 101. The same
    // holds for the two changes below, at columns 11 and 3.
    upper[100] = 'A';
    std::string cr = "1 " + digits492 + "\n";
    cr[10] = '\r';
    std::string high = "1 " + digits492 + "\n";
    high[2] = '\xff';

    // Where something is missing, the column is the one where it should have stood: in 491 digits,
    // the number, the space and the digits take 493 columns and the line feed is found at 494. The
    // case without a space uses bytes from 255 on, whose digits start with ff; digits492 starts
    // with decimal digits, which would be read as more of the number.
    const Refused cases[] = {
        {"blank first line", "\n", 1, 1, "blank line"},
        {"blank line after a record", one + "\n" + one, 2, 1, "blank line"},
        {"eight-digit number", "12345678 " + digits492 + "\n", 1, 8, "record number is longer than 7 digits"},
        {"letter in number", "1a " + digits492 + "\n", 1, 2, "'a' is not a decimal digit (0-9)"},
        {"path in number", "../x " + digits492 + "\n", 1, 1, "'.' is not a decimal digit (0-9)"},
        {"no space", "1" + hexDigits(countingBytes(255)) + "\n", 1, 2, "'f' is not a decimal digit (0-9)"},
        {"number alone", one + "12\n", 2, 3, "line ends before the space after the record number"},
        {"text ends in number", one + "12", 2, 3, "file ends inside the record number"},
        {"uppercase digit", one + upper, 2, 101, "'A' is not a hexadecimal digit (0-9, a-f)"},
        {"stray CR", cr, 1, 11, "byte 0x0d is not a hexadecimal digit (0-9, a-f)"},
        {"byte 0xff", high, 1, 3, "byte 0xff is not a hexadecimal digit (0-9, a-f)"},
        {"space in bitmap", "1  " + digits492 + "\n", 1, 3, "' ' is not a hexadecimal digit (0-9, a-f)"},
        {"491 digits", "1 " + digits492.substr(1) + "\n", 1, 494, "line ends after 491 of 492 bitmap digits"},
        {"cut short", one + "7 abc", 2, 6, "file ends after 3 of 492 bitmap digits"},
    };
    for (const auto &c : cases) {
        Refusal refusal{};
        // ASSERT, since the refusal's fields mean nothing for a text that was accepted.
        ASSERT_EQ(checkRecords(c.text.data(), static_cast<int>(c.text.size()), &refusal), -1) << c.name;
        EXPECT_EQ(refusal.line, c.line) << c.name;
        EXPECT_EQ(refusal.column, c.column) << c.name;
        EXPECT_EQ(refusal.what, c.what) << c.name;
    }
}

// A record with one character past its digits is refused alike whether or not a line feed
// ends it: the last record of a file may lack its line feed, and must not lose that character.
TEST(CheckRecords, RefusesACharacterPastTheDigitsWithOrWithoutTheLineFeed) {
    const std::string one = "1 " + digits492 + "\n";
    // A further hexadecimal digit makes the bitmap too long, while any other character stands
    // where the line should end. The NUL is built by count, because a string made from the literal
    // would be empty.
    const struct {
        const char *name;
        std::string past;  // what follows the 492 digits
        std::string what;
    } cases[] = {
        {"493 digits", "0", "bitmap is longer than 492 digits"},
        {"494 digits", "ab", "bitmap is longer than 492 digits"},
        {"trailing space", " ", "' ' where the line should end"},
        {"junk after digits", "X", "'X' where the line should end"},
        {"trailing CR", "\r", "byte 0x0d where the line should end"},
        {"CR then junk", "\rx", "byte 0x0d where the line should end"},
        {"trailing NUL", std::string(1, '\0'), "byte 0x00 where the line should end"},
        {"byte 0xff", "\xff", "byte 0xff where the line should end"},
    };
    for (const auto &c : cases) {
        for (const char *ending : {"\n", ""}) {
            for (const std::string &before : {std::string(), one}) {
                // The text goes to checkRecords directly. Through readText the trailing CR would
                // vanish together with the line feed, and the case would test nothing.
                const std::string text = before + "2 " + digits492 + c.past + ending;
                const std::string name = std::string(c.name) +
                                         (*ending != '\0' ? ", line feed" : ", no line feed") +
                                         (before.empty() ? ", first record" : ", second record");
                Refusal refusal{};
                ASSERT_EQ(checkRecords(text.data(), static_cast<int>(text.size()), &refusal), -1) << name;
                EXPECT_EQ(refusal.line, before.empty() ? 1 : 2) << name;
                // One number digit, the space and 492 digits take 494 columns, so the fault is at
                // 495 however many characters follow.
                EXPECT_EQ(refusal.column, 495) << name;
                EXPECT_EQ(refusal.what, c.what) << name;
            }
        }
    }
}

TEST(CheckRecordNumber, TakesZeroToSevenDigitsAndRefusesAsARecordWould) {
    for (const char *number : {"", "0", "007", "1234567"}) {
        Refusal refusal{};
        EXPECT_TRUE(checkRecordNumber(number, &refusal)) << number;
    }
    // The eighth character decides between two messages: a digit there makes the number too long,
    // anything else is refused as no digit. Nine digits are still reported at column 8, the first
    // one too many. Spaces are not trimmed, and the line is 1 throughout, as a number alone has no
    // lines.
    const Refused cases[] = {
        {"eight digits", "12345678", 1, 8, "record number is longer than 7 digits"},
        {"nine digits", "123456789", 1, 8, "record number is longer than 7 digits"},
        {"letter last", "1234567x", 1, 8, "'x' is not a decimal digit (0-9)"},
        {"letter", "1a", 1, 2, "'a' is not a decimal digit (0-9)"},
        {"space first", " 1", 1, 1, "' ' is not a decimal digit (0-9)"},
        {"space last", "1 ", 1, 2, "' ' is not a decimal digit (0-9)"},
        {"space inside", "1 2", 1, 2, "' ' is not a decimal digit (0-9)"},
        {"byte 0xef", "\xef\xbc\x91", 1, 1, "byte 0xef is not a decimal digit (0-9)"},
    };
    for (const auto &c : cases) {
        Refusal refusal{};
        ASSERT_FALSE(checkRecordNumber(c.text.c_str(), &refusal)) << c.name;
        EXPECT_EQ(refusal.line, c.line) << c.name;
        EXPECT_EQ(refusal.column, c.column) << c.name;
        EXPECT_EQ(refusal.what, c.what) << c.name;
    }
}

// fullText is a text of records that fills a data file exactly: 33 records with 82 number
// digits in all.
std::string fullText() {
    std::string text;
    // A record without number digits takes 494 characters, so 33 of them take 16302 and leave 82
    // for the numbers. The first 11 records take 7 digits each, the twelfth takes the last 5, and
    // the other 21 have an empty number.
    for (int at = 0, digitsLeft = strDataSize - 33 * recordChars(0); at < 33; at++) {
        const int length = std::min(digitsLeft, numberMaxChars);
        // Each number repeats one digit, taken from the record's index modulo 10, and the bitmap
        // starts its count at that index.
        text += record(std::string(length, static_cast<char>('0' + at % 10)), countingBytes(at));
        digitsLeft -= length;
    }
    return text;
}

// A raw text and what loading it must give. line, column and what apply only to the two statuses
// that carry a refusal; the other cases fill them with zeros and an empty string.
struct Load {
    const char *name;
    std::string raw;
    LoadStatus status;
    int length;
    int records;
    int line;
    int column;
    std::string what;
};

void expectLoad(const DataLoad &load, const Load &c) {
    EXPECT_EQ(load.status, c.status) << c.name;
    EXPECT_EQ(load.length, c.length) << c.name;
    EXPECT_EQ(load.recordCount, c.records) << c.name;
    // A text that is too large has a reason but no position, so its line and column are expected
    // to be 0.
    if (c.status == tooLarge || c.status == notRecords) {
        EXPECT_EQ(load.refusal.line, c.line) << c.name;
        EXPECT_EQ(load.refusal.column, c.column) << c.name;
        EXPECT_EQ(load.refusal.what, c.what) << c.name;
    }
}

TEST(LoadDataText, GivesTheTextsLengthAndRecordsOrWhyItIsRefused) {
    const std::string one = record("1", countingBytes(1));
    const std::string full = fullText();
    // The case one character past full proves the limit only if this text fills the buffer
    // exactly.
    ASSERT_EQ(full.size(), static_cast<std::size_t>(strDataSize));
    // 32768 raw bytes that read as 16384 line feeds. The text fits, so it must be refused for its
    // blank first line and not for its size.
    std::string crlfLines;
    for (int i = 0; i < strDataSize; i++) {
        crlfLines += "\r\n";
    }
    // When records are refused, length is still that of the whole text, but the record count is 0
    // even if whole records came before the fault. The CR LF case gives 495 + 496 - 1 = 990
    // characters: neither CR is counted, and the missing last line feed is taken off.
    const Load cases[] = {
        {"empty", "", loaded, 0, 0, 0, 0, ""},
        {"one record", one, loaded, recordChars(1), 1, 0, 0, ""},
        {"CR LF, the last line feed missing", "1 " + digits492 + "\r\n22 " + digits492, loaded,
         recordChars(1) + recordChars(2) - 1, 2, 0, 0, ""},
        {"Ctrl-Z ends it", one + one + "\x1a" + "junk", loaded, 2 * recordChars(1), 2, 0, 0, ""},
        {"full", full, loaded, strDataSize, 33, 0, 0, ""},
        {"one character past full", full + "1", tooLarge, 0, 0, 0, 0, "longer than 16384 characters"},
        {"full once read, twice as long raw", crlfLines, notRecords, strDataSize, 0, 1, 1, "blank line"},
        {"a fault after records", one + one + "1x " + digits492 + "\n", notRecords,
         2 * recordChars(1) + recordChars(2), 0, 3, 2, "'x' is not a decimal digit (0-9)"},
    };
    for (const auto &c : cases) {
        static char strData[strDataSize];
        const DataLoad load = loadDataText(c.raw.data(), static_cast<int>(c.raw.size()), strData);
        expectLoad(load, c);
        // Only a load that succeeded promises the text, and only up to length: the buffer is not
        // cleared between cases.
        if (load.status == loaded) {
            EXPECT_EQ(std::string(strData, load.length), textOf(c.raw)) << c.name;
        }
    }
}

TEST(LoadDataFileAt, TellsAMissingFileFromOneThatCannotBeRead) {
    const fs::path folder = fs::path(testing::TempDir()) / "qjbmp-load";
    // Clears what an earlier run may have left: a failed ASSERT returns from the test before the
    // removal at its end, and mkfifo fails on a name that exists.
    fs::remove_all(folder);
    fs::create_directories(folder / "folder.dat");
    // Opening a FIFO for reading normally blocks until a writer comes, so this case hangs if the
    // loader opens it the ordinary way.
    ASSERT_EQ(mkfifo((folder / "fifo.dat").c_str(), 0644), 0);  // written by no one
    const fs::path data = folder / "QJbmp.dat";
    FILE *file = std::fopen(data.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = record("1", countingBytes(1)) + record("2", countingBytes(2));
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);

    // A folder counts as no data file, with EISDIR as the reason, while a file that opens but
    // cannot be read is a failure of its own. The kind is compared only for notAFile; otherFile
    // merely fills the field elsewhere.
    const struct {
        std::string path;
        LoadStatus status;
        int error;
        int records;
        FileKind kind;  // notAFile only
    } cases[] = {
        {data.string(), loaded, 0, 2, otherFile},
        {(folder / "missing.dat").string(), noDataFile, ENOENT, 0, otherFile},
        {(folder / "folder.dat").string(), noDataFile, EISDIR, 0, otherFile},
        {"/proc/self/mem", readFailed, EIO, 0, otherFile},           // reading at offset 0 fails
        {(folder / "fifo.dat").string(), notAFile, 0, 0, pipeFile},  // not waited for
        {"/dev/null", notAFile, 0, 0, deviceFile},                   // not taken for an empty file
    };
    for (const auto &c : cases) {
        static char strData[strDataSize];
        alarm(10);  // a load that waits forever fails the tests rather than hanging them
        const DataLoad load = loadDataFileAt(c.path.c_str(), strData);
        alarm(0);
        EXPECT_EQ(load.status, c.status) << c.path;
        // error is 0 both for a successful load and for notAFile, where kind gives the reason
        // instead.
        EXPECT_EQ(load.error, c.error) << c.path;
        EXPECT_EQ(load.recordCount, c.records) << c.path;
        if (c.status == notAFile) {
            EXPECT_EQ(load.kind, c.kind) << c.path;
        }
    }
    fs::remove_all(folder);
}

// Walked is what walking the whole text with readRecord gave (walk), each cntStr given full of
// 'x' beforehand.
struct Walked {
    std::vector<std::string> cntStrs;  // all cntStrSize bytes of each
    std::vector<Bytes> bitmaps;
    std::vector<int> next;
};

// Goes through a text as a program would, each call starting where the one before said the next
// record begins. The text must have passed checkRecords, as readRecord has no way here to report a
// fault.
Walked walk(const std::string &text, int records) {
    Walked walked;
    // The count ends the loop, not the position: after a last record without its line feed, pos is
    // one past the text's length and so never equal to it.
    for (int at = 0, pos = 0; at < records; at++) {
        char cntStr[cntStrSize];
        // An x left over shows that the bytes behind the number were not filled with zeros, which
        // comparing up to the first zero would miss.
        std::memset(cntStr, 'x', sizeof cntStr);
        Bytes bytes(bitmapBytes);
        pos = readRecord(text.data(), static_cast<int>(text.size()), pos, cntStr, bytes.data());
        // The length is given, so the string keeps the zeros instead of ending at the first.
        walked.cntStrs.emplace_back(cntStr, sizeof cntStr);
        walked.bitmaps.push_back(bytes);
        walked.next.push_back(pos);
    }
    return walked;
}

TEST(ReadRecord, GivesEachNumberZeroFilledItsBytesAndWhereTheNextStarts) {
    const std::string z(1, '\0');
    // The positions add up from the record lengths: 494, then 494 + 501 = 995, then 995 + 495 =
    // 1490. The order of the numbers, none, seven digits and one, shows that a short number after
    // a long one is filled up again.
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> cntStrs;
        std::vector<int> next;
    } cases[] = {
        {"longest after shortest",
         record("", countingBytes(0)) + record("1234567", countingBytes(1)) + record("5", countingBytes(2)),
         {std::string(8, '\0'), "1234567" + z, "5" + std::string(7, '\0')},
         {recordChars(0), recordChars(0) + recordChars(7), recordChars(0) + recordChars(7) + recordChars(1)}},
        {"last line feed missing",
         record("42", countingBytes(0)) + "007 " + hexDigits(countingBytes(1)),
         {"42" + std::string(6, '\0'), "007" + std::string(5, '\0')},
         {recordChars(2), recordChars(2) + recordChars(3)}},  // one past the text, as recordAt's next
    };
    for (const auto &c : cases) {
        Refusal refusal{};
        const int records = static_cast<int>(c.cntStrs.size());
        ASSERT_EQ(checkRecords(c.text.data(), static_cast<int>(c.text.size()), &refusal), records) << c.name;
        const Walked walked = walk(c.text, records);
        EXPECT_EQ(walked.cntStrs, c.cntStrs) << c.name;
        EXPECT_EQ(walked.next, c.next) << c.name;
        for (int at = 0; at < records; at++) {
            // Each bitmap starts its count at the record's index, so bytes taken from a
            // neighbouring record differ from the first one on.
            EXPECT_EQ(walked.bitmaps[at], countingBytes(at)) << c.name << " record " << at;
        }
    }
}

// complained gives what complainLoad writes on standard error, and the status it gives.
std::pair<std::string, int> complained(const char *name, const DataLoad &load) {
    FILE *caught = std::tmpfile();
    (void)std::fflush(stderr);
    // The order matters: stderr is flushed before the switch, so that earlier output does not land
    // in the caught file, and again before the switch back, so that the message does. The saved
    // copy is what lets later tests reach the real standard error.
    const int saved = dup(2);
    (void)dup2(fileno(caught), 2);
    const int status = complainLoad(name, load);
    (void)std::fflush(stderr);
    (void)dup2(saved, 2);
    (void)close(saved);
    // Descriptors copied with dup2 share one file position, which the message has moved to the end
    // of the file.
    std::rewind(caught);
    std::string text;
    // c is an int so that the byte 0xff stays distinct from EOF.
    for (int c = std::fgetc(caught); c != EOF; c = std::fgetc(caught)) {
        text += static_cast<char>(c);
    }
    (void)std::fclose(caught);
    return {text, status};
}

TEST(ComplainLoad, TellsEachFailureInOneLineWithItsStatus) {
    // Both loadDataText calls in the table use this buffer, the second overwriting the first one's
    // text. That does no harm, as complainLoad is given only a name and the load.
    static char strData[strDataSize];
    // The extra line feed makes a blank second line, hence the 2:1 in the expected message.
    const std::string blank = record("1", countingBytes(1)) + "\n";
    // Here the extra line feed is character 16385, so the text is refused for its size before its
    // records matter, and the message names no line or column.
    const std::string full = fullText() + "\n";
    // Built by hand, so no such file is needed: all fields start at zero, and only those that go
    // with the status are set.
    DataLoad missing{};
    missing.status = noDataFile;
    missing.error = ENOENT;
    DataLoad failed{};
    failed.status = readFailed;
    failed.error = EIO;
    DataLoad fifo{};
    fifo.status = notAFile;
    fifo.kind = pipeFile;
    DataLoad device{};
    device.status = notAFile;
    device.kind = deviceFile;
    // Only a file that could not be opened gives exitUnreadable; one that was found but failed in
    // reading, is of the wrong kind or holds the wrong content gives exitRefused.
    const struct {
        const char *name;
        DataLoad load;
        std::string line;
        int status;
    } cases[] = {
        {"missing", missing, "qjbmp-test: a.dat: No such file or directory\n", exitUnreadable},
        {"read error", failed, "qjbmp-test: a.dat: Input/output error\n", exitRefused},
        {"a FIFO", fifo, "qjbmp-test: a.dat: not a regular file (a named pipe)\n", exitRefused},
        {"a device", device, "qjbmp-test: a.dat: not a regular file (a device)\n", exitRefused},
        {"too large", loadDataText(full.data(), static_cast<int>(full.size()), strData),
         "qjbmp-test: a.dat: longer than 16384 characters\n", exitRefused},
        {"not records", loadDataText(blank.data(), static_cast<int>(blank.size()), strData),
         "qjbmp-test: a.dat:2:1: blank line\n", exitRefused},
    };
    for (const auto &c : cases) {
        errno = 0;  // the reason is the load's own, not errno's at the time
        // Compares everything caught with the one expected line, so a second line or a missing
        // line feed fails too.
        EXPECT_EQ(complained("a.dat", c.load), std::make_pair(c.line, c.status)) << c.name;
    }
}

}  // namespace
