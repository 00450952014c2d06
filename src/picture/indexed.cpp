/*
 * Converts between an Indexed and the data file's 246-byte bitmap, with both directions placing
 * colours and pixels by bitmapLayout. readIndexed judges a bitmap by writing what it read again
 * and comparing, so it depends on writeIndexed setting every byte from the Indexed alone.
 */
#include "indexed.h"
#include "byteorder.h"

#include <cstring>

#include "datafile.h"

namespace {

// A row is 16 * 4 = 64 bits, which makes 8 bytes with no padding; 16 rows make 128.
constexpr int imageBytes =
    static_cast<int>(bmpRowBytes(pictureSide, bitmapLayout.bits)) * pictureSide;  // 128
static_assert(bitmapLayout.pixelsAt + imageBytes == bitmapBytes);
constexpr int pixelsPerMetre = 2835;  // 72 dpi, as image editors write it

}  // namespace

void writeIndexed(const Indexed &indexed, unsigned char *bitmap) {
    // Zeroes what nothing below writes, such as the reserved words and each palette entry's fourth
    // byte, which setColourAt would otherwise keep.
    std::memset(bitmap, 0, bitmapBytes);
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    writeLittle32(bitmap + 2, bitmapBytes);
    writeLittle32(bitmap + 10, bitmapLayout.pixelsAt);
    unsigned char *info = bitmap + bmpFileHeaderBytes;
    writeLittle32(info, bmpInfoHeaderBytes);
    writeLittle32(info + 4, bitmapLayout.width);
    writeLittle32(info + 8, bitmapLayout.height);  // positive: bottom row first
    writeLittle16(info + 12, 1);                   // planes
    writeLittle16(info + 14, bitmapLayout.bits);
    writeLittle32(info + 16, 0);  // BI_RGB
    writeLittle32(info + 20, imageBytes);
    writeLittle32(info + 24, pixelsPerMetre);
    writeLittle32(info + 28, pixelsPerMetre);
    writeLittle32(info + 32, bitmapLayout.paletteEntries);  // colours used
    for (int i = 0; i < pictureMaxColours; i++) {
        setColourAt(bitmap, bitmapLayout, i, indexed.palette[i]);
    }
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            setIndexAt(bitmap, bitmapLayout, x, y, indexed.index[y * pictureSide + x]);
        }
    }
}

bool readIndexed(const unsigned char *bitmap, Indexed *indexed) {
    // The output is filled before the bitmap is judged, so it is overwritten even when the result
    // is false.
    for (int i = 0; i < pictureMaxColours; i++) {
        indexed->palette[i] = colourAt(bitmap, bitmapLayout, i);
    }
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            indexed->index[y * pictureSide + x] =
                static_cast<unsigned char>(indexAt(bitmap, bitmapLayout, x, y));
        }
    }
    unsigned char again[bitmapBytes];
    writeIndexed(*indexed, again);
    // A palette entry whose fourth byte is 1, for example, comes back as 0 and fails here.
    return std::memcmp(again, bitmap, bitmapBytes) == 0;
}
