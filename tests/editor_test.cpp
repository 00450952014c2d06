#include "editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bmp.h"
#include "bmps.h"
#include "datafile.h"
#include "indexed.h"

namespace {

// The pixel x, y's index in the data file's bitmap, addressed as the format stores it, apart
// from the code under test: the 118 bytes of headers and palette, then rows of 8 bytes,
// bottom row first, the left pixel in the high nibble.
int storedIndex(const unsigned char *bitmap, int x, int y) {
    const unsigned char byte = bitmap[118 + (15 - y) * 8 + x / 2];
    return x % 2 == 0 ? byte >> 4 : byte & 15;
}

// A bitmap as the packer writes it, of the 16 standard colours, its pixels in diagonal
// stripes of entries 0 to 4 but for a frame of entry 9 from x, y 2 to 9 around entry 4.
struct Framed {
    unsigned char bytes[bitmapBytes];
    Indexed indexed{};

    Framed() {
        std::copy(std::begin(windowsColours), std::end(windowsColours), indexed.palette);
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                const bool square = x >= 2 && x <= 9 && y >= 2 && y <= 9;
                const bool inside = x > 2 && x < 9 && y > 2 && y < 9;
                indexed.index[y * 16 + x] = static_cast<unsigned char>(inside ? 4 : square ? 9 : (x + y) % 4);
            }
        }
        writeIndexed(indexed, bytes);
    }
};

TEST(Editor, PaintWritesThePixelsNibbleAndNothingElse) {
    Framed framed;
    unsigned char before[bitmapBytes];
    std::memcpy(before, framed.bytes, bitmapBytes);
    BitmapEditor editor(framed.bytes);
    ASSERT_TRUE(editor.editable());
    EXPECT_EQ(editor.entries(), 16);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            ASSERT_EQ(editor.index(x, y), storedIndex(before, x, y)) << x << ", " << y;
        }
    }
    const struct {
        int x;
        int y;
        int entry;
    } strokes[] = {{0, 0, 15}, {1, 0, 14}, {15, 15, 13}, {14, 15, 12}, {6, 11, 7}};  // two pairs share a byte
    for (const auto &stroke : strokes) {
        ASSERT_TRUE(editor.paint(stroke.x, stroke.y, stroke.entry));
        framed.indexed.index[stroke.y * 16 + stroke.x] = static_cast<unsigned char>(stroke.entry);
        EXPECT_EQ(storedIndex(framed.bytes, stroke.x, stroke.y), stroke.entry)
            << stroke.x << ", " << stroke.y;
    }
    unsigned char expected[bitmapBytes];
    writeIndexed(framed.indexed, expected);
    EXPECT_EQ(std::memcmp(framed.bytes, expected, bitmapBytes), 0);
}

TEST(Editor, FillStopsAtTheFrameAndRoundTripsThroughTheLayout) {
    Framed framed;
    BitmapEditor editor(framed.bytes);
    ASSERT_TRUE(editor.fill(5, 6, 11));
    Indexed read{};
    ASSERT_TRUE(readIndexed(framed.bytes, &read));
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const bool inside = x > 2 && x < 9 && y > 2 && y < 9;
            const int expected = inside ? 11 : framed.indexed.index[y * 16 + x];
            EXPECT_EQ(read.index[y * 16 + x], expected) << x << ", " << y;
            EXPECT_EQ(storedIndex(framed.bytes, x, y), expected) << x << ", " << y;
        }
    }
    // The stripes outside: entry 0 from the top left corner reaches only its own diagonal's
    // pixels that touch it side by side, that is itself.
    ASSERT_TRUE(BitmapEditor(framed.bytes).fill(0, 0, 8));
    EXPECT_EQ(storedIndex(framed.bytes, 0, 0), 8);
    EXPECT_EQ(storedIndex(framed.bytes, 1, 1), 2);  // (1 + 1) % 4, not joined side by side
}

TEST(Editor, TheColourGoesWhereThePaletteIs) {
    Framed framed;
    ASSERT_TRUE(BitmapEditor(framed.bytes).setColour(9, {0x12, 0x34, 0x56}));
    const unsigned char *quad = framed.bytes + 54 + 9 * 4;  // blue, green, red, reserved
    EXPECT_EQ(quad[0], 0x56);
    EXPECT_EQ(quad[1], 0x34);
    EXPECT_EQ(quad[2], 0x12);
    EXPECT_EQ(quad[3], 0);
    Rgb colour{};
    ASSERT_TRUE(BitmapEditor(framed.bytes).colour(9, &colour));
    EXPECT_EQ(colour, (Rgb{0x12, 0x34, 0x56}));
}

// Where one painted pixel goes in each turn: the web page's numbers, in order.
TEST(Editor, EachTurnMovesAPixelWhereItShould) {
    const struct {
        Turn how;
        int fromX, fromY, toX, toY;
    } cases[] = {
        {Turn::flipLeftRight, 2, 3, 13, 3},   {Turn::flipTopBottom, 2, 3, 2, 12},
        {Turn::rotateClockwise, 2, 3, 12, 2}, {Turn::shiftLeft, 0, 3, 15, 3},
        {Turn::shiftRight, 15, 3, 0, 3},      {Turn::shiftUp, 2, 0, 2, 15},
        {Turn::shiftDown, 2, 15, 2, 0},
    };
    for (const auto &c : cases) {
        unsigned char bytes[bitmapBytes];
        writeNewIcon(bytes);
        BitmapEditor editor(bytes);
        const int white = editor.index(0, 0);
        ASSERT_TRUE(editor.paint(c.fromX, c.fromY, 1));
        ASSERT_TRUE(editor.transform(c.how));
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                const bool painted = x == c.toX && y == c.toY;
                EXPECT_EQ(storedIndex(bytes, x, y), painted ? 1 : white)
                    << static_cast<int>(c.how) << ": " << x << ", " << y;
            }
        }
    }
}

TEST(Editor, TheNewIconIsWhiteInTheStandardPalette) {
    unsigned char bytes[bitmapBytes];
    writeNewIcon(bytes);
    Indexed read{};
    ASSERT_TRUE(readIndexed(bytes, &read));
    for (int k = 0; k < pictureMaxColours; k++) {
        EXPECT_EQ(read.palette[k], windowsColours[k]) << k;
    }
    for (int i = 0; i < pictureSide * pictureSide; i++) {
        ASSERT_EQ(read.palette[read.index[i]], (Rgb{255, 255, 255})) << i;
    }
}

// A record of another program's, of a palette of 5 entries and filler after the pixels: an
// OS/2 header (3-byte palette entries), or a Windows one with its rows top-down. Its indexes,
// top row first, go into indexes.
std::string otherRecord(bool os2, std::vector<std::uint32_t> *indexes) {
    BmpFields fields;
    fields.headerBytes = os2 ? 12 : 40;
    fields.bits = 4;
    fields.topDown = !os2;
    fields.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    indexes->clear();
    for (int i = 0; i < 256; i++) {
        indexes->push_back(static_cast<std::uint32_t>(i * 7 % 5));
    }
    fields.pixels = rowsOf(*indexes, 16, 16, 4, fields.topDown);
    std::string file = bmpFile(fields);
    file.resize(bitmapBytes, 'q');
    return file;
}

TEST(Editor, AnotherProgramsRecordIsEditedInPlace) {
    for (const bool os2 : {true, false}) {
        std::vector<std::uint32_t> indexes;
        const std::string file = otherRecord(os2, &indexes);
        std::vector<unsigned char> bytes(file.begin(), file.end());
        BitmapEditor editor(bytes.data());
        ASSERT_TRUE(editor.editable()) << os2;
        EXPECT_EQ(editor.entries(), 5) << os2;
        EXPECT_EQ(editor.index(3, 1), static_cast<int>(indexes[16 + 3])) << os2;
        EXPECT_FALSE(editor.paint(3, 1, 5)) << os2;  // past the palette
        ASSERT_TRUE(editor.paint(3, 1, 4)) << os2;
        ASSERT_TRUE(editor.setColour(2, {200, 100, 50})) << os2;
        std::vector<unsigned char> expected(file.begin(), file.end());
        const int entryBytes = os2 ? 3 : 4;
        const int paletteAt = 14 + (os2 ? 12 : 40);
        const int pixelsAt = paletteAt + 5 * entryBytes;
        // The row 1 from the top is the file's second top-down, else its 15th; the pixel 3 is
        // its second byte's low nibble.
        unsigned char &pixel = expected[pixelsAt + (os2 ? 14 : 1) * 8 + 1];
        pixel = static_cast<unsigned char>((pixel & 0xf0) | 4);
        expected[paletteAt + 2 * entryBytes] = 50;
        expected[paletteAt + 2 * entryBytes + 1] = 100;
        expected[paletteAt + 2 * entryBytes + 2] = 200;
        EXPECT_EQ(bytes, expected) << os2;
    }
}

TEST(Editor, AnyOtherRecordIsNotEditedAtAll) {
    std::vector<std::uint32_t> indexes;
    std::string pastPalette = otherRecord(true, &indexes);
    pastPalette[14 + 12 + 5 * 3 + 8 * 4] = static_cast<char>(0x75);  // index 7 of 5
    BmpFields eight;
    eight.bits = 8;
    eight.palette = {{0, 0, 0}};
    eight.pixels = std::string(32, '\0');
    eight.height = 2;
    BmpFields rle4;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette = {{0, 0, 0}, {255, 255, 255}};
    rle4.pixels = std::string("\x10\x01\x00\x00", 4) + std::string("\x00\x01", 2);
    const struct {
        const char *what;
        std::string file;
        bool bmp;  // whether the BMP reader reads its headers
    } cases[] = {
        {"an index past the palette", pastPalette, true},
        {"2 bits",
         [] {
             BmpFields fields;
             fields.bits = 2;
             fields.palette = {{0, 0, 0}};
             fields.pixels = std::string(16 * 4, '\0');
             return bmpFile(fields);
         }(),
         true},
        {"16x2", bmpFile(eight), true},
        {"run-length", bmpFile(rle4), true},
        {"no BMP", std::string(bitmapBytes, 'q'), false},
    };
    for (const auto &c : cases) {
        std::string file = c.file;
        file.resize(bitmapBytes, 'q');
        std::vector<unsigned char> bytes(file.begin(), file.end());
        BmpHeader header{};
        std::string why;
        EXPECT_EQ(readBmpHeader(bytes.data(), bitmapBytes, &header, &why), c.bmp) << c.what << ": " << why;
        BitmapEditor editor(bytes.data());
        EXPECT_FALSE(editor.editable()) << c.what;
        EXPECT_EQ(editor.entries(), 0) << c.what;
        EXPECT_EQ(editor.index(0, 0), -1) << c.what;
        EXPECT_FALSE(editor.paint(0, 0, 0)) << c.what;
        EXPECT_FALSE(editor.fill(0, 0, 0)) << c.what;
        EXPECT_FALSE(editor.setColour(0, {1, 2, 3})) << c.what;
        EXPECT_FALSE(editor.replaceColour(0, 0)) << c.what;
        EXPECT_FALSE(editor.transform(Turn::rotateClockwise)) << c.what;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file) << c.what;
    }
    EXPECT_FALSE(BitmapEditor(nullptr).editable());
}

}  // namespace
