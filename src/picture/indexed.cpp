/*
 * Converts between a 16x16 picture of palette indexes and a single fixed layout of 4-bit
 * uncompressed BMP. Both directions find palette entries and rows through the same offset helpers.
 * Reading ends by writing its result back and comparing, so a bitmap is accepted only if writing
 * reproduces it byte for byte.
 */
#include "indexed.h"
#include "byteorder.h"

#include <cstddef>
#include <cstring>

#include "datafile.h"

namespace {

// The bitmap's layout: the file header, the info header, the palette, then the pixel rows.
constexpr int fileHeaderBytes = 14;
constexpr int infoHeaderBytes = 40;
constexpr int paletteOffset = fileHeaderBytes + infoHeaderBytes;
constexpr int pixelOffset = paletteOffset + 4 * pictureMaxColours;  // 118
constexpr int rowBytes = pictureSide / 2;                           // two pixels a byte
constexpr int imageBytes = rowBytes * pictureSide;                  // 128
static_assert(pixelOffset + imageBytes == bitmapBytes);
constexpr int pixelsPerMetre = 2835;  // 72 dpi, as image editors write it

unsigned char *quadOf(unsigned char *bitmap, int colour) {  // blue, green, red, reserved
    return bitmap + paletteOffset + static_cast<std::ptrdiff_t>(4) * colour;
}

// Row 0 starts at 118 + 15 * 8 = 238 and row 15 at 118. Eight bytes a row is already a multiple of
// 4, so BMP's row padding is not needed.
unsigned char *rowOf(unsigned char *bitmap, int y) {  // bottom row first
    return bitmap + pixelOffset + static_cast<std::ptrdiff_t>(pictureSide - 1 - y) * rowBytes;
}

}  // namespace

void writeIndexed(const Indexed &indexed, unsigned char *bitmap) {
    // The zeros matter: pixels are ORed in below, and the reserved bytes and remaining header
    // fields are not set again.
    std::memset(bitmap, 0, bitmapBytes);
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    writeLittle32(bitmap + 2, bitmapBytes);
    writeLittle32(bitmap + 10, pixelOffset);
    unsigned char *info = bitmap + fileHeaderBytes;
    writeLittle32(info, infoHeaderBytes);
    writeLittle32(info + 4, pictureSide);
    writeLittle32(info + 8, pictureSide);  // positive: bottom row first
    writeLittle16(info + 12, 1);           // planes
    writeLittle16(info + 14, 4);           // bits per pixel
    writeLittle32(info + 16, 0);           // BI_RGB
    writeLittle32(info + 20, imageBytes);
    writeLittle32(info + 24, pixelsPerMetre);
    writeLittle32(info + 28, pixelsPerMetre);
    writeLittle32(info + 32, pictureMaxColours);  // colours used
    for (int i = 0; i < pictureMaxColours; i++) {
        unsigned char *quad = quadOf(bitmap, i);
        quad[0] = indexed.palette[i].blue;
        quad[1] = indexed.palette[i].green;
        quad[2] = indexed.palette[i].red;
    }
    for (int y = 0; y < pictureSide; y++) {
        unsigned char *row = rowOf(bitmap, y);
        for (int x = 0; x < pictureSide; x++) {
            // The mask keeps an index over 15 from spilling into its neighbour's half of the byte:
            // 18 becomes 2.
            const int index = indexed.index[y * pictureSide + x] & (pictureMaxColours - 1);
            // The left pixel takes the high half: indexes 3 and 10 give 0x3a.
            row[x / 2] = static_cast<unsigned char>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
    }
}

// Needs bitmapBytes readable bytes at bitmap; indexed is overwritten even when the result is
// false.
bool readIndexed(const unsigned char *bitmap, Indexed *indexed) {
    unsigned char copy[bitmapBytes];
    std::memcpy(copy, bitmap, bitmapBytes);
    for (int i = 0; i < pictureMaxColours; i++) {
        const unsigned char *quad = quadOf(copy, i);
        indexed->palette[i] = {quad[2], quad[1], quad[0]};
    }
    for (int y = 0; y < pictureSide; y++) {
        const unsigned char *row = rowOf(copy, y);
        for (int x = 0; x < pictureSide; x++) {
            indexed->index[y * pictureSide + x] =
                static_cast<unsigned char>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
        }
    }
    // Colours and indexes survive the round trip, so a mismatch comes from a header field or a
    // palette entry's reserved byte, such as a resolution other than 2835.
    writeIndexed(*indexed, copy);
    return std::memcmp(copy, bitmap, bitmapBytes) == 0;
}
