// Pictures: turning a picture file that an image editor saved (PNG, BMP, GIF) into the data
// file's 246-byte bitmap, reading a record's bytes back as pixels, and writing a PNG.
//
// A picture is taken when it is 16x16, or an exact enlargement of one (k*16 square, every
// k x k block one colour), fully opaque, and of at most 16 colours. Its size is read from the
// file's header before anything is decoded, so a picture larger than the largest enlargement
// is refused without its pixels being allocated.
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

inline constexpr int pictureSide = 16;       // the bitmap's width and height
inline constexpr int pictureMaxFactor = 64;  // the largest enlargement taken: 1024x1024
inline constexpr int pictureMaxColours = 16;
inline constexpr int pictureFileMax = 8 << 20;  // the largest picture file read, in bytes

// One pixel's colour.
struct Rgb {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

// The standard 16 Windows colours, in the order of the standard palette.
extern const Rgb windowsColours[pictureMaxColours];

// 16x16 colours, top row first, left to right.
struct Pixels {
    Rgb at[pictureSide * pictureSide];
};

// Converts a picture file of size bytes into the 246-byte bitmap. Returns false when the
// picture is refused, with why holding the reason and its figures, as a diagnostic tells it.
bool pictureToBitmap(const unsigned char *file, int size, unsigned char *bitmap, std::string *why);

// Reads a record's bytes (or any small picture file) as a 16x16 picture. Returns false when
// they are not a picture the decoder reads, or not one of 16x16; a transparent pixel gives
// its colour as stored.
bool readPicture(const unsigned char *file, int size, Pixels *pixels);

// Encodes width x height colours, top row first, as a PNG file into png. Returns false when
// the encoder fails.
bool writePng(const std::vector<Rgb> &image, int width, int height, std::vector<unsigned char> *png);

#endif
