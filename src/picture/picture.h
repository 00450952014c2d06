// Pictures: turning a picture file that an image editor saved (PNG, BMP, GIF) into the data
// file's 246-byte bitmap, reading a record's bytes back as pixels, and writing a PNG. Each kind
// is read by our own reader: BMP (bmp.h), GIF (gif.h) and PNG (png.h, over zlib).
//
// A picture is taken when it is 16x16, or an exact enlargement of one (k*16 square, every
// k x k block one colour), fully opaque, and of at most 16 colours. Its size is read from the
// file's header before anything is decoded, so a picture larger than the largest enlargement
// is refused without its pixels being allocated. A colour of a file that held fewer than 8
// bits a channel (a 16-bit BMP) counts as the standard colour whose reduction to that depth it
// is, so a standard picture saved so packs back to its own bytes; but a picture in which two
// colours that differ in the file would so become one is refused.
//
// The bitmap is a Windows .bmp of 16x16 pixels in 4 bits: a BITMAPFILEHEADER, a 40-byte
// BITMAPINFOHEADER (bottom-up, BI_RGB, 72 dpi, 16 colours used), 16 RGBQUADs and 16 rows of
// 8 bytes, bottom row first, high nibble first. Its palette is the standard 16 Windows colours
// when every colour of the picture is one of them, else the picture's colours in order of
// first appearance (top row first, left to right), the rest black.
#ifndef QJBMP_PICTURE_H
#define QJBMP_PICTURE_H

#include <string>
#include <vector>

#include "bmp.h"
#include "colours.h"

inline constexpr int pictureMaxFactor = 64;     // the largest enlargement taken: 1024x1024
inline constexpr int pictureFileMax = 8 << 20;  // the largest picture file read, in bytes

// takenAsItStands says whether the packer takes a file as a bitmap as it stands rather than as a
// picture to convert: 246 bytes that start with "BM", or 246 bytes that are not a PNG or GIF
// picture the conversion reads (a record may hold any bytes, and must still come back as they are).
bool takenAsItStands(const unsigned char *file, int size);

// isSixteenColourBitmap says whether the bytes are a BMP our reader reads as 16x16 pixels of 4
// bits: a bitmap taken as it stands that is not one is told as such.
bool isSixteenColourBitmap(const unsigned char *file, int size);

// pictureToBitmap converts a picture file of size bytes into the 246-byte bitmap. It returns false
// when the picture is refused, with why holding the reason and its figures, as a diagnostic tells
// it.
bool pictureToBitmap(const unsigned char *file, int size, unsigned char *bitmap, std::string *why);

// readPicture reads a record's bytes as a 16x16 picture: a BMP of any kind our reader reads, in any
// depth and palette order. It returns false when they are not one (a PNG in a record included); a
// transparent pixel gives its colour as stored.
bool readPicture(const unsigned char *file, int size, Pixels *pixels);

// asStandardColour is the colour as the packer takes it from a file whose channels held bits: the
// standard colour whose reduction to that depth it is, all three channels reduced one way (rounded,
// cut to their top bits, or scaled down and truncated), when exactly one standard colour's is; else
// the colour itself.
Rgb asStandardColour(Rgb colour, const ChannelBits &bits);

// writePng encodes width x height colours, top row first, as a PNG file into png (stb's
// encoder, for the web page's picture of a record). It returns false when the encoder fails.
bool writePng(const std::vector<Rgb> &image, int width, int height, std::vector<unsigned char> *png);

#endif
