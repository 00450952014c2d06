// Colours and pixels as every picture here has them: a 16x16 picture of at most 16 colours,
// each a red, green and blue byte, and the standard 16 Windows colours.
#ifndef QJBMP_COLOURS_H
#define QJBMP_COLOURS_H

inline constexpr int pictureSide = 16;  // the bitmap's width and height
inline constexpr int pictureMaxColours = 16;

// Rgb is one pixel's colour.
struct Rgb {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

inline bool operator==(const Rgb &a, const Rgb &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// windowsColours are the standard 16 Windows colours, in the order of the standard palette.
extern const Rgb windowsColours[pictureMaxColours];

// Pixels are 16x16 colours, top row first, left to right.
struct Pixels {
    Rgb at[pictureSide * pictureSide];
};

#endif
