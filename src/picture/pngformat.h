// PNG's file format, as the reader (png.h), the sheet's writer, the fuzz target and the tests
// all spell it: the signature, the chunks (their layout, their checksum, which are critical,
// the walk over them), the palette's limit, and how a row's bytes are filtered.
//
// A PNG is its 8-byte signature, then chunks up to IEND. A chunk is the length of its data (4
// bytes, big-endian, at most 2^31 - 1), its type (4 letters), its data, and a CRC-32 of its type
// and data (4 bytes, big-endian).
#ifndef QJBMP_PNGFORMAT_H
#define QJBMP_PNGFORMAT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <zlib.h>

#include "byteorder.h"

// pngSignature is the 8 bytes a PNG file starts with.
inline constexpr unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
inline constexpr int pngSignatureBytes = sizeof pngSignature;

// pngPaletteMax is the most entries a PLTE chunk holds, of 3 bytes each (red, green, blue).
inline constexpr int pngPaletteMax = 256;
inline constexpr int pngPaletteEntryBytes = 3;

// pngChunkType is where a chunk's type starts, after its length, and pngChunkTypeBytes its size;
// pngChunkData is where its data starts; pngChunkOverhead is the bytes of a chunk besides its
// data (its length, type and checksum); pngChunkLengthMax is the largest length a chunk may give.
inline constexpr int pngChunkType = 4;
inline constexpr int pngChunkTypeBytes = 4;
inline constexpr int pngChunkData = pngChunkType + pngChunkTypeBytes;
inline constexpr int pngChunkOverhead = pngChunkData + 4;
inline constexpr std::uint32_t pngChunkLengthMax = 0x7fffffff;

// pngFirstChunk is where the first chunk, IHDR, starts: right after the signature;
// pngHeaderBytes is the length of IHDR's data (width and height, 4 bytes each, then a byte each
// for the depth, colour type, compression, filter and interlace).
inline constexpr int pngFirstChunk = pngSignatureBytes;
inline constexpr std::uint32_t pngHeaderBytes = 13;

// pngChunkLength is the length of the data of the chunk that starts at chunk.
inline std::uint32_t pngChunkLength(const unsigned char *chunk) { return readBig32(chunk); }

// pngIsType says whether the chunk that starts at chunk is of the type given (4 letters).
inline bool pngIsType(const unsigned char *chunk, const char *type) {
    return std::memcmp(chunk + pngChunkType, type, pngChunkTypeBytes) == 0;
}

// pngCritical says whether the chunk that starts at chunk is critical, one a decoder may not
// skip: bit 5 of its type's first byte clear (an upper-case letter; any other byte so is no
// letter, and no chunk to skip either). Only a critical chunk's checksum counts: a browser
// reads a picture past an ancillary chunk whose checksum fails, and so does this tool.
inline bool pngCritical(const unsigned char *chunk) { return (chunk[pngChunkType] & 0x20) == 0; }

// pngCrc is the checksum of bytes, as a chunk's is of its type and data: zlib's CRC-32, taken
// in pieces, as zlib takes a length in uInt.
inline std::uint32_t pngCrc(const unsigned char *bytes, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min<std::size_t>(size - at, std::size_t{1} << 30);
        crc = crc32(crc, bytes + at, static_cast<uInt>(piece));
        at += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// pngChunkCrcAt is where the checksum of a chunk whose data is length bytes starts.
inline std::size_t pngChunkCrcAt(std::uint32_t length) { return pngChunkData + std::size_t{length}; }

// pngChunkCrc is the checksum of the type and data of the chunk that starts at chunk, whole in
// memory.
inline std::uint32_t pngChunkCrc(const unsigned char *chunk) {
    return pngCrc(chunk + pngChunkType, pngChunkTypeBytes + std::size_t{pngChunkLength(chunk)});
}

// pngChecksumHolds says whether the chunk that starts at chunk, whole in memory, has the
// checksum of its type and data.
inline bool pngChecksumHolds(const unsigned char *chunk) {
    return pngChunkCrc(chunk) == readBig32(chunk + pngChunkCrcAt(pngChunkLength(chunk)));
}

// pngSetChecksum writes the checksum of its type and data into the chunk that starts at chunk,
// whole in memory.
inline void pngSetChecksum(unsigned char *chunk) {
    writeBig32(chunk + pngChunkCrcAt(pngChunkLength(chunk)), pngChunkCrc(chunk));
}

// appendPngChunk appends a chunk of the type given (4 letters) and size bytes of data to out, a
// std::vector<unsigned char> or a std::string: its length, type, data and checksum.
template <class Bytes>
void appendPngChunk(Bytes *out, const char *type, const unsigned char *data, std::size_t size) {
    appendBig32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out->size();
    out->insert(out->end(), type, type + pngChunkTypeBytes);
    out->insert(out->end(), data, data + size);
    appendBig32(out,
                pngCrc(reinterpret_cast<const unsigned char *>(out->data()) + start, out->size() - start));
}

// forEachPngChunk walks the chunks of a PNG of size bytes, from its first: for each chunk that
// lies whole in the file it calls each(at, length), at where the chunk starts and length its
// data's, and goes on to the next while each returns true. It returns where it stopped: at the
// chunk for which each returned false, at the first chunk that does not lie whole in the file,
// or at size when the chunks end with the file.
template <typename Each> std::size_t forEachPngChunk(const unsigned char *file, std::size_t size, Each each) {
    std::size_t at = pngFirstChunk;
    while (at < size) {
        if (size - at < static_cast<std::size_t>(pngChunkOverhead)) {
            return at;
        }
        const std::uint32_t length = pngChunkLength(file + at);
        if (length > size - at - pngChunkOverhead) {
            return at;
        }
        if (!each(at, length)) {
            return at;
        }
        at += pngChunkOverhead + std::size_t{length};
    }
    return at;
}

// pngEnd is a whole IEND chunk, the last of a PNG.
inline constexpr char pngEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
inline constexpr int pngEndBytes = sizeof pngEnd - 1;

// PngFilter is a row's filter, by its first byte.
enum PngFilter : unsigned char { pngFilterNone, pngFilterSub, pngFilterUp, pngFilterAverage, pngFilterPaeth };

// pngPaeth is the Paeth predictor: the byte to the left, above, or above and to the left,
// whichever is nearest left + above - aboveLeft (in that order when two are as near).
inline int pngPaeth(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toAbove = estimate > above ? estimate - above : above - estimate;
    const int toAboveLeft = estimate > aboveLeft ? estimate - aboveLeft : aboveLeft - estimate;
    if (toLeft <= toAbove && toLeft <= toAboveLeft) {
        return left;
    }
    return toAbove <= toAboveLeft ? above : aboveLeft;
}

// pngPredicted is what filter predicts of a byte from the unfiltered bytes beside it: the same
// sample left of it, above it and above-left (0 where there is none). A writer subtracts it, a
// reader adds it.
inline int pngPredicted(int filter, int left, int above, int aboveLeft) {
    switch (filter) {
    case pngFilterSub:
        return left;
    case pngFilterUp:
        return above;
    case pngFilterAverage:
        return (left + above) / 2;
    case pngFilterPaeth:
        return pngPaeth(left, above, aboveLeft);
    default:
        return 0;
    }
}

#endif
