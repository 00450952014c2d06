// Checking a PNG's chunks before its pixels are decoded, so that a refusal says what is wrong
// with the file: the signature, a first chunk IHDR of 13 bytes with fields a PNG may have,
// every chunk whole in the file up to IEND, the checksums of the critical chunks (IHDR, PLTE,
// IDAT), a PLTE of whole colours. A PNG that ends after a whole chunk past its image data,
// without IEND, is read as browsers read it.
#ifndef QJBMP_PNG_H
#define QJBMP_PNG_H

#include <string>

// Whether a file starts with PNG's signature.
bool looksLikePng(const unsigned char *file, int size);

// The size that a PNG's IHDR chunk gives. Returns false with the reason in why when the file
// is cut short before it ends, or it is bad.
bool readPngSize(const unsigned char *file, int size, int *width, int *height, std::string *why);

// What the chunks of a PNG are, as checkPngChunks found them.
struct PngChunks {
    bool ended;     // IEND came: what follows it is not read
    int tRnsAt;     // the tRNS chunk's offset, or -1
    int fileBytes;  // the file's size
};

// A whole IEND chunk, for a PNG that ends without one: stb's decoder decodes at IEND only.
inline constexpr char pngEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
inline constexpr int pngEndBytes = sizeof pngEnd - 1;

// Walks the chunks up to IEND or the file's end. Returns false with the reason in why when one
// is cut short or bad, or no image data comes before the file ends.
bool checkPngChunks(const unsigned char *file, int size, PngChunks *chunks, std::string *why);

// Why stb's decoder refused a PNG whose chunks passed checkPngChunks, told from its reason.
std::string pngFailure(const char *reason, int width, int height, const PngChunks &chunks);

#endif
