#include "record.h"

#include <gtest/gtest.h>

#include <string>

#include "datafile.h"
#include "records.h"

namespace {

TEST(DecodeBitmap, GivesEveryByteValue) {
    // 0..245, then 246..255 and on round to 235: every byte value, 0x00 0x0a 0x0d 0x1a 0xff among them.
    for (const int first : {0, 246}) {
        const Bytes expected = countingBytes(first);
        const std::string digits = hexDigits(expected);
        Bytes decoded(bitmapBytes);
        decodeBitmap(digits.data(), decoded.data());
        EXPECT_EQ(decoded, expected) << "from " << first;
    }
}

TEST(DecodeBitmap, HighDigitFirst) {
    std::string digits(bitmapDigits, '0');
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
    copyNumber(text.data(), space + 1, cntStr);
    buildPath(cntStr, fileStr);
    EXPECT_EQ(std::string(fileStr), "./qjimg/qjbmp5.bmp");
}

}  // namespace
