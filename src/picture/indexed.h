// The data file's bitmap as its palette and pixel indices: what the packer writes for a
// picture, and what the web page's editor paints.
//
// The bitmap is a Windows .bmp of 16x16 pixels in 4 bits: a BITMAPFILEHEADER, a 40-byte
// BITMAPINFOHEADER (bottom-up, BI_RGB, 72 dpi, 16 colours used), 16 RGBQUADs and 16 rows of
// 8 bytes, bottom row first, high nibble first.
#ifndef QJBMP_INDEXED_H
#define QJBMP_INDEXED_H

#include "colours.h"

// 16 colours, and for each of the 16x16 pixels (top row first, left to right) its colour's
// index into them.
struct Indexed {
    Rgb palette[pictureMaxColours];
    unsigned char index[pictureSide * pictureSide];
};

// Writes the 246-byte bitmap of the palette and the indices.
void writeIndexed(const Indexed &indexed, unsigned char *bitmap);

// Reads the palette and indices of a bitmap. Returns false unless the 246 bytes are exactly
// what writeIndexed writes for them (a header, a palette's reserved bytes or a pixel's
// index other than its own would be lost in an edit).
bool readIndexed(const unsigned char *bitmap, Indexed *indexed);

#endif
