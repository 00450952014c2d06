// Reading BMP files, of every kind that Windows itself reads:
//   - the headers of OS/2 1.x (12 bytes, 3-byte palette entries), OS/2 2.x (16 to 64 bytes),
//     BITMAPINFOHEADER (40, with BI_BITFIELDS or BI_ALPHABITFIELDS masks after it), the 52-
//     and 56-byte ones, V4 (108) and V5 (124);
//   - 1, 2, 4 and 8 bits a pixel through a palette of any length up to the depth's, 16, 24
//     and 32 bits through colour masks of any position and width (the default ones for
//     BI_RGB), BI_RLE8 and BI_RLE4 with every escape; bottom-up and top-down.
//
// The headers are read and checked against the file first: the pixel array must lie in it
// whole before anything is allocated for the pixels. A file cut short, a palette index past
// the palette, run-length data that leaves the picture, a kind not read: each is refused with
// a reason that names it, never decoded by a guess.
#ifndef QJBMP_BMP_H
#define QJBMP_BMP_H

#include <cstdint>
#include <string>
#include <vector>

#include "indexed.h"

// ChannelBits says how many bits each channel had in the file: 8 through a palette and for 24-
// and 32-bit pixels, fewer for narrow masks (5-6-5 and 5-5-5 for 16 bits); 8 for a channel not
// stored.
struct ChannelBits {
    int red;
    int green;
    int blue;
    int alpha;
};

// BmpCoding says how the pixels are stored.
enum class BmpCoding {
    palette,  // 1, 2, 4 or 8 bits, each an index into the palette
    rle8,     // run-length data of 8-bit indexes
    rle4,     // run-length data of 4-bit indexes
    masks,    // 16, 24 or 32 bits, each channel under its mask
};

// BmpHeader is what a BMP's headers say, checked against the file's size.
struct BmpHeader {
    int width;
    int height;  // positive; topDown tells the order of the rows
    bool topDown;
    int bits;  // a pixel's
    BmpCoding coding;
    std::uint32_t masks[4];  // red, green, blue and alpha (0: no alpha), for BmpCoding::masks
    int paletteAt;           // the palette's offset in the file,
    int paletteEntries;      // its number of entries
    int paletteEntryBytes;   // and each entry's size (blue, green, red[, unused])
    int pixelsAt;            // the pixel array's offset
    ChannelBits channelBits;
};

// bmpPixelsMax is the most pixels decoded from one file (2048x2048): run-length data can claim
// a large picture in a few bytes, so this bounds what a small file makes the reader allocate.
inline constexpr std::int64_t bmpPixelsMax = std::int64_t{1} << 22;

// bmpLayout gives where the palette and the pixel rows of the BMP whose headers were read into
// header lie in its bytes.
IndexedLayout bmpLayout(const BmpHeader &header);

// looksLikeBmp says whether a file starts as every BMP does ("BM").
bool looksLikeBmp(const unsigned char *file, int size);

// readBmpHeader reads a BMP's headers and palette. It returns false with the reason in why when
// the file is not a BMP of a kind read here, or they, or an uncompressed pixel array, do not fit
// in it.
bool readBmpHeader(const unsigned char *file, int size, BmpHeader *header, std::string *why);

// readBmpPixels decodes the pixels of the BMP whose headers were read into header, as RGBA, top
// row first, width x height x 4 bytes. Colours of fewer than 8 bits a channel are widened the
// standard way (a 5-bit v is v << 3 | v >> 2). A BMP whose alpha is 0 in every pixel is opaque,
// as browsers show it; a pixel that run-length data skips is transparent black. Returns false
// with the reason in why when the pixels are refused.
bool readBmpPixels(const unsigned char *file, int size, const BmpHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why);

#endif
