// Reading GIF files: GIF87a and GIF89a, the first image only (as a still picture), interlaced
// or not, through its own colour table or the global one; a graphic control extension before
// it may make one colour transparent.
//
// The picture is the logical screen; pixels the first image does not cover are transparent,
// as browsers show them. The headers are read and checked first, and the first image's data
// blocks must reach their terminator inside the file before anything is decoded: a file cut
// short, an image outside its screen, an LZW stream that ends before the image is full or
// holds a code not yet defined, a pixel past its colour table: each is refused with a reason
// that names it.
#ifndef QJBMP_GIF_H
#define QJBMP_GIF_H

#include <cstdint>
#include <string>
#include <vector>

// gifPixelsMax is the most pixels decoded from one file (2048x2048), as for BMP.
inline constexpr std::int64_t gifPixelsMax = std::int64_t{1} << 22;

// GifHeader is what a GIF's blocks up to its first image's data say, checked against the file.
struct GifHeader {
    int width;  // the logical screen's
    int height;
    int imageLeft;  // the first image's place and size on it
    int imageTop;
    int imageWidth;
    int imageHeight;
    bool interlaced;
    int tableAt;       // the colour table the image uses: its offset in the file,
    int tableEntries;  // and its number of entries (0: none)
    int transparent;   // the transparent index, or -1
    int codeSizeAt;    // the offset of the LZW minimum code size, followed by the data blocks
};

// looksLikeGif says whether a file starts as every GIF does ("GIF").
bool looksLikeGif(const unsigned char *file, int size);

// readGifHeader reads a GIF's blocks up to its first image and checks that image's data
// blocks. It returns false with the reason in why when the file is not a GIF read here or is
// cut short.
bool readGifHeader(const unsigned char *file, int size, GifHeader *header, std::string *why);

// readGifPixels decodes the first image onto the screen as RGBA, top row first, width x
// height x 4 bytes. It returns false with the reason in why when the pixels are refused.
bool readGifPixels(const unsigned char *file, int size, const GifHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why);

#endif
