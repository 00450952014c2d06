// Reading PNG files: every bit depth and colour type, a palette with or without transparency,
// a transparent colour (tRNS), Adam7 interlacing, 16 bits a channel (read as its top 8 bits).
//
// The header is read first, alone; then one walk over the chunks checks them up to IEND: each
// whole in the file, the checksums of the critical ones, a PLTE of whole colours, a tRNS that
// fits the colours, no critical chunk that PNG does not define (the image would mean
// something else). The image data (every IDAT in turn) is inflated by zlib, which refuses a
// code that deflate does not have and checks the stream's Adler-32, and must end exactly where
// the image data ends. Only then are the rows unfiltered and read. A PNG that ends after a
// whole chunk past its image data, without IEND, is read as browsers read it.
#ifndef QJBMP_PNG_H
#define QJBMP_PNG_H

#include <cstdint>
#include <string>
#include <vector>

#include "pngformat.h"

// pngPixelsMax is the most pixels decoded from one file (2048x2048), as for BMP and GIF.
inline constexpr std::int64_t pngPixelsMax = std::int64_t{1} << 22;

// pngInflatedMax is the most bytes that a PNG's image data may inflate to, however few its
// pixels need: a small file that inflates to more is refused rather than inflated on.
inline constexpr std::size_t pngInflatedMax = std::size_t{64} << 20;

// PngHeader is what a PNG's IHDR chunk says, checked.
struct PngHeader {
    int width;
    int height;
    int depth;       // bits a sample: 1, 2, 4, 8 or 16
    int colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced;
};

// looksLikePng says whether a file starts with PNG's signature (its first 4 bytes).
bool looksLikePng(const unsigned char *file, int size);

// readPngHeader reads the signature and the IHDR chunk. It returns false with the reason in
// why when the file is cut short before they end, or they are bad.
bool readPngHeader(const unsigned char *file, int size, PngHeader *header, std::string *why);

// PngData is what the chunks after IHDR hold for the pixels: the image data inflated, the
// palette, the transparency.
struct PngData {
    std::vector<unsigned char> rows;            // the filtered rows, every pass's, as many bytes as they need
    std::size_t inflatedBytes = 0;              // how many the stream inflated to: rows and any past them
    unsigned char palette[pngPaletteMax][4]{};  // RGBA
    int paletteEntries = 0;
    bool keyed = false;      // a tRNS chunk gives one colour (grey or RGB) transparent:
    std::uint16_t key[3]{};  // that colour's samples, at the header's depth
};

// readPngData walks the chunks of a PNG whose header was read, and inflates its image data.
// It returns false with the reason in why when a chunk is cut short or bad, or the image data
// is damaged or does not fill the pixels.
bool readPngData(const unsigned char *file, int size, const PngHeader &header, PngData *data,
                 std::string *why);

// pngPixels unfilters the rows that readPngData gave into RGBA, top row first, width x height
// x 4 bytes. It returns false with the reason in why when a row's filter is not one PNG has, or
// a pixel's index is past the palette.
bool pngPixels(const PngHeader &header, const PngData &data, std::vector<unsigned char> *rgba,
               std::string *why);

// readPngPixels does both: it gives the pixels of a PNG whose header was read.
bool readPngPixels(const unsigned char *file, int size, const PngHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why);

#endif
