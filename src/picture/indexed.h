// The layout of a BMP's palette and pixel bytes, and the data file's bitmap as its palette and
// pixel indices: what the packer writes for a picture and the page's new icon, what the BMP
// reader and the page's editor address.
//
// The data file's bitmap is a Windows .bmp of 16x16 pixels in 4 bits: a BITMAPFILEHEADER, a
// 40-byte BITMAPINFOHEADER (bottom-up, BI_RGB, 72 dpi, 16 colours used), 16 RGBQUADs and 16
// rows of 8 bytes, bottom row first, high nibble first (bitmapLayout).
#ifndef QJBMP_INDEXED_H
#define QJBMP_INDEXED_H

#include <cstddef>
#include <cstdint>

#include "colours.h"

// bmpFileHeaderBytes is the size of every BMP's first header ("BM", the file's size, two
// reserved words, the pixels' offset); bmpInfoHeaderBytes that of Windows' BITMAPINFOHEADER.
inline constexpr int bmpFileHeaderBytes = 14;
inline constexpr int bmpInfoHeaderBytes = 40;

// IndexedLayout says where a BMP's palette and pixel rows lie in its bytes.
struct IndexedLayout {
    int width;
    int height;
    int bits;  // a pixel's
    bool topDown;
    int paletteAt;          // the palette's offset,
    int paletteEntryBytes;  // each entry's size (blue, green, red[, unused])
    int paletteEntries;     // and its number of entries
    int pixelsAt;           // the first row's offset
};

// bitmapLayout is the data file's bitmap's: its palette after the two headers, then its rows.
inline constexpr IndexedLayout bitmapLayout = {
    pictureSide,
    pictureSide,
    4,
    false,
    bmpFileHeaderBytes + bmpInfoHeaderBytes,
    4,
    pictureMaxColours,
    bmpFileHeaderBytes + bmpInfoHeaderBytes + 4 * pictureMaxColours,
};

// bmpRowBytes gives the bytes of one row of a BMP's pixel array: width pixels of bits each,
// padded to a multiple of 4 bytes.
constexpr std::int64_t bmpRowBytes(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// fileRowOf gives the row of the file that holds the picture's row y (0 the top one): the
// rows are bottom-up unless the layout is topDown. The same gives the picture's row of a file's.
constexpr int fileRowOf(const IndexedLayout &layout, int y) {
    return layout.topDown ? y : layout.height - 1 - y;
}

// fileRowOffset gives where the file's row fileRow (0 the first in the file) starts.
constexpr std::size_t fileRowOffset(const IndexedLayout &layout, int fileRow) {
    return static_cast<std::size_t>(layout.pixelsAt) +
           static_cast<std::size_t>(fileRow) *
               static_cast<std::size_t>(bmpRowBytes(layout.width, layout.bits));
}

// pixelRowOffset gives where the picture's row y (0 the top one) starts.
constexpr std::size_t pixelRowOffset(const IndexedLayout &layout, int y) {
    return fileRowOffset(layout, fileRowOf(layout, y));
}

// packedIndex gives the i-th of the pixel indices packed in bytes, bits each (1, 2, 4 or 8),
// the first in a byte's high bits: in 4 bits the left pixel is the high nibble.
constexpr unsigned packedIndex(const unsigned char *bytes, std::size_t i, int bits) {
    const std::size_t bit = i * static_cast<std::size_t>(bits);
    return static_cast<unsigned>(bytes[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// setPackedIndex sets the i-th of the indices packed in bytes to index, as packedIndex reads
// it, leaving the byte's other bits as they are.
inline void setPackedIndex(unsigned char *bytes, std::size_t i, int bits, unsigned index) {
    const std::size_t bit = i * static_cast<std::size_t>(bits);
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    const unsigned mask = ((1u << bits) - 1) << shift;
    bytes[bit / 8] = static_cast<unsigned char>((bytes[bit / 8] & ~mask) | (index << shift & mask));
}

// indexAt gives the palette index of the pixel x, y (0, 0 the top left one) of the bitmap.
constexpr unsigned indexAt(const unsigned char *bitmap, const IndexedLayout &layout, int x, int y) {
    return packedIndex(bitmap + pixelRowOffset(layout, y), static_cast<std::size_t>(x), layout.bits);
}

// setIndexAt sets the palette index of the pixel x, y of the bitmap, and no other bit.
inline void setIndexAt(unsigned char *bitmap, const IndexedLayout &layout, int x, int y, unsigned index) {
    setPackedIndex(bitmap + pixelRowOffset(layout, y), static_cast<std::size_t>(x), layout.bits, index);
}

// colourAt gives the colour of the bitmap's palette entry.
inline Rgb colourAt(const unsigned char *bitmap, const IndexedLayout &layout, int entry) {
    const unsigned char *at =
        bitmap + layout.paletteAt + static_cast<std::ptrdiff_t>(entry) * layout.paletteEntryBytes;
    return {at[2], at[1], at[0]};
}

// setColourAt sets the colour of the bitmap's palette entry; an entry's fourth byte is kept.
inline void setColourAt(unsigned char *bitmap, const IndexedLayout &layout, int entry, Rgb colour) {
    unsigned char *at =
        bitmap + layout.paletteAt + static_cast<std::ptrdiff_t>(entry) * layout.paletteEntryBytes;
    at[0] = colour.blue;
    at[1] = colour.green;
    at[2] = colour.red;
}

// Indexed is a bitmap as its 16 colours and, for each of the 16x16 pixels (top row first, left
// to right), its colour's index into them.
struct Indexed {
    Rgb palette[pictureMaxColours];
    unsigned char index[pictureSide * pictureSide];
};

// writeIndexed writes the 246-byte bitmap of the palette and the indices.
void writeIndexed(const Indexed &indexed, unsigned char *bitmap);

// readIndexed reads the palette and indices of a bitmap. It returns false unless the 246 bytes
// are exactly what writeIndexed writes for them (a header, a palette's reserved bytes or a
// pixel's index other than its own would be lost in writing them again).
bool readIndexed(const unsigned char *bitmap, Indexed *indexed);

#endif
