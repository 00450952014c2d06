// The BMP reader: files of every header, depth, mask and run-length escape made here field by
// field, each decoded and compared pixel for pixel with what it holds; and every refusal,
// with the reason it gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "bmps.h"

namespace {

struct Rgba {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;
};

// Flattens the pixels to four bytes each, red first. Nothing checks their number, so a caller must
// give width * height of them, top row first.
Image imageOf(int width, int height, const std::vector<Rgba> &pixels) {
    Image image{width, height, {}};
    for (const Rgba &p : pixels) {
        image.rgba.insert(image.rgba.end(), {p.red, p.green, p.blue, p.alpha});
    }
    return image;
}

// Compares in steps, each relying on the one before: no refusal, then equal sizes, then the
// pixels, since at() must not be asked for a pixel that the decoded picture lacks. A failed ASSERT
// leaves just this function, so the caller's loop goes on to its next case.
void expectPixels(const std::string &file, const Image &expected, const std::string &name) {
    std::string why;
    const Image got = bmpDecoded(file, &why);
    ASSERT_EQ(why, "") << name;
    ASSERT_EQ(got.width, expected.width) << name;
    ASSERT_EQ(got.height, expected.height) << name;
    for (int y = 0; y < expected.height; y++) {
        for (int x = 0; x < expected.width; x++) {
            const unsigned char *g = got.at(x, y);
            const unsigned char *e = expected.at(x, y);
            ASSERT_TRUE(std::equal(g, g + 4, e))
                << name << ": pixel " << x << "," << y << " is " << +g[0] << "," << +g[1] << "," << +g[2]
                << "," << +g[3] << ", not " << +e[0] << "," << +e[1] << "," << +e[2] << "," << +e[3];
        }
    }
}

// Each pixel of a width x height picture picks one of count values, in a pattern that uses
// every one and differs from row to row.
std::vector<int> pattern(int width, int height, int count) {
    std::vector<int> picks;
    for (int i = 0; i < width * height; i++) {
        // The division comes first, so the second term adds 3 for each row. Without it a picture
        // 16 wide with 16 values would repeat one row, as 16 * 7 is a multiple of 16; with it the
        // rows start at 0, 3, 6 and so on. count must not be 0.
        picks.push_back((i * 7 + i / width * 3) % count);
    }
    return picks;
}

std::vector<Rgb> paletteOf(int entries) {
    std::vector<Rgb> palette;
    for (int i = 0; i < entries; i++) {
        // Red and blue wrap into a byte: entry 7 is red 264 - 256 = 8, green 248, blue 77. Green
        // alone differs between any two of up to 256 entries, so a pixel read through the wrong
        // entry can't match by chance.
        palette.push_back({static_cast<unsigned char>(i * 37 + 5), static_cast<unsigned char>(255 - i),
                           static_cast<unsigned char>(i * 11 % 256)});
    }
    return palette;
}

// A palette BMP of the header, depth and palette length, and the picture it holds.
struct Case {
    std::string name;
    std::string file;
    Image expected;
};

// Builds the file and the expected picture from the same picks, which stay below entries and so
// inside the palette. shortPaletteSaid chooses whether the header states a short palette's length
// or leaves it to be worked out from where the pixels start.
Case paletteCase(const std::string &name, int headerBytes, int bits, int entries, int width, int height,
                 bool topDown = false, bool shortPaletteSaid = true) {
    const std::vector<Rgb> palette = paletteOf(entries);
    const std::vector<int> picks = pattern(width, height, entries);
    BmpFields fields;
    fields.headerBytes = headerBytes;
    fields.width = width;
    fields.height = height;
    fields.topDown = topDown;
    fields.bits = bits;
    fields.palette = palette;
    // With 4 bits, 3 entries give 3 here, or 0 when shortPaletteSaid is false; 16 entries equal 1
    // << 4 and give 0, the format's way to say a full palette. The 12 and 16-byte headers end
    // before this field, so there a short palette shows only in the pixels' offset.
    fields.coloursUsed = shortPaletteSaid && entries < (1 << bits) ? entries : 0;
    fields.pixels =
        rowsOf(std::vector<std::uint32_t>(picks.begin(), picks.end()), width, height, bits, topDown);
    std::vector<Rgba> pixels;
    for (const int i : picks) {
        pixels.push_back({palette[i].red, palette[i].green, palette[i].blue, 255});
    }
    return {name, bmpFile(fields), imageOf(width, height, pixels)};
}

// A BMP of 16 to 32 bits, each pixel one of the values stored, and what each value reads as.
struct Sample {
    // The pixel as one number, which rowsOf splits low byte first: 0x102030 at 24 bits becomes the
    // bytes 30, 20, 10, that is blue, green, red.
    std::uint32_t stored;
    Rgba reads;
};

// Takes the fields by copy and fills in just their pixel array; size, depth and row order must be
// set by then, since rowsOf lays out the samples from them.
Case maskCase(const std::string &name, BmpFields fields, const std::vector<Sample> &samples) {
    const std::vector<int> picks = pattern(fields.width, fields.height, static_cast<int>(samples.size()));
    std::vector<std::uint32_t> values;
    std::vector<Rgba> pixels;
    for (const int i : picks) {
        values.push_back(samples[i].stored);
        pixels.push_back(samples[i].reads);
    }
    fields.pixels = rowsOf(values, fields.width, fields.height, fields.bits, fields.topDown);
    return {name, bmpFile(fields), imageOf(fields.width, fields.height, pixels)};
}

constexpr std::uint32_t biBitfields = 3;
constexpr std::uint32_t biAlphaBitfields = 6;

// 24 and 32 bits as stored (blue, green, red, fourth byte), 8 bits a channel.
const std::vector<Sample> trueColours = {
    {0x00102030, {0x10, 0x20, 0x30, 255}}, {0x00ffffff, {255, 255, 255, 255}}, {0x00000000, {0, 0, 0, 255}},
    {0x00c0c0c0, {192, 192, 192, 255}},    {0x00800001, {128, 0, 1, 255}},
};

// 5-6-5: each channel widened by repeating its top bits (red 16 is 128 | 4, green 32 is 128 | 2).
const std::vector<Sample> rgb565 = {
    {16u << 11 | 32u << 5 | 24u, {132, 130, 198, 255}},
    {31u << 11 | 63u << 5 | 31u, {255, 255, 255, 255}},
    {0, {0, 0, 0, 255}},
    {3u << 11 | 11u << 5 | 7u, {24, 44, 57, 255}},
    {1u << 11 | 1u << 5 | 1u, {8, 4, 8, 255}},
};

// 5-5-5 with the top bit unused (set here: it changes nothing).
const std::vector<Sample> rgb555 = {
    {0x8000 | 16u << 10 | 16u << 5 | 16u, {132, 132, 132, 255}},
    {31u << 10 | 24u << 5, {255, 198, 0, 255}},
    {0, {0, 0, 0, 255}},
    {1u << 10 | 2u << 5 | 3u, {8, 16, 24, 255}},
};

// The odd widths exercise the padding of rows to 4 bytes: 13 pixels of 1 bit take 2 bytes and are
// stored in 4, 5 pixels of 24 bits take 15 and are stored in 16.
TEST(Bmp, EveryHeaderAndDepthReadsPixelForPixel) {
    // Two rules decide the values below. A channel wider than 8 bits keeps its top 8, 0x0ff of 10
    // bits reading as 0x3f, while a narrower one repeats its bits, the 2-bit alpha 1 reading as
    // 0x55. Alpha that is 0 in every pixel means an opaque picture; once one pixel has a non-zero
    // value, a 0 is real transparency, as in the 4-4-4-4 case.
    std::vector<Case> cases = {
        paletteCase("OS/2 1.x, 1 bit", 12, 1, 2, 16, 16),
        paletteCase("OS/2 1.x, 4 bits: entries 12 to 15 too", 12, 4, 16, 16, 16),
        paletteCase("OS/2 1.x, 8 bits", 12, 8, 256, 16, 16),
        paletteCase("OS/2 1.x, 4 bits, a palette of 5 told by the pixels' offset", 12, 4, 5, 16, 16),
        paletteCase("OS/2 2.x, 16 bytes, 4 bits", 16, 4, 16, 16, 16),
        paletteCase("OS/2 2.x, 64 bytes, 8 bits", 64, 8, 200, 16, 16),
        paletteCase("40 bytes, 1 bit, 13 wide", 40, 1, 2, 13, 5),
        paletteCase("40 bytes, 2 bits", 40, 2, 4, 16, 16),
        paletteCase("40 bytes, 4 bits, 7 wide", 40, 4, 16, 7, 3),
        paletteCase("40 bytes, 4 bits, a palette of 3 (colours used)", 40, 4, 3, 16, 16),
        paletteCase("40 bytes, 4 bits, a palette of 3 (the offset)", 40, 4, 3, 16, 16, false, false),
        paletteCase("40 bytes, 8 bits, top-down", 40, 8, 256, 16, 16, true),
        paletteCase("V4, 8 bits, a palette of 20", 108, 8, 20, 5, 9),
        paletteCase("V5, 4 bits", 124, 4, 16, 16, 16),
        maskCase("40 bytes, 24 bits, 5 wide", direct(40, 24, 0, {}, 5, 3), trueColours),
        maskCase("40 bytes, 24 bits, top-down", direct(40, 24, 0, {}, 16, 16, true), trueColours),
        maskCase("40 bytes, 32 bits, the fourth byte 0 throughout: opaque", direct(40, 32, 0, {}),
                 trueColours),
        maskCase("40 bytes, 32 bits, the fourth byte as alpha", direct(40, 32, 0, {}),
                 {{0xff102030, {0x10, 0x20, 0x30, 255}},
                  {0x80ffffff, {255, 255, 255, 128}},
                  {0x00000000, {0, 0, 0, 0}}}),
        maskCase("40 bytes, 16 bits, 5-5-5", direct(40, 16, 0, {}, 3, 7), rgb555),
        maskCase("OS/2 2.x, 24 bits", direct(64, 24, 0, {}), trueColours),
        maskCase("40 bytes, BI_BITFIELDS, 5-6-5", direct(40, 16, biBitfields, {0xf800, 0x07e0, 0x001f}),
                 rgb565),
        maskCase("40 bytes, BI_BITFIELDS, 5-5-5", direct(40, 16, biBitfields, {0x7c00, 0x03e0, 0x001f}),
                 rgb555),
        maskCase(
            "40 bytes, BI_ALPHABITFIELDS, 4-4-4-4",
            direct(40, 16, biAlphaBitfields, {0x0f00, 0x00f0, 0x000f, 0xf000}),
            {{0xf8c4, {0x88, 0xcc, 0x44, 255}}, {0x1fff, {255, 255, 255, 0x11}}, {0x0000, {0, 0, 0, 0}}}),
        maskCase("52 bytes, 5-6-5 in the header", direct(52, 16, biBitfields, {0xf800, 0x07e0, 0x001f}),
                 rgb565),
        maskCase("56 bytes, 32 bits, alpha 0 throughout: opaque",
                 direct(56, 32, biBitfields, {0xff0000, 0xff00, 0xff, 0xff000000}), trueColours),
        maskCase("V4, masks in another order, 32 bits",
                 direct(108, 32, biBitfields, {0x0000ff00, 0xff000000, 0x000000ff, 0x00ff0000}),
                 {{0x11223344, {0x33, 0x11, 0x44, 0x22}}, {0xaaff55cc, {0x55, 0xaa, 0xcc, 0xff}}}),
        maskCase("V5, 32 bits, alpha 0 throughout: opaque",
                 direct(124, 32, biBitfields, {0xff0000, 0xff00, 0xff, 0xff000000}), trueColours),
        maskCase("V5, 32 bits, 10-10-10 and 2 bits of alpha",
                 direct(124, 32, biBitfields, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}),
                 {{3u << 30 | 0x200u << 20 | 0x3ffu << 10 | 0x0ffu, {0x80, 0xff, 0x3f, 255}},
                  {1u << 30 | 0x001u << 20 | 0x004u << 10 | 0x100u, {0x00, 0x01, 0x40, 0x55}}}),
        maskCase("V5, 24 bits with masks", direct(124, 24, biBitfields, {0xff, 0xff00, 0xff0000, 0}),
                 {{0x102030, {0x30, 0x20, 0x10, 255}}, {0xff0000, {0, 0, 255, 255}}}),
        maskCase("V5, 16 bits, 1-bit channels", direct(124, 16, biBitfields, {0x4, 0x2, 0x1, 0}),
                 {{0x5, {255, 0, 255, 255}}, {0x2, {0, 255, 0, 255}}}),
    };
    for (const Case &c : cases) {
        expectPixels(c.file, c.expected, c.name);
    }
}

// Run-length data, byte by byte, of a 6x4 picture through a palette of 16: every escape.
TEST(Bmp, RunLengthDataWithEveryEscape) {
    const std::vector<Rgb> palette = paletteOf(16);
    const auto colour = [&](int index) -> Rgba {
        return index < 0 ? Rgba{0, 0, 0, 0}
                         : Rgba{palette[index].red, palette[index].green, palette[index].blue, 255};
    };
    const struct {
        const char *name;
        int bits;
        bool topDown;
        // The first case traced: 2, 5 is two pixels of colour 5; 0, 3 copies the three indexes
        // after it, and one more 0 pads them to an even length; 1, 0 is one pixel of colour 0; 0,
        // 0 ends the row and 0, 1 the picture. The rows run bottom-up, so that first row, 5 5 1 2
        // 3 0, comes last in indexes, and the top row, which the data never reaches, stays
        // skipped.
        std::vector<int> data;
        // In the second case 3, 7 leaves the position at x 3 of row 0; 0, 2, 2, 1 moves it 2 right
        // and 1 row on, so the next pixel, colour 4, lands at x 5 of row 1 and all between stays
        // transparent.
        std::vector<int> indexes;  // top row first; -1 for a pixel skipped, transparent
    } cases[] = {
        {"RLE8: a run, an escape of 3 pixels padded, the end of each row, the end of the picture",
         8,
         false,
         {2, 5, 0, 3, 1, 2, 3, 0, 1, 0, 0, 0, 6, 9, 0, 0, 0, 6, 4, 5, 6, 7, 8, 9, 0, 0, 0, 1},
         {-1, -1, -1, -1, -1, -1, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 5, 5, 1, 2, 3, 0}},
        {"RLE8, top-down: a move right and on, rows left short",
         8,
         true,
         {3, 7, 0, 2, 2, 1, 1, 4, 0, 0, 6, 0, 0, 1},
         {7, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1, 4, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1}},
        {"RLE4: runs of two nibbles in turn, an escape of 5 padded to a word",
         4,
         false,
         {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 6, 0xab, 0, 0, 4, 0xcd, 0, 0, 0, 1},
         {12, 13, 12, 13, -1, -1, 10, 11, 10, 11, 10, 11, 3, 4, 5, 6, 7, -1, 1, 2, 1, 2, 1, -1}},
        {"RLE4, top-down: the last row ends with the end of the picture",
         4,
         true,
         {6, 0xf0, 0, 0, 0, 2, 0, 1, 2, 0x89, 0, 1},
         {15, 0, 15, 0, 15, 0, -1, -1, -1, -1, -1, -1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        BmpFields fields;
        fields.width = 6;
        fields.height = 4;
        fields.topDown = c.topDown;
        fields.bits = c.bits;
        fields.compression = c.bits == 8 ? 1 : 2;
        fields.palette = std::vector<Rgb>(palette.begin(), palette.begin() + 16);
        for (const int byte : c.data) {
            fields.pixels += static_cast<char>(byte);
        }
        std::vector<Rgba> pixels;
        for (const int index : c.indexes) {
            pixels.push_back(colour(index));
        }
        expectPixels(bmpFile(fields), imageOf(6, 4, pixels), c.name);
    }
}

TEST(Bmp, Refusals) {
    const std::string notRead = ", which this tool does not read";
    // The pixels are added after bmpFile has written its size field, so that field says 54 bytes
    // while the file has 78. The reader's messages count the real length, as the 77 in the first
    // case shows.
    const std::string plain24 = bmpFile(direct(40, 24, 0, {}, 4, 2, false)) + std::string(24, 'p');
    const auto withPixels = [](BmpFields fields, const std::string &pixels) {
        fields.pixels = pixels;
        return bmpFile(fields);
    };
    BmpFields four = direct(40, 4, 0, {}, 4, 2);
    four.palette = paletteOf(3);
    four.coloursUsed = 3;
    // Two rows of 4 pixels, bottom row first, so the data starts at y 1. A run of 3 and then one
    // of 2 would reach x 5, and the message names x 3, where the second run began.
    BmpFields rle8 = direct(40, 8, 1, {}, 4, 2);
    rle8.palette = paletteOf(2);
    rle8.coloursUsed = 2;
    // Overwrites as many bytes as it writes, so the file keeps its length and later fields their
    // place. The cases rely on bmpFile's layout: byte 10 holds the pixels' offset, 14 the header's
    // size, 18 the width.
    const auto patched = [](std::string file, int at, std::uint32_t value, int bytes) {
        std::string field;
        put(&field, value, bytes);
        return file.replace(at, bytes, field);
    };
    // Many files here have no pixel array at all, yet the expected reason is their compression,
    // depth or masks: the format has to be judged before the pixels' extent, or they would be
    // called cut short.
    const struct {
        const char *name;
        // Data with zero bytes is given with its length, since a plain literal would end at the
        // first zero.
        std::string file;
        std::string why;
    } cases[] = {
        {"the pixel array a byte short", bmpFile(direct(40, 24, 0, {}, 4, 2)) + std::string(23, 'p'),
         "BMP cut short: its pixels, 2 rows of 12 bytes from byte 54, end past the file's 77 bytes"},
        {"cut inside the header", plain24.substr(0, 30), "BMP cut short: the file ends inside its headers"},
        {"cut inside the masks", bmpFile(direct(40, 16, biBitfields, {0xf800, 0x7e0, 0x1f})).substr(0, 60),
         "BMP cut short: the file ends inside its headers"},
        {"cut inside the palette", withPixels(four, "").substr(0, 60),
         "BMP cut short: the file ends inside its palette"},
        {"an index past the palette", withPixels(four, std::string("\x01\x20\0\0\x40\x00\0\0", 8)),
         "BMP whose pixel at x 0, y 0 is colour 4 of a palette of 3"},
        {"a run-length index past the palette", withPixels(rle8, std::string("\x02\x01\0\0\x03\x02", 6)),
         "BMP whose pixel at x 0, y 0 is colour 2 of a palette of 2"},
        {"run-length data without its end", withPixels(rle8, std::string("\x04\x01\0\0\x02", 5)),
         "BMP cut short: its run-length data ends before the picture does"},
        {"a run past the row's end", withPixels(rle8, std::string("\x03\x01\x02\x01\0\x01", 6)),
         "BMP whose run-length data goes past the picture's edge from x 3, y 1"},
        {"a move past the right edge", withPixels(rle8, std::string("\x01\x01\0\x02\x04\x00\0\x01", 8)),
         "BMP whose run-length data goes past the picture's edge from x 1, y 1"},
        {"a move past the top", withPixels(rle8, std::string("\0\x02\x00\x03\0\x01", 6)),
         "BMP whose run-length data goes past the picture's edge from x 0, y 1"},
        {"JPEG", bmpFile(direct(40, 0, 4, {})), "BMP with JPEG compression" + notRead},
        {"PNG", bmpFile(direct(124, 0, 5, {})), "BMP with PNG compression" + notRead},
        {"CMYK", bmpFile(direct(40, 32, 11, {})), "BMP in CMYK" + notRead},
        {"an unknown compression", bmpFile(direct(40, 24, 7, {})), "BMP with compression 7" + notRead},
        {"OS/2 Huffman", bmpFile(direct(64, 1, 3, {})), "BMP with Huffman compression" + notRead},
        {"OS/2 RLE24", bmpFile(direct(64, 24, 4, {})), "BMP with 24-bit run-length compression" + notRead},
        {"64 bits", bmpFile(direct(124, 64, 0, {})), "BMP of 64 bits" + notRead},
        {"3 bits", bmpFile(direct(40, 3, 0, {})), "BMP of 3 bits" + notRead},
        {"RLE8 of 4 bits", bmpFile(direct(40, 4, 1, {})),
         "BMP of 4 bits with run-length compression" + notRead},
        {"masks on 8 bits", bmpFile(direct(40, 8, biBitfields, {0xe0, 0x1c, 0x3})),
         "BMP of 8 bits with colour masks" + notRead},
        {"a mask of two runs", bmpFile(direct(40, 16, biBitfields, {0xf00f, 0x07e0, 0x001f})),
         "BMP with a colour mask 0x0000f00f that is not one run of its 16 bits" + notRead},
        {"a mask past the pixel", bmpFile(direct(40, 16, biBitfields, {0x1f0000, 0x07e0, 0x001f})),
         "BMP with a colour mask 0x001f0000 that is not one run of its 16 bits" + notRead},
        {"a header of 200 bytes", patched(plain24, 14, 200, 4), "BMP with a header of 200 bytes" + notRead},
        {"a header of 8 bytes", patched(plain24, 14, 8, 4), "BMP with a header of 8 bytes" + notRead},
        {"a negative width", patched(plain24, 18, static_cast<std::uint32_t>(-4), 4),
         "BMP of -4x2 pixels" + notRead},
        {"pixels inside the headers", patched(plain24, 10, 20, 4),
         "BMP whose pixels start at byte 20, inside its headers"},
        {"only BM", "BM", "BMP cut short: the file ends inside its headers"},
    };
    for (const auto &c : cases) {
        std::string why;
        const Image image = bmpDecoded(c.file, &why);
        EXPECT_EQ(why, c.why) << c.name;
        // A refusal must hand back no half-made picture, also where some pixels were already
        // decoded, as in the run-length data without its end.
        EXPECT_EQ(image.width, 0) << c.name;
    }
}

// Sizes come from the header and are checked against the file before anything is allocated:
// a few bytes that claim a huge picture are refused by their size.
TEST(Bmp, AHugePictureClaimedInAFewBytesIsNotAllocated) {
    BmpFields rle = direct(40, 8, 1, {}, 30000, 30000);
    rle.palette = paletteOf(2);
    // Just the escape that ends the picture, which is complete data for a picture of any size, so
    // nothing but the size itself can cause the refusal: 30000 * 30000 pixels of 4 bytes are 3.6
    // billion bytes.
    rle.pixels = std::string("\0\x01", 2);
    std::string why;
    EXPECT_EQ(bmpDecoded(bmpFile(rle), &why).width, 0);
    EXPECT_EQ(why, "BMP of 30000x30000 pixels, which this tool does not read");
    // No pixels in a row, but 2^31 - 1 rows of them: nothing to walk.
    const std::string file = bmpFile(direct(40, 24, 0, {}, 0, 0x7fffffff));
    BmpHeader header{};
    // Starts with one element so that the empty check below proves that the reader cleared it.
    std::vector<unsigned char> rgba(1);
    ASSERT_TRUE(readBmpHeader(reinterpret_cast<const unsigned char *>(file.data()),
                              static_cast<int>(file.size()), &header, &why));
    EXPECT_TRUE(readBmpPixels(reinterpret_cast<const unsigned char *>(file.data()),
                              static_cast<int>(file.size()), header, &rgba, &why));
    EXPECT_TRUE(rgba.empty());
    // A row of 2^31 - 1 pixels is 8589934588 bytes, past 32 bits, and all rows together come to
    // 2^64 - 2^34 + 4, past a signed 64-bit number. The check against the file's length must not
    // overflow on the way, or the claim could seem to fit.
    EXPECT_EQ(bmpDecoded(bmpFile(direct(40, 32, 0, {}, 0x7fffffff, 0x7fffffff)), &why).width, 0);
    EXPECT_EQ(why,
              "BMP cut short: its pixels, 2147483647 rows of 8589934588 bytes from byte 54, end past the "
              "file's 54 bytes");
}

}  // namespace
