// The sheet as a PNG file. A sheet has few colours (the pictures' standard ones and the
// sheet's own), so it is written with a palette, at the smallest bit depth that holds them
// (1, 2, 4 or 8 bits a pixel); one with more than 256 colours (pictures of colours of their
// own) is written in true colour. The rows are filtered in whichever of a few ways compresses
// best, and the image data is compressed by zlib at its best level, its search tuned for the
// rows that repeat the one above (most of an enlarged sheet) and for the others. The same
// pixels give the same bytes on every system the tool is built for, the web page's module
// included, as they are built with the same zlib.
#ifndef QJBMP_SHEETPNG_H
#define QJBMP_SHEETPNG_H

#include <vector>

#include "colours.h"

// encodeSheetPng encodes width x height colours, top row first, as a PNG file into png. It
// returns false when zlib fails (it has no memory left).
bool encodeSheetPng(const std::vector<Rgb> &image, int width, int height, std::vector<unsigned char> *png);

#endif
