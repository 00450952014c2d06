// The picture conversion: pictures made here in every format the packer takes, converted
// into bitmaps, whose bytes are read back by hand and by the decoder and compared pixel by
// pixel; the palette rule, the exact-enlargement rule and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "bmps.h"
#include "datafile.h"

namespace {

const std::vector<Rgb> windows(windowsColours, windowsColours + 16);

struct Converted {
    bool ok;
    std::string why;
    std::string bitmap;
};

Converted convert(const std::string &file) {
    unsigned char bitmap[bitmapBytes];
    std::string why;
    const bool ok = pictureToBitmap(reinterpret_cast<const unsigned char *>(file.data()),
                                    static_cast<int>(file.size()), bitmap, &why);
    return {ok, why, ok ? std::string(bitmap, bitmap + bitmapBytes) : std::string()};
}

unsigned get(const std::string &bytes, int at, int size) {
    unsigned value = 0;
    for (int i = size - 1; i >= 0; i--) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// paletteOf is the bitmap's palette, read from its bytes.
std::vector<Rgb> paletteOf(const std::string &bitmap) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; i++) {
        const int at = 54 + 4 * i;
        palette.push_back({static_cast<unsigned char>(bitmap[at + 2]),
                           static_cast<unsigned char>(bitmap[at + 1]),
                           static_cast<unsigned char>(bitmap[at])});
    }
    return palette;
}

// expectBitmapOf checks the headers field by field, then compares every pixel, read through the
// palette by hand and by stb's decoder, with the picture's.
void expectBitmapOf(const std::string &bitmap, const Image &picture, const std::string &name) {
    ASSERT_EQ(bitmap.size(), 246u) << name;
    EXPECT_EQ(bitmap.substr(0, 2), "BM") << name;
    const struct {
        int at;
        int size;
        unsigned value;
    } fields[] = {
        {2, 4, 246}, {6, 4, 0},  {10, 4, 118}, {14, 4, 40},   {18, 4, 16},   {22, 4, 16}, {26, 2, 1},
        {28, 2, 4},  {30, 4, 0}, {34, 4, 128}, {38, 4, 2835}, {42, 4, 2835}, {46, 4, 16}, {50, 4, 0},
    };
    for (const auto &f : fields) {
        EXPECT_EQ(get(bitmap, f.at, f.size), f.value) << name << ": the field at byte " << f.at;
    }
    const std::vector<Rgb> palette = paletteOf(bitmap);
    const Image back = decoded(bitmap);
    ASSERT_EQ(back.width, 16) << name;
    ASSERT_EQ(back.height, 16) << name;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const auto byte = static_cast<unsigned char>(bitmap[118 + (15 - y) * 8 + x / 2]);
            const int index = x % 2 == 0 ? byte >> 4 : byte & 15;
            ASSERT_TRUE(palette[index] == picture.rgbAt(x, y)) << name << ": pixel " << x << "," << y;
            ASSERT_TRUE(back.rgbAt(x, y) == picture.rgbAt(x, y))
                << name << ": decoded pixel " << x << "," << y;
        }
    }
}

TEST(Picture, EveryFormatAndEnlargementGivesTheSamePixels) {
    const std::vector<Rgb> colours = {{1, 2, 3}, {250, 128, 7}, {0, 0, 0}, {9, 200, 99}, {255, 255, 255}};
    const Image picture = randomPicture(colours, 1);
    const struct {
        const char *name;
        std::string (*make)(const Image &);
    } formats[] = {
        {"PNG, RGBA", [](const Image &i) { return pngOf(i, 4); }},
        {"PNG, RGB", [](const Image &i) { return pngOf(i, 3); }},
        // A browser reads a PNG past an ancillary chunk whose checksum fails, and so does this tool
        // (a critical chunk's is refused: EachRefusalSaysWhatIsWrong).
        {"PNG, a gAMA chunk before the image data whose checksum fails",
         [](const Image &i) {
             return withChunkAfterHeader(pngOf(i, 3),
                                         withFailingChecksum(pngChunk("gAMA", {0, 0, '\xb1', '\x8f'})));
         }},
        {"PNG, a tEXt chunk after the image data whose checksum fails",
         [](const Image &i) {
             return withChunkBeforeEnd(
                 pngOf(i, 4), withFailingChecksum(pngChunk("tEXt", std::string("Title\0qjbmp", 11))));
         }},
        {"BMP, 24 bits, bottom-up", [](const Image &i) { return bmpOf(i, false); }},
        {"BMP, V5 header, 32 bits, top-down", [](const Image &i) { return bmpOf(i, true); }},
        {"GIF", [](const Image &i) { return gifOf(i); }},
        {"GIF, interlaced",
         [](const Image &i) {
             return gifOf(i, {true, false, -1});
         }},
        {"GIF, the image's own colour table",
         [](const Image &i) {
             return gifOf(i, {false, true, -1});
         }},
        {"GIF, a transparent entry that no pixel has",
         [](const Image &i) { return withTransparentEntry(gifOf(i), 7); }},
    };
    for (const auto &format : formats) {
        for (const int factor : {1, 2, 3, 8}) {
            const std::string name = std::string(format.name) + " at " + std::to_string(factor) + "x";
            const std::string file = format.make(enlarged(picture, factor));
            ASSERT_TRUE(decoded(file).width == 16 * factor) << name << ": the test's own file is unreadable";
            const Converted c = convert(file);
            ASSERT_TRUE(c.ok) << name << ": " << c.why;
            expectBitmapOf(c.bitmap, picture, name);
        }
    }
}

TEST(Picture, ThePaletteIsTheStandardOneWhenEveryColourIsInIt) {
    // Three of the standard colours, the first one seen being the last of the palette.
    const Image picture = randomPicture({windowsColours[15], windowsColours[9], windowsColours[4]}, 2);
    const Converted c = convert(pngOf(picture));
    ASSERT_TRUE(c.ok) << c.why;
    expectBitmapOf(c.bitmap, picture, "standard colours");
    EXPECT_TRUE(paletteOf(c.bitmap) == windows);
}

TEST(Picture, OtherwiseThePaletteIsTheColoursInOrderOfFirstAppearance) {
    Image picture = randomPicture({{10, 20, 30}, {255, 0, 0}, {40, 50, 60}}, 3);
    // Top row first, left to right: the order the palette must follow.
    const Rgb firsts[] = {{40, 50, 60}, {255, 0, 0}, {10, 20, 30}};
    for (int x = 0; x < 3; x++) {
        unsigned char *p = picture.at(x, 0);
        p[0] = firsts[x].red;
        p[1] = firsts[x].green;
        p[2] = firsts[x].blue;
    }
    const Converted c = convert(bmpOf(picture, false));
    ASSERT_TRUE(c.ok) << c.why;
    expectBitmapOf(c.bitmap, picture, "own colours");
    std::vector<Rgb> expected(firsts, firsts + 3);
    expected.resize(16, Rgb{0, 0, 0});
    EXPECT_TRUE(paletteOf(c.bitmap) == expected);

    // Sixteen colours of their own fill the palette.
    std::vector<Rgb> sixteen;
    for (int i = 0; i < 16; i++) {
        sixteen.push_back({static_cast<unsigned char>(i * 16 + 1), 7, static_cast<unsigned char>(255 - i)});
    }
    Image full = randomPicture(sixteen, 4);
    for (int i = 0; i < 16; i++) {  // the first row holds each once, in order
        unsigned char *p = full.at(i, 0);
        p[0] = sixteen[i].red;
        p[1] = sixteen[i].green;
        p[2] = sixteen[i].blue;
    }
    const Converted all = convert(pngOf(full));
    ASSERT_TRUE(all.ok) << all.why;
    expectBitmapOf(all.bitmap, full, "sixteen colours");
    EXPECT_TRUE(paletteOf(all.bitmap) == sixteen);
}

// The example's bitmaps, saved as 24-bit BMP and as PNG (as an editor would), convert back
// into exactly the example's bytes.
TEST(Picture, TheExampleBitmapsComeBackByteForByte) {
    std::ifstream in(QJBMP_EXAMPLE_DATA);
    int count = 0;
    for (std::string line; std::getline(in, line); count++) {
        const std::string hex = line.substr(line.find(' ') + 1);
        std::string bitmap;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bitmap += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        const Image picture = decoded(bitmap);
        ASSERT_EQ(picture.width, 16) << line.substr(0, 2);
        for (const std::string &saved : {bmpOf(picture, false), pngOf(enlarged(picture, 4), 3)}) {
            const Converted c = convert(saved);
            ASSERT_TRUE(c.ok) << c.why;
            EXPECT_EQ(c.bitmap, bitmap) << "example record " << line.substr(0, line.find(' '));
        }
    }
    EXPECT_EQ(count, 5);
}

Image withPixel(Image image, int x, int y, Rgb colour, unsigned char alpha = 255) {
    unsigned char *p = image.at(x, y);
    p[0] = colour.red;
    p[1] = colour.green;
    p[2] = colour.blue;
    p[3] = alpha;
    return image;
}

TEST(Picture, Refusals) {
    const Image plain = randomPicture(windows, 5);
    std::vector<Rgb> seventeen = windows;
    seventeen.push_back({1, 2, 3});
    Image many = randomPicture(windows, 6);
    many = withPixel(many, 7, 7, {1, 2, 3});

    const std::string notExact = ", not 16x16 or an exact enlargement of it";
    const std::string notAPicture = "not a PNG, BMP or GIF picture, and not 246 bytes";
    const struct {
        const char *name;
        std::string file;
        std::string why;
    } cases[] = {
        {"not square", pngOf(Image{32, 40, std::vector<unsigned char>(32 * 40 * 4, 255)}),
         "32x40" + notExact},
        {"not a multiple of 16", bmpOf(Image{17, 17, std::vector<unsigned char>(17 * 17 * 4, 255)}, false),
         "17x17" + notExact},
        {"smaller", pngOf(Image{8, 8, std::vector<unsigned char>(8 * 8 * 4, 255)}), "8x8" + notExact},
        {"no pixels at all", bmpOf(Image{0, 0, {}}, false), "0x0" + notExact},
        {"a block of two colours", pngOf(withPixel(enlarged(plain, 2), 5, 3, {1, 2, 3})),
         "32x32, not an exact 2x enlargement of 16x16: the 2x2 block at x 4, y 2 holds 2 colours"},
        {"a block of two colours at 3x", gifOf(withPixel(enlarged(plain, 3), 47, 47, {1, 2, 3})),
         "48x48, not an exact 3x enlargement of 16x16: the 3x3 block at x 45, y 45 holds 2 colours"},
        {"the first of two mixed blocks, by rows of blocks",
         bmpOf(withPixel(withPixel(enlarged(plain, 4), 62, 5, {1, 2, 3}), 1, 6, {4, 5, 6}), false),
         "64x64, not an exact 4x enlargement of 16x16: the 4x4 block at x 0, y 4 holds 2 colours"},
        {"a block of three colours",
         pngOf(withPixel(withPixel(enlarged(plain, 2), 30, 31, {1, 2, 3}), 31, 30, {4, 5, 6})),
         "32x32, not an exact 2x enlargement of 16x16: the 2x2 block at x 30, y 30 holds 3 colours"},
        {"17 colours", pngOf(many), "17 colours, at most 16"},
        {"17 colours, enlarged", bmpOf(enlarged(many, 4), false), "17 colours, at most 16"},
        {"all 256 pixels different",
         [] {
             Image i = randomPicture(windows, 7);
             for (int k = 0; k < 256; k++) {
                 i = withPixel(i, k % 16, k / 16, {static_cast<unsigned char>(k), 0, 0});
             }
             return pngOf(i);
         }(),
         "256 colours, at most 16"},
        {"one pixel not quite opaque", pngOf(withPixel(plain, 3, 9, windows[2], 254)),
         "transparent pixels: a bitmap here has no transparency"},
        {"a GIF's transparent entry", withTransparentEntry(gifOf(plain), 3),
         "transparent pixels: a bitmap here has no transparency"},
        {"transparent in a V5 BMP", bmpOf(withPixel(enlarged(plain, 2), 0, 0, windows[0], 0), true),
         "32x32, not an exact 2x enlargement of 16x16: the 2x2 block at x 0, y 0 holds 2 colours"},
        {"a transparent block in a V5 BMP",
         [&] {
             Image i = enlarged(plain, 2);
             for (const int y : {0, 1}) {
                 for (const int x : {0, 1}) {
                     i = withPixel(i, x, y, windows[0], 0);
                 }
             }
             return bmpOf(i, true);
         }(),
         "transparent pixels: a bitmap here has no transparency"},
        {"text", "this is not a picture at all", notAPicture},
        {"empty", "", notAPicture},
        {"a PNG cut short", pngOf(plain).substr(0, 60),
         "PNG cut short: the file ends after 60 bytes, inside its IDAT chunk at byte 33"},
        {"a BMP cut short", bmpOf(plain, false).substr(0, 400),
         "BMP cut short: its pixels, 16 rows of 48 bytes from byte 54, end past the file's 400 bytes"},
        {"a BMP of a kind not read", bmpFile(direct(40, 0, 4)),
         "BMP with JPEG compression, which this tool does not read"},
        {"100 megapixels, by its header", pngSizeOnly(10000, 10000),
         "10000x10000, larger than the 1024x1024 of the largest enlargement read"},
        {"one enlargement too many", pngSizeOnly(1040, 1040),
         "1040x1040, larger than the 1024x1024 of the largest enlargement read"},
    };
    for (const auto &c : cases) {
        const Converted result = convert(c.file);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.why, c.why) << c.name;
    }
}

// A small file that claims a huge data chunk is refused; the decoder is never given the memory.
TEST(Picture, TheDecoderAllocatesWithinItsCap) {
    std::string file = pngHeaderOnly(32, 32);
    file += std::string("\x7f\xff\xff\xf0", 4) + "IDAT" + std::string(100, '\0');
    const Converted c = convert(file);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why, "PNG cut short: the file ends after 141 bytes, inside its IDAT chunk at byte 33");
    EXPECT_EQ(stbMalloc(stbAllocationMax + 1), nullptr);
    void *block = stbMalloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(stbRealloc(block, stbAllocationMax + 1), nullptr);
    std::free(block);  // still the caller's after a refused growth
}

// A 16x16 PNG whose small image data inflates to 80 MiB (one long run, in fixed Huffman codes:
// a literal, then matches of 258 bytes at distance 1) is refused as too large, once past the
// cap, before the stream's end is looked for.
TEST(Picture, APngThatInflatesPastTheCapIsTooLarge) {
    std::string stream = {0x78, 0x01};  // zlib, deflate; the stream is never read to its end
    std::uint32_t bits = 0;
    int count = 0;
    const auto putBits = [&](std::uint32_t value, int width) {  // lowest bit first
        bits |= value << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8) {
            stream += static_cast<char>(bits & 0xff);
        }
    };
    const auto putCode = [&](std::uint32_t code, int width) {  // a Huffman code, highest bit first
        for (int i = width - 1; i >= 0; i--) {
            putBits(code >> i & 1, 1);
        }
    };
    putBits(1, 1);     // the final block
    putBits(1, 2);     // of fixed codes
    putCode(0x30, 8);  // literal 0
    for (int i = 0; i < 80 << 20 >> 8; i++) {
        putCode(0xc5, 8);  // length 258 (code 285)
        putCode(0, 5);     // distance 1
    }
    putCode(0, 7);  // the block's end
    putBits(0, 7);
    const Converted c = convert(pngHeaderOnly(16, 16) + pngChunk("IDAT", stream));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why, "PNG too large: its image data inflates to far more than its 16x16 pixels need");
}

// A PNG whose checksums are right but whose image data is damaged (a distance code that deflate
// does not have, a wrong Adler-32, bytes past the stream's end or a stream cut short, a row's
// filter type not PNG's) is refused by name, as is one with a critical chunk not known here.
TEST(Picture, ADamagedPngIsRefusedByName) {
    for (const DamagedPng &png : damagedPngs()) {
        const Converted c = convert(png.file);
        EXPECT_FALSE(c.ok) << png.name;
        EXPECT_EQ(c.why, png.why) << png.name;
    }
}

TEST(Picture, TheLargestEnlargementIsTaken) {
    const Image picture = randomPicture({{3, 3, 3}, {200, 100, 0}}, 8);
    const Converted c = convert(pngOf(enlarged(picture, 64), 3));
    ASSERT_TRUE(c.ok) << c.why;
    expectBitmapOf(c.bitmap, picture, "1024x1024");
}

// A pixel whose index is past the end of a short palette is refused, and named.
TEST(Picture, AnIndexPastAShortPaletteIsRefused) {
    const std::vector<Rgb> palette = {{10, 20, 30}, {200, 100, 50}};
    std::vector<int> indexes(256);
    for (int i = 0; i < 256; i++) {
        indexes[i] = i * 7 % 3 % 2;
    }
    indexes[9 * 16 + 5] = 7;
    const Converted c = convert(bmp4Of(palette, indexes));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why, "BMP whose pixel at x 5, y 9 is colour 7 of a palette of 2");
}

// So in a PNG: stb's decoder gives a pixel past a PNG's palette a colour from memory the file
// never set, so a PNG with one is refused, and a PNG whose short palette holds every pixel's
// index is read as it is, as is one of all 256 entries and one interlaced.
TEST(Picture, AnIndexPastAShortPngPaletteIsRefused) {
    const std::vector<Rgb> palette = {{10, 20, 30}, {200, 100, 50}, windows[12]};
    std::vector<int> indexes(256);
    for (int i = 0; i < 256; i++) {
        indexes[i] = i * 7 % 3;
    }
    const Image picture = pictureOf([&](int x, int y) { return palette[indexes[y * 16 + x]]; });
    std::vector<Rgb> full = palette;
    full.resize(pngPaletteMax, {1, 2, 3});
    for (const auto &[what, png] : {std::pair{"a short palette", palettePngOf(palette, indexes)},
                                    std::pair{"a palette of 256", palettePngOf(full, indexes)},
                                    std::pair{"interlaced", palettePngOf(palette, indexes, true)}}) {
        const Converted good = convert(png);
        ASSERT_TRUE(good.ok) << what << ": " << good.why;
        expectBitmapOf(good.bitmap, picture, what);
    }
    for (const int past : {3, 200, 255}) {
        indexes[9 * 16 + 5] = past;
        const Converted c = convert(palettePngOf(palette, indexes));
        EXPECT_FALSE(c.ok) << past;
        EXPECT_EQ(c.why, "PNG whose pixel at x 5, y 9 is a colour past its palette of 3") << past;
    }
}

// And in a GIF, where stb's decoder would leave such a pixel transparent: a GIF whose colour
// table is cut from 8 entries to 4 names the first pixel of its fifth colour.
TEST(Picture, AnIndexPastAGifColourTableIsRefused) {
    const std::vector<Rgb> colours = {windows[1], windows[2], windows[3], windows[4], windows[5]};
    const Image picture =
        pictureOf([&](int x, int y) { return colours[y == 6 && x >= 9 ? 4 : (x + y) % 4]; });
    std::string gif = gifOf(picture);
    ASSERT_EQ(gif[10] & 7, 2) << "the test's own GIF: a table of 8";
    gif[10] = static_cast<char>((gif[10] & ~7) | 1);
    gif.erase(13 + 4 * 3, 4 * 3);
    const Converted c = convert(gif);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why, "GIF whose pixel at x 9, y 6 is a colour past its colour table of 4");
}

// A record is drawn when it is a 16x16 BMP our reader reads, whatever its palette's order and
// depth; a PNG, a larger BMP or any other bytes are not.
TEST(Picture, ReadPictureTakesA16x16BmpOnly) {
    const Image picture = randomPicture(windows, 9);
    std::vector<Rgb> reversed(windows.rbegin(), windows.rend());
    std::vector<int> indexes;
    for (int i = 0; i < 256; i++) {
        const Rgb c = picture.rgbAt(i % 16, i / 16);
        indexes.push_back(
            static_cast<int>(std::find(reversed.begin(), reversed.end(), c) - reversed.begin()));
    }
    BmpFields rle = direct(40, 8, 1, {});
    rle.palette = reversed;
    for (int y = 15; y >= 0; y--) {
        for (int x = 0; x < 16; x++) {
            rle.pixels += {1, static_cast<char>(indexes[y * 16 + x])};
        }
        rle.pixels += std::string(2, '\0');
    }
    const struct {
        const char *name;
        std::string file;
        bool read;
    } cases[] = {
        {"4 bits, the palette reversed", bmp4Of(reversed, indexes), true},
        {"RLE8", bmpFile(rle), true},
        {"24 bits, V5", bmpOf(picture, true), true},
        {"a PNG", pngOf(picture), false},
        {"a BMP of 32x32", bmpOf(enlarged(picture, 2), false), false},
        {"246 bytes of text", std::string(246, 'x'), false},
    };
    for (const auto &c : cases) {
        Pixels pixels{};
        const bool read = readPicture(reinterpret_cast<const unsigned char *>(c.file.data()),
                                      static_cast<int>(c.file.size()), &pixels);
        ASSERT_EQ(read, c.read) << c.name;
        for (int i = 0; i < 256 && read; i++) {
            ASSERT_TRUE(pixels.at[i] == picture.rgbAt(i % 16, i / 16)) << c.name << ": pixel " << i;
        }
    }
}

// A 16-bit save of a standard picture, its colours rounded, cut to their top bits or scaled
// down and truncated (as ImageMagick does it) to 5 and 6 bits, packs back into the bitmap's
// own bytes.
TEST(Picture, SixteenBitSavesOfStandardColoursPackBackToTheirOwnBytes) {
    enum Reduction { rounded, cut, truncated };
    const auto reduce = [](unsigned char v, int bits, Reduction how) {
        const int most = (1 << bits) - 1;
        return static_cast<std::uint32_t>(how == rounded ? (v * most + 127) / 255
                                          : how == cut   ? v >> (8 - bits)
                                                         : v * most / 255);
    };
    const struct {
        const char *name;
        std::vector<std::uint32_t> masks;  // red, green, blue
        int bits[3];
        int shifts[3];
    } kinds[] = {
        {"5-6-5", {0xf800, 0x07e0, 0x001f}, {5, 6, 5}, {11, 5, 0}},
        {"5-5-5", {0x7c00, 0x03e0, 0x001f}, {5, 5, 5}, {10, 5, 0}},
        {"4-4-4", {0x0f00, 0x00f0, 0x000f}, {4, 4, 4}, {8, 4, 0}},
    };
    for (const Reduction how : {rounded, cut, truncated}) {
        for (const auto &kind : kinds) {
            const Image picture = randomPicture(windows, 20);
            std::vector<std::uint32_t> values;
            for (int i = 0; i < 256; i++) {
                const Rgb c = picture.rgbAt(i % 16, i / 16);
                values.push_back(reduce(c.red, kind.bits[0], how) << kind.shifts[0] |
                                 reduce(c.green, kind.bits[1], how) << kind.shifts[1] |
                                 reduce(c.blue, kind.bits[2], how) << kind.shifts[2]);
            }
            BmpFields fields = direct(40, 16, 3, kind.masks);
            fields.pixels = rowsOf(values, 16, 16, 16, false);
            const std::string name = std::string(kind.name) + (how == rounded ? ", rounded"
                                                               : how == cut   ? ", cut"
                                                                              : ", truncated");
            const Converted c = convert(bmpFile(fields));
            ASSERT_TRUE(c.ok) << name << ": " << c.why;
            expectBitmapOf(c.bitmap, picture, name);
            EXPECT_TRUE(paletteOf(c.bitmap) == windows) << name;
        }
    }
}

TEST(Picture, AColourOfFewerBitsIsTheStandardColourItReducesTo) {
    const struct {
        Rgb colour;
        ChannelBits bits;
        Rgb taken;
    } cases[] = {
        {{132, 130, 132}, {5, 6, 5, 8}, {128, 128, 128}},  // grey, rounded
        {{189, 190, 189}, {5, 6, 5, 8}, {192, 192, 192}},  // silver, rounded
        {{198, 195, 198}, {5, 6, 5, 8}, {192, 192, 192}},  // silver, cut
        {{123, 125, 123}, {5, 6, 5, 8}, {128, 128, 128}},  // grey, scaled down and truncated
        {{119, 0, 119}, {4, 4, 4, 8}, {128, 0, 128}},      // purple, so at 4 bits
        {{132, 0, 132}, {5, 5, 5, 8}, {128, 0, 128}},      // purple
        {{140, 0, 0}, {5, 6, 5, 8}, {140, 0, 0}},          // no standard colour's
        {{132, 130, 132}, {8, 8, 8, 8}, {132, 130, 132}},  // at 8 bits, only the colour itself
        {{128, 0, 0}, {8, 8, 8, 8}, {128, 0, 0}},
        {{170, 170, 170}, {2, 2, 2, 8}, {170, 170, 170}},  // grey's and silver's alike: neither
        {{170, 0, 0}, {2, 2, 2, 8}, {128, 0, 0}},          // maroon's alone
        {{255, 255, 255}, {1, 1, 1, 8}, {255, 255, 255}},  // white, or silver, or grey: none
    };
    for (const auto &c : cases) {
        const Rgb taken = asStandardColour(c.colour, c.bits);
        EXPECT_TRUE(taken == c.taken) << +c.colour.red << "," << +c.colour.green << "," << +c.colour.blue
                                      << " at " << c.bits.red << "-" << c.bits.green << "-" << c.bits.blue
                                      << ": " << +taken.red << "," << +taken.green << "," << +taken.blue;
    }
}

// 246 bytes are a bitmap as they stand when they start with BM or are no PNG or GIF read
// here; a PNG or GIF of 246 bytes is a picture to convert.
TEST(Picture, WhatIsTakenAsItStands) {
    const Image picture = checkered({windows[0], windows[15], {9, 8, 7}});
    const struct {
        const char *name;
        std::string file;
        bool asItStands;
    } cases[] = {
        {"a PNG of 246 bytes", paddedTo(pngOf(picture, 3), 246), false},
        {"a GIF of 246 bytes", paddedTo(gifOf(picture), 246), false},
        {"246 bytes starting BM", "BM" + std::string(244, '\xff'), true},
        {"a 16x16 BMP of 246 bytes", bmp4Of(windows, std::vector<int>(256, 3)), true},
        {"246 bytes of anything", std::string(246, '\x89'), true},
        {"a PNG's signature, then nothing it reads", pngOf(picture, 3).substr(0, 8) + std::string(238, '\0'),
         true},
        {"245 bytes", std::string(245, 'x'), false},
        {"247 bytes", std::string(247, 'x'), false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.file.size() == 246 || !c.asItStands) << c.name << ": the test's own file";
        EXPECT_EQ(takenAsItStands(reinterpret_cast<const unsigned char *>(c.file.data()),
                                  static_cast<int>(c.file.size())),
                  c.asItStands)
            << c.name;
    }
    for (const std::string &file : {paddedTo(pngOf(picture, 3), 246), paddedTo(gifOf(picture), 246)}) {
        ASSERT_EQ(file.size(), 246u);
        const Converted c = convert(file);
        ASSERT_TRUE(c.ok) << c.why;
        expectBitmapOf(c.bitmap, picture, file.substr(0, 3));
    }
}

// Every cut of a few GIFs and PNGs, from where the signature tells the kind to a byte short of
// the whole, is refused as cut short, except a GIF without its trailer and a PNG without IEND,
// which browsers show and which are taken with their own pixels.
TEST(Picture, EveryCutFileIsRefusedAsCutShort) {
    const Image picture =
        randomPicture({windows[1], windows[14], {1, 2, 3}, {250, 240, 230}, windows[0]}, 30);
    const std::vector<int> indexes = [] {
        std::vector<int> i(256);
        for (int k = 0; k < 256; k++) {
            i[k] = k * 7 % 5 % 3;
        }
        return i;
    }();
    const std::vector<Rgb> palette = {{10, 20, 30}, {200, 100, 50}, windows[12]};
    const struct {
        const char *name;
        std::string file;
        Image picture;
    } files[] = {
        {"GIF", gifOf(picture), picture},
        {"GIF, interlaced, 2x", gifOf(enlarged(picture, 2), {true, false, -1}), picture},
        {"GIF, its own colour table", gifOf(picture, {false, true, -1}), picture},
        {"PNG, RGBA", pngOf(picture, 4), picture},
        {"PNG, RGB, 3x", pngOf(enlarged(picture, 3), 3), picture},
        {"PNG, palette", palettePngOf(palette, indexes),
         pictureOf([&](int x, int y) { return palette[indexes[y * 16 + x]]; })},
    };
    for (const auto &f : files) {
        const bool gif = f.file.compare(0, 3, "GIF") == 0;
        const std::size_t whole = f.file.size() - (gif ? 1 : 12);
        const Converted full = convert(f.file);
        ASSERT_TRUE(full.ok) << f.name << ": " << full.why;
        expectBitmapOf(full.bitmap, f.picture, f.name);
        const Converted ended = convert(f.file.substr(0, whole));
        ASSERT_TRUE(ended.ok) << f.name << " without its " << (gif ? "trailer" : "IEND") << ": " << ended.why;
        expectBitmapOf(ended.bitmap, f.picture, f.name);
        for (std::size_t cut = gif ? 3 : 4; cut < f.file.size(); cut++) {
            if (cut == whole) {
                continue;
            }
            const Converted c = convert(f.file.substr(0, cut));
            EXPECT_FALSE(c.ok) << f.name << " cut to " << cut;
            EXPECT_EQ(c.why.rfind(gif ? "GIF cut short: " : "PNG cut short: ", 0), 0u)
                << f.name << " cut to " << cut << ": " << c.why;
            if (c.why.find("the file ends after") != std::string::npos) {
                EXPECT_NE(c.why.find("the file ends after " + std::to_string(cut) + " bytes"),
                          std::string::npos)
                    << f.name << " cut to " << cut << ": " << c.why;
            }
        }
    }
}

// A GIF whose blocks are whole but whose LZW data ends (its end code) before the image is full.
TEST(Picture, AGifWhoseDataEndsEarlyIsCutShort) {
    const Image picture = randomPicture({windows[1], windows[14], {1, 2, 3}}, 31);
    for (const int pixels : {0, 1, 100, 255}) {
        const Converted c = convert(gifOf(picture, {false, false, pixels}));
        EXPECT_FALSE(c.ok) << pixels;
        EXPECT_EQ(c.why, "GIF cut short: its image data ends after " + std::to_string(pixels) +
                             " of its 256 pixels");
    }
}

// Snapping colours of fewer bits to standard ones never makes two colours of the file one; a
// colour whose channels reduce to a standard colour's in different ways is no standard colour.
TEST(Picture, SnappingNeverMergesColoursOfTheFile) {
    const auto bmp16 = [](const std::vector<std::uint32_t> &masks, const std::vector<std::uint32_t> &values) {
        BmpFields fields = direct(40, 16, 3, masks);
        fields.pixels = rowsOf(values, 16, 16, 16, false);
        return bmpFile(fields);
    };
    const std::vector<std::uint32_t> masks555 = {0x7c00, 0x03e0, 0x001f};
    const auto grey555 = [](std::uint32_t v) { return v << 10 | v << 5 | v; };
    // Greys 123 and 132: 15 and 16 of 31, the truncated and the rounded reduction of 128.
    std::vector<std::uint32_t> greys(256, grey555(31));
    greys[3 * 16 + 2] = grey555(15);
    greys[5 * 16 + 9] = grey555(16);
    greys[6 * 16 + 0] = grey555(15);
    Converted c = convert(bmp16(masks555, greys));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.why,
              "colours #7b7b7b at x 2, y 3 and #848484 at x 9, y 5 differ in the file, but at 5-5-5 bits "
              "both stand for the standard colour #808080: the bitmap would make them one");

    // Apart, each is grey as it stands.
    for (const std::uint32_t v : {15u, 16u}) {
        std::vector<std::uint32_t> one(256, grey555(31));
        one[7] = grey555(v);
        c = convert(bmp16(masks555, one));
        ASSERT_TRUE(c.ok) << v << ": " << c.why;
        EXPECT_TRUE(paletteOf(c.bitmap) == windows) << v;
    }

    // 4-4-4: (130,140,150) truncated is 7,8,8 and (190,200,210) is 11,11,12: no standard colour
    // reduces to either one way, so each keeps its own colour, widened.
    const std::vector<std::uint32_t> masks444 = {0x0f00, 0x00f0, 0x000f};
    std::vector<std::uint32_t> values(256, 0x0fff);
    values[0] = 7u << 8 | 8u << 4 | 8u;
    values[1] = 11u << 8 | 11u << 4 | 12u;
    c = convert(bmp16(masks444, values));
    ASSERT_TRUE(c.ok) << c.why;
    const std::vector<Rgb> got = paletteOf(c.bitmap);
    EXPECT_TRUE(got[0] == (Rgb{0x77, 0x88, 0x88}))
        << +got[0].red << "," << +got[0].green << "," << +got[0].blue;
    EXPECT_TRUE(got[1] == (Rgb{0xbb, 0xbb, 0xcc}))
        << +got[1].red << "," << +got[1].green << "," << +got[1].blue;
    EXPECT_TRUE(got[2] == (Rgb{255, 255, 255}));
}

// What is wrong is said: which chunk, which block, which mask.
TEST(Picture, EachRefusalSaysWhatIsWrong) {
    const Image picture = randomPicture({windows[1], windows[14], {1, 2, 3}}, 32);
    const std::string png = pngOf(picture, 3);
    const std::string gif = gifOf(picture);
    std::vector<int> indexes(256, 1);
    const auto changed = [](std::string file, std::size_t at, char value) {
        file[at] = value;
        return file;
    };
    // A PNG with a PLTE of 7 bytes, its checksum right.
    std::string badPalette = palettePngOf({windows[1], windows[2], windows[3]}, indexes);
    {
        const std::size_t at = badPalette.find("PLTE") - pngChunkType;
        // the 9-byte chunk (3 colours) and its 12 around
        badPalette.replace(at, pngChunkOverhead + 9,
                           pngChunk("PLTE", badPalette.substr(at + pngChunkData, 7)));
    }
    std::string outside = gif;
    outside[13 + 12 + 1] = 1;  // the image one pixel to the right: past the screen's edge
    BmpFields overlapping = direct(40, 16, 3, {0x7c00, 0x07e0, 0x001f});
    overlapping.pixels = std::string(512, '\0');
    BmpFields noGreen = direct(40, 32, 3, {0xff0000, 0, 0xff});
    noGreen.pixels = std::string(1024, '\0');
    BmpFields used = direct(40, 4, 0, {});
    used.palette = {windows[0], windows[1]};
    used.coloursUsed = 16;
    used.pixels = std::string(128, '\0');
    const struct {
        const char *name;
        std::string file;
        std::string why;
    } cases[] = {
        {"a PNG's IHDR checksum", changed(png, 29, static_cast<char>(png[29] ^ 1)),
         "PNG whose IHDR chunk at byte 8 fails its checksum"},
        {"a PNG's IDAT checksum", changed(png, png.size() - 13, static_cast<char>(png[png.size() - 13] ^ 1)),
         "PNG whose IDAT chunk at byte 33 fails its checksum"},
        {"a PNG of 7 palette bytes", badPalette,
         "PNG whose PLTE chunk at byte 33 holds 7 bytes, not 1 to 256 colours of 3"},
        {"a PNG of 3 bits RGB",
         [&] {
             std::string f = png;
             f[24] = 3;
             pngSetChecksum(reinterpret_cast<unsigned char *>(&f[pngFirstChunk]));
             return f;
         }(),
         "PNG whose IHDR chunk gives 3 bits of colour type 2, which no PNG has"},
        {"a PNG's line ends converted", png.substr(0, 5) + '\r' + png.substr(5),
         "PNG whose signature is damaged (its line ends converted?)"},
        {"a PNG cut after its header", png.substr(0, 33),
         "PNG cut short: the file ends after 33 bytes, before its image data"},
        {"a PNG of no image data", png.substr(0, 33) + png.substr(png.size() - 12),
         "PNG with no image data: no IDAT chunk before IEND"},
        {"a GIF image outside its screen", outside,
         "GIF whose first image, 16x16 at x 1, y 0, lies outside its 16x16 screen"},
        {"a GIF of no image", gif.substr(0, 13 + 12) + ";",
         "GIF with no image: its end at byte 25 comes before any"},
        {"a GIF with a stray byte", gif.substr(0, 13 + 12) + "x" + gif.substr(13 + 12),
         "GIF whose block at byte 25 starts with 0x78: no image, extension or end"},
        {"a GIF of version 90a", changed(gif, 4, '0'), "GIF of version 80a, which this tool does not read"},
        {"overlapping masks", bmpFile(overlapping),
         "BMP whose red mask 0x00007c00 and green mask 0x000007e0 overlap"},
        {"a mask of 0", bmpFile(noGreen), "BMP whose green mask is 0: it holds no green at all"},
        {"more colours used than the palette holds", bmpFile(used),
         "BMP whose header says 16 colours are used, but its palette holds 2"},
    };
    for (const auto &c : cases) {
        const Converted result = convert(c.file);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.why, c.why) << c.name;
    }
}

}  // namespace
