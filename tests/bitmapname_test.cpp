/*
 * Checks both directions between a record number and a bitmap's file name: buildPath and buildName
 * put the number, taken as text, into a name, and parseBitmapName gets it back out. Some tests
 * compare with names written out in full, others feed a built name to the parser and expect the
 * same digits again. The numbers run from no digits to seven, with leading zeros, which must
 * survive the way there and back. fileNameStart, which finds the last part of a path, is tested on
 * its own.
 */
#include "bitmapname.h"

#include <gtest/gtest.h>

#include <string>

#include "datafile.h"

namespace {

TEST(BitmapPath, UsesTheNumberAsItStands) {
    const struct {
        std::string number;
        std::string path;
    } cases[] = {
        {"1", "./qjimg/qjbmp1.bmp"},
        {"007", "./qjimg/qjbmp007.bmp"},
        {"", "./qjimg/qjbmp.bmp"},
        {"1234567", "./qjimg/qjbmp1234567.bmp"},
    };
    for (const auto &c : cases) {
        char fileStr[fileStrSize];
        buildPath(c.number.c_str(), fileStr);
        EXPECT_EQ(std::string(fileStr), c.path);
    }
}

TEST(BitmapPath, ShorterNumberKeepsNothingOfTheLongerOne) {
    char fileStr[fileStrSize];
    buildPath("123", fileStr);
    // The first path is two characters longer, so without a terminating zero of its own the second
    // would read ./qjimg/qjbmp5.bmpmp.
    buildPath("5", fileStr);
    EXPECT_EQ(std::string(fileStr), "./qjimg/qjbmp5.bmp");
}

TEST(BitmapName, IsThePathsFileNameAndParsesBack) {
    for (const char *number : {"1", "007", "", "1234567"}) {
        char fileStr[fileStrSize];
        char name[fileStrSize];
        buildPath(number, fileStr);
        buildName(number, name);
        EXPECT_EQ(std::string(name), std::string("qjbmp") + number + ".bmp");
        EXPECT_EQ(std::string(fileStr), std::string("./qjimg/") + name);
        // Filled beforehand, so that with the empty number the parser must write the terminating
        // zero itself to pass.
        char cntStr[cntStrSize] = "unset";
        EXPECT_EQ(parseBitmapName(name, false, cntStr), bitmapName) << name;
        EXPECT_STREQ(cntStr, number);
    }
}

TEST(ParseBitmapName, KnowsTheNamesTheUnpackerWrites) {
    // A name with the right start and ending but no valid number between them is a lookalike, as
    // with eight digits, one too many. Without that start or ending it is another name, and case
    // counts unless caseless is set.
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
        char cntStr[cntStrSize] = "unset";
        EXPECT_EQ(parseBitmapName(c.name, c.caseless, cntStr), c.kind) << c.name;
        // A null number marks a name that yields none; the test then asks nothing of cntStr.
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
        ASSERT_EQ(path.rfind(std::string(bitmapFolderStr) + pathSeparator, 0), 0u) << path;
        char cntStr[cntStrSize];
        // sizeof counts the folder string's terminating zero, which stands in for the separator: 7
        // characters of ./qjimg and 1 more, so the rest starts at qjbmp.
        EXPECT_EQ(parseBitmapName(path.substr(sizeof bitmapFolderStr).c_str(), false, cntStr), bitmapName);
        EXPECT_EQ(std::string(cntStr), number);
    }
}

}  // namespace

// On Linux only '/' separates folders: a backslash or a colon is part of a name (the Windows
// rule, '\' and a drive's ':' too, is tested end to end under wine).
TEST(FileNameStart, IsPastTheLastSeparator) {
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"qjbmp1.bmp", "qjbmp1.bmp"},
        {"a/b/qjbmp1.bmp", "qjbmp1.bmp"},
        {"/qjbmp1.bmp", "qjbmp1.bmp"},
        {"folder/", ""},
        {"", ""},
        {"a\\qjbmp1.bmp", "a\\qjbmp1.bmp"},
        {"C:qjbmp1.bmp", "C:qjbmp1.bmp"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(fileNameStart(c.path), c.name) << c.path;
    }
}
