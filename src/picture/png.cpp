/*
 * Walks a PNG's chunks ahead of the decoder, without inflating any image data, and words the
 * reasons for a refusal. readPngSize goes no further than the signature and IHDR, so a caller
 * learns the size before it allocates pixels. checkPngChunks runs those same checks, then goes
 * through the chunks after IHDR and fills a PngChunks, from which pngFailure later words a failure
 * of the decoder. Both readers call chunkWhole before they look at a chunk's type, data or
 * checksum, as the helpers for these do no bounds check of their own.
 */
#include "png.h"
#include "byteorder.h"
#include "formatted.h"
#include "messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stb.h"

namespace {

constexpr unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int signatureBytes = sizeof signature;
constexpr int chunkOverhead = 12;  // length, type and checksum
constexpr std::uint32_t headerBytes = 13;
constexpr std::uint32_t chunkLengthMax = 0x7fffffff;
constexpr std::uint32_t paletteBytesMax = 3 * 256;

// A chunk's type as it can be shown: its four bytes, any that is not a letter as '?'.
std::string typeOf(const unsigned char *chunk) {
    // A chunk pointer here points at the length field, so the type is bytes 4 to 7.
    std::string type(chunk + 4, chunk + 8);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?'; });
    return type;
}

bool isType(const unsigned char *chunk, const char *type) { return std::memcmp(chunk + 4, type, 4) == 0; }

// Critical chunks (an upper-case first letter) a decoder may not skip: their checksums count.
bool critical(const unsigned char *chunk) { return chunk[4] >= 'A' && chunk[4] <= 'Z'; }

// The checksum covers the type and the data but not the length, hence the 4 added to both start
// and count. For IHDR's 13 data bytes it runs over 17 bytes from offset 4 and is compared with the
// value stored at offset 21.
bool checksumHolds(const unsigned char *chunk, std::uint32_t length) {
    return pngChunkCrc(chunk + 4, static_cast<int>(length + 4)) == readBig32(chunk + 8 + length);
}

// Whether the chunk at at lies whole in the file; else why, as a cut.
bool chunkWhole(int size, const unsigned char *file, int at, std::string *why) {
    // Length and type take 8 bytes; with fewer left, neither the length nor the type for a message
    // could be read.
    if (size - at < 8) {
        *why =
            formatted(_("PNG cut short: the file ends after %d bytes, inside the length and type of a chunk "
                        "at byte %d"),
                      size, at);
        return false;
    }
    const std::uint32_t length = readBig32(file + at);
    if (length > chunkLengthMax) {
        *why = formatted(_("PNG whose %s chunk at byte %d claims %u bytes, more than a chunk holds"),
                         typeOf(file + at).c_str(), at, static_cast<unsigned>(length));
        return false;
    }
    // Summed in 64 bits, since 0x7fffffff + 12 does not fit an int. Past this test the chunk's end
    // is at most size, so callers may add its length to at as an int.
    if (static_cast<std::int64_t>(size) - at < static_cast<std::int64_t>(length) + chunkOverhead) {
        *why = formatted(_("PNG cut short: the file ends after %d bytes, inside its %s chunk at byte %d"),
                         size, typeOf(file + at).c_str(), at);
        return false;
    }
    return true;
}

bool goodChecksum(const unsigned char *file, int at, std::string *why) {
    // A chunk with a lower-case first letter, such as tRNS, passes even when its checksum is
    // wrong.
    if (critical(file + at) && !checksumHolds(file + at, readBig32(file + at))) {
        *why =
            formatted(_("PNG whose %s chunk at byte %d fails its checksum"), typeOf(file + at).c_str(), at);
        return false;
    }
    return true;
}

// Whether a depth is one that PNG has for the colour type.
bool depthOfType(int depth, int type) {
    switch (type) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

}  // namespace

// Four bytes are enough here, so that a PNG damaged later in its signature still counts as one and
// gets readPngSize's message about it.
bool looksLikePng(const unsigned char *file, int size) {
    return size >= 4 && std::memcmp(file, signature, 4) == 0;
}

bool readPngSize(const unsigned char *file, int size, int *width, int *height, std::string *why) {
    if (size < signatureBytes || std::memcmp(file, signature, signatureBytes) != 0) {
        *why = size < signatureBytes
                   ? formatted(_("PNG cut short: the file ends after %d bytes, inside its signature"), size)
                   : std::string(_("PNG whose signature is damaged (its line ends converted?)"));
        return false;
    }
    const int at = signatureBytes;
    if (!chunkWhole(size, file, at, why)) {
        return false;
    }
    // The length must be exactly 13 before the fields are read: with chunkWhole passed, this puts
    // fields[0] to fields[12] inside the file.
    if (!isType(file + at, "IHDR") || readBig32(file + at) != headerBytes) {
        *why = formatted(_("PNG whose first chunk is %s of %u bytes, not IHDR of 13"),
                         typeOf(file + at).c_str(), static_cast<unsigned>(readBig32(file + at)));
        return false;
    }
    if (!goodChecksum(file, at, why)) {
        return false;
    }
    const unsigned char *fields = file + at + 8;
    const std::uint32_t w = readBig32(fields);
    const std::uint32_t h = readBig32(fields + 4);
    // The upper bound also lets both values fit an int.
    if (w == 0 || h == 0 || w > chunkLengthMax || h > chunkLengthMax) {
        *why = formatted(_("PNG whose IHDR chunk gives a size of %ux%u, which no PNG has"),
                         static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    if (!depthOfType(fields[8], fields[9])) {
        *why = formatted(_("PNG whose IHDR chunk gives %d bits of colour type %d, which no PNG has"),
                         fields[8], fields[9]);
        return false;
    }
    if (fields[10] != 0 || fields[11] != 0 || fields[12] > 1) {
        *why = formatted(
            _("PNG whose IHDR chunk gives compression %d, filter %d and interlace %d: only 0, 0 and "
              "0 or 1 exist"),
            fields[10], fields[11], fields[12]);
        return false;
    }
    *width = static_cast<int>(w > INT32_MAX ? INT32_MAX : w);
    *height = static_cast<int>(h > INT32_MAX ? INT32_MAX : h);
    return true;
}

bool checkPngChunks(const unsigned char *file, int size, PngChunks *chunks, std::string *why) {
    *chunks = PngChunks{false, -1, size};
    int width = 0;
    int height = 0;
    if (!readPngSize(file, size, &width, &height, why)) {
        return false;
    }
    bool images = false;
    // Starts at byte 33, just past the signature (8) and IHDR (12 + 13). A file that ends there
    // skips the loop and is refused below for having no image data.
    for (int at = signatureBytes + chunkOverhead + static_cast<int>(headerBytes); at < size;) {
        if (!chunkWhole(size, file, at, why) || !goodChecksum(file, at, why)) {
            return false;
        }
        const std::uint32_t length = readBig32(file + at);
        if (isType(file + at, "PLTE") && (length == 0 || length % 3 != 0 || length > paletteBytesMax)) {
            *why = formatted(_("PNG whose PLTE chunk at byte %d holds %u bytes, not 1 to 256 colours of 3"),
                             at, static_cast<unsigned>(length));
            return false;
        }
        // The first tRNS chunk's place is kept for pngFailure; -1 means none was met.
        if (isType(file + at, "tRNS") && chunks->tRnsAt < 0) {
            chunks->tRnsAt = at;
        }
        if (isType(file + at, "IHDR")) {
            *why = formatted(_("PNG with a second IHDR chunk at byte %d"), at);
            return false;
        }
        images = images || isType(file + at, "IDAT");
        if (isType(file + at, "IEND")) {
            chunks->ended = true;
            // Bytes after IEND are not looked at.
            break;
        }
        at += chunkOverhead + static_cast<int>(length);
    }
    // A missing IEND alone is no refusal: with an IDAT present the result is true and ended stays
    // false, which decode in picture.cpp answers by appending an IEND.
    if (!images) {
        *why = chunks->ended
                   ? std::string(_("PNG with no image data: no IDAT chunk before IEND"))
                   : formatted(_("PNG cut short: the file ends after %d bytes, before its image data"), size);
        return false;
    }
    return true;
}

// The reasons are compared with the decoder's own short texts, so they must match its wording. The
// named reasons come first, as they say more than a missing IEND does; a null, empty or unlisted
// reason falls through to the last two messages, chosen by whether IEND was found.
std::string pngFailure(const char *reason, int width, int height, const PngChunks &chunks) {
    const std::string r = reason != nullptr ? reason : "";
    if (r == "outofmem" || r == "too large") {
        return formatted(_("PNG too large: its image data inflates to far more than its %dx%d pixels need"),
                         width, height);
    }
    if (r.compare(0, 4, "tRNS") == 0 || r == "bad tRNS len") {
        return formatted(_("PNG whose tRNS chunk at byte %d does not fit its colours"), chunks.tRnsAt);
    }
    if (r == "no PLTE") {
        return _("PNG of palette colours with no PLTE chunk before its image data");
    }
    if (!chunks.ended) {
        return formatted(_("PNG cut short: the file ends after %d bytes, before its image data is complete"),
                         chunks.fileBytes);
    }
    return formatted(_("PNG whose image data (IDAT) does not inflate into its %dx%d pixels"), width, height);
}
