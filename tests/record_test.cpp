/*
 * Checks the conversions between a record line (a number, a space, hex digits, a line end), the
 * bitmap bytes and the bitmap's file name. Inputs come from the helpers in records.h, so expected
 * text is built apart from the code under test. Digits are decoded into bytes, and numbers are
 * copied out of a record and turned into paths. The later tests run both directions: an encoded
 * line is read, checked and decoded again, and a built path is parsed back to its number.
 */
#include "record.h"

#include <gtest/gtest.h>

#include <string>

#include "bitmapname.h"
#include "datafile.h"
#include "records.h"

namespace {

TEST(DecodeBitmap, GivesEveryByteValue) {
    // 0..245, then 246..255 and on round to 235: every byte value, 0x00 0x0a 0x0d 0x1a 0xff among them.
    for (const int first : {0, 246}) {
        const Bytes expected = countingBytes(first);
        const std::string digits = hexDigits(expected);
        // Sized beforehand because decodeBitmap gets only a raw pointer and cannot grow the
        // vector.
        Bytes decoded(bitmapBytes);
        decodeBitmap(digits.data(), decoded.data());
        EXPECT_EQ(decoded, expected) << "from " << first;
    }
}

TEST(DecodeBitmap, HighDigitFirst) {
    std::string digits(bitmapDigits, '0');
    // The pairs 0a and a0 tell the digit order: taken low digit first, they would come out as 0xa0
    // and 0x0a.
    digits.replace(0, 6, "ff0aa0");
    Bytes decoded(bitmapBytes);
    decodeBitmap(digits.data(), decoded.data());
    EXPECT_EQ(decoded[0], 0xff);
    EXPECT_EQ(decoded[1], 0x0a);
    EXPECT_EQ(decoded[2], 0xa0);
    EXPECT_EQ(decoded[3], 0x00);
}

TEST(BitmapPath, UsesTheNumberAsItStands) {
    const struct {
        std::string record;
        std::string path;
    } cases[] = {
        {"1 ", "./qjimg/qjbmp1.bmp"},
        {"007 ", "./qjimg/qjbmp007.bmp"},
        {" ", "./qjimg/qjbmp.bmp"},
        {"1234567 ", "./qjimg/qjbmp1234567.bmp"},
    };
    for (const auto &c : cases) {
        char cntStr[cntStrSize];
        char fileStr[fileStrSize];
        // The result is the index of the space after the number: 3 for "007 ", and 0 for an empty
        // number.
        const int space = copyNumber(c.record.data(), 0, cntStr);
        EXPECT_EQ(space, static_cast<int>(c.record.size()) - 1) << c.record;
        buildPath(cntStr, fileStr);
        EXPECT_EQ(std::string(fileStr), c.path);
    }
}

TEST(BitmapPath, ShorterNumberKeepsNothingOfTheLongerOne) {
    const std::string text = "123 5 ";
    char cntStr[cntStrSize];
    char fileStr[fileStrSize];
    const int space = copyNumber(text.data(), 0, cntStr);
    buildPath(cntStr, fileStr);
    // Starts at index 4, just past the first space, and reuses both buffers, so leftovers of "123"
    // would show in the path.
    copyNumber(text.data(), space + 1, cntStr);
    buildPath(cntStr, fileStr);
    EXPECT_EQ(std::string(fileStr), "./qjimg/qjbmp5.bmp");
}

}  // namespace

TEST(EncodeRecord, IsTheInverseOfCheckingAndDecoding) {
    for (const bool crlf : {false, true}) {
        for (const char *number : {"", "7", "0012345"}) {
            const Bytes bytes = countingBytes(250);
            char line[recordLineMax];
            const int length = encodeRecord(number, bytes.data(), crlf, line);
            const std::string expected = record(number, bytes);
            EXPECT_EQ(std::string(line, length),
                      crlf ? expected.substr(0, expected.size() - 1) + "\r\n" : expected);

            char strData[strDataSize];
            // The same length is expected for both line ends, so a carriage return must not count
            // in the text.
            const int textLength = readText(line, length, strData);
            EXPECT_EQ(textLength, recordChars(static_cast<int>(std::string(number).size())));
            Refusal refusal{};
            EXPECT_EQ(checkRecords(strData, textLength, &refusal), 1) << refusal.what;
            Bytes decoded(bitmapBytes);
            // Counts back from the end over the line feed and the digits. For number "7" that is
            // 495 - 1 - 492 = 2, just after the space.
            decodeBitmap(strData + textLength - 1 - bitmapDigits, decoded.data());
            EXPECT_EQ(decoded, bytes);
        }
    }
}

TEST(ParseBitmapName, KnowsTheNamesTheUnpackerWrites) {
    const struct {
        const char *name;
        bool caseless;
        BitmapName kind;
        const char *number;
    } cases[] = {
        {"qjbmp1.bmp", false, bitmapName, "1"},
        {"qjbmp.bmp", false, bitmapName, ""},
        {"qjbmp0012345.bmp", false, bitmapName, "0012345"},
        {"qjbmp12345678.bmp", false, lookalikeName, nullptr},
        {"qjbmpx.bmp", false, lookalikeName, nullptr},
        {"qjbmp 1.bmp", false, lookalikeName, nullptr},
        {"qjbmp-1.bmp", false, lookalikeName, nullptr},
        {"QJBMP1.BMP", false, otherName, nullptr},
        {"QJBMP1.BMP", true, bitmapName, "1"},
        {"QjBmP.bMp", true, bitmapName, ""},
        {".qjbmp-4711-1.tmp", false, otherName, nullptr},
        {"qjbmp1.bmpx", false, otherName, nullptr},
        {"xqjbmp1.bmp", false, otherName, nullptr},
        {"qjbmp.bm", false, otherName, nullptr},
        {"qjbmpbmp", false, otherName, nullptr},
        {"", false, otherName, nullptr},
    };
    for (const auto &c : cases) {
        // Filled beforehand so that an empty number passes only if the parser really writes an
        // empty string.
        char cntStr[cntStrSize] = "unset";
        EXPECT_EQ(parseBitmapName(c.name, c.caseless, cntStr), c.kind) << c.name;
        if (c.number != nullptr) {
            EXPECT_EQ(std::string(cntStr), c.number) << c.name;
        }
    }
}

TEST(BitmapPath, ParsesBackToItsNumber) {
    for (const char *number : {"", "5", "007", "1234567"}) {
        char fileStr[fileStrSize];
        buildPath(number, fileStr);
        const std::string path = fileStr;
        // Must hold before going on, as the substr below cuts the folder off by length alone.
        ASSERT_EQ(path.rfind(std::string(bitmapFolderStr) + pathSeparator, 0), 0u) << path;
        char cntStr[cntStrSize];
        // The sizeof counts the terminating null, which stands in for the separator: 7 characters
        // of "./qjimg" plus 1 gives 8, where the file name starts.
        EXPECT_EQ(parseBitmapName(path.substr(sizeof bitmapFolderStr).c_str(), false, cntStr), bitmapName);
        EXPECT_EQ(std::string(cntStr), number);
    }
}
