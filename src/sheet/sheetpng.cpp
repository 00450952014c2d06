#include "sheetpng.h"
#include "byteorder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int paletteMax = 256;

enum Filter : unsigned char { filterNone = 0, filterSub = 1, filterUp = 2 };

void putChunk(std::vector<unsigned char> *out, const char type[4], const unsigned char *data,
              std::size_t size) {
    appendBig32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a length in uInt: a chunk of several gigabytes in pieces.
    for (std::size_t at = start; at < out->size();) {
        const std::size_t piece = std::min<std::size_t>(out->size() - at, 1u << 30);
        crc = crc32(crc, out->data() + at, static_cast<uInt>(piece));
        at += piece;
    }
    appendBig32(out, static_cast<std::uint32_t>(crc));
}

// The image as PNG's scanlines, unfiltered: palette indexes packed at depth bits, or the
// colours themselves at depth 0 (true colour). Returns the palette, empty for true colour.
struct Scanlines {
    int depth;  // 1, 2, 4 or 8 with a palette; 8 in true colour
    bool indexed;
    std::vector<Rgb> palette;
    std::size_t rowBytes;
    std::vector<unsigned char> rows;  // height * rowBytes
};

Scanlines scanlinesOf(const std::vector<Rgb> &image, int width, int height) {
    Scanlines lines{};
    // The colours, in the order they first appear, each pixel's index in its place; a run of
    // one colour (most of a sheet) is looked up once.
    std::vector<unsigned char> indexes(image.size());
    Rgb last = {};
    int lastIndex = -1;
    for (std::size_t i = 0; i < image.size(); i++) {
        if (lastIndex < 0 || !(image[i] == last)) {
            last = image[i];
            lastIndex = -1;
            for (std::size_t p = 0; p < lines.palette.size(); p++) {
                if (lines.palette[p] == last) {
                    lastIndex = static_cast<int>(p);
                    break;
                }
            }
            if (lastIndex < 0) {
                if (lines.palette.size() == paletteMax) {
                    lines.palette.clear();
                    break;
                }
                lastIndex = static_cast<int>(lines.palette.size());
                lines.palette.push_back(last);
            }
        }
        indexes[i] = static_cast<unsigned char>(lastIndex);
    }
    lines.indexed = !lines.palette.empty();
    if (!lines.indexed) {
        lines.depth = 8;
        lines.rowBytes = static_cast<std::size_t>(width) * 3;
        lines.rows.resize(lines.rowBytes * height);
        std::memcpy(lines.rows.data(), image.data(), lines.rows.size());
        return lines;
    }
    const std::size_t colours = lines.palette.size();
    lines.depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
    if (lines.depth == 8) {
        lines.rowBytes = static_cast<std::size_t>(width);
        lines.rows = std::move(indexes);
        return lines;
    }
    const int perByte = 8 / lines.depth;
    lines.rowBytes = (static_cast<std::size_t>(width) + perByte - 1) / perByte;
    lines.rows.assign(lines.rowBytes * height, 0);
    for (int y = 0; y < height; y++) {
        const unsigned char *from = indexes.data() + static_cast<std::size_t>(y) * width;
        unsigned char *to = lines.rows.data() + y * lines.rowBytes;
        // The leftmost pixel in the byte's highest bits.
        for (int x = 0; x < width; x++) {
            const int shift = 8 - lines.depth * (x % perByte + 1);
            to[x / perByte] = static_cast<unsigned char>(to[x / perByte] | from[x] << shift);
        }
    }
    return lines;
}

// How far the filtered bytes are from zero, taken as signed: the smaller, the better they
// compress, as a rule of thumb.
std::uint64_t distanceFromZero(const unsigned char *bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i++) {
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    }
    return sum;
}

// Which rows that repeat the one above become zeros through Up. Zeros compress to almost
// nothing, a row as it stands to a match with the row above; zeroing every other repeat lets
// deflate match the rows two apart, as a pair, which at small scales beats both.
enum class Repeats { kept, zeroed, everyOther };

// The filtered image data: each row, its filter byte first. Rows that repeat the one above
// become zeros as repeats says. Other rows keep their indexes as they are, which compress best
// with a palette; in true colour, each row takes whichever of None, Sub and Up leaves its
// bytes nearest zero.
std::vector<unsigned char> filtered(const Scanlines &lines, int height, Repeats repeats) {
    const std::size_t rowBytes = lines.rowBytes;
    const std::size_t pixelBytes = lines.indexed ? 1 : 3;
    std::vector<unsigned char> data((rowBytes + 1) * height);
    std::vector<unsigned char> sub(rowBytes);
    std::vector<unsigned char> up(rowBytes);
    int run = 0;  // the rows above that this one repeats, up to the first that differs
    for (int y = 0; y < height; y++) {
        const unsigned char *row = lines.rows.data() + y * rowBytes;
        const unsigned char *above = y > 0 ? row - rowBytes : nullptr;
        unsigned char *to = data.data() + y * (rowBytes + 1);
        run = above != nullptr && std::memcmp(row, above, rowBytes) == 0 ? run + 1 : 0;
        if ((repeats == Repeats::zeroed && run > 0) || (repeats == Repeats::everyOther && run % 2 == 1)) {
            to[0] = filterUp;
            std::memset(to + 1, 0, rowBytes);
            continue;
        }
        to[0] = filterNone;
        std::memcpy(to + 1, row, rowBytes);
        if (lines.indexed) {
            continue;
        }
        std::uint64_t best = distanceFromZero(row, rowBytes);
        for (std::size_t i = 0; i < rowBytes; i++) {
            sub[i] = static_cast<unsigned char>(row[i] - (i >= pixelBytes ? row[i - pixelBytes] : 0));
            up[i] = static_cast<unsigned char>(row[i] - (above != nullptr ? above[i] : 0));
        }
        for (const auto &[filter, bytes] : {std::pair{filterSub, &sub}, std::pair{filterUp, &up}}) {
            const std::uint64_t distance = distanceFromZero(bytes->data(), rowBytes);
            if (distance < best) {
                best = distance;
                to[0] = filter;
                std::memcpy(to + 1, bytes->data(), rowBytes);
            }
        }
    }
    return data;
}

// zlib's stream of data at its best level with the strategy given, or false when zlib fails.
bool compressed(const std::vector<unsigned char> &data, int strategy, std::vector<unsigned char> *out) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, strategy) != Z_OK) {
        return false;
    }
    out->clear();
    stream.next_in = const_cast<unsigned char *>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    // The stream's bytes as they come, a fraction of the data's; on the heap, as the web page's
    // module has a small stack.
    std::vector<unsigned char> piece(64 << 10);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        status = deflate(&stream, Z_FINISH);
        out->insert(out->end(), piece.begin(), piece.end() - stream.avail_out);
    }
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

// Up to this many bytes of scanlines (a sheet at the default scale and below), the image data
// is compressed in four ways, and the smallest kept: each takes a few milliseconds. With the
// repeated rows kept, by zlib's default and its filtered strategy (the better with few
// repeats, at scale 1); with every other one zeroed, and with all zeroed, by the default one.
// A larger sheet is mostly repeated rows, and zeroing them all gives a fraction of the bytes
// that keeping them does.
constexpr std::size_t triedBytesMax = std::size_t{512} << 10;

// The image data, compressed, or false when zlib fails.
bool imageData(const Scanlines &lines, int height, std::vector<unsigned char> *idat) {
    if (lines.rows.size() > triedBytesMax) {
        return compressed(filtered(lines, height, Repeats::zeroed), Z_DEFAULT_STRATEGY, idat);
    }
    idat->clear();
    std::vector<unsigned char> candidate;
    for (const Repeats repeats : {Repeats::kept, Repeats::everyOther, Repeats::zeroed}) {
        const std::vector<unsigned char> data = filtered(lines, height, repeats);
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED}) {
            if (repeats != Repeats::kept && strategy == Z_FILTERED) {
                continue;
            }
            if (!compressed(data, strategy, &candidate)) {
                return false;
            }
            if (idat->empty() || candidate.size() < idat->size()) {
                idat->swap(candidate);
            }
        }
    }
    return true;
}

}  // namespace

bool encodeSheetPng(const std::vector<Rgb> &image, int width, int height, std::vector<unsigned char> *png) {
    static_assert(sizeof(Rgb) == 3, "true colour copies the colours as bytes");
    const Scanlines lines = scanlinesOf(image, width, height);
    std::vector<unsigned char> idat;
    if (!imageData(lines, height, &idat)) {
        return false;
    }
    png->clear();
    const unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    png->insert(png->end(), signature, signature + sizeof signature);
    std::vector<unsigned char> header;
    appendBig32(&header, static_cast<std::uint32_t>(width));
    appendBig32(&header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<unsigned char>(lines.depth));
    header.push_back(lines.indexed ? 3 : 2);  // colour type: palette, or RGB
    header.insert(header.end(), {0, 0, 0});   // deflate, adaptive filtering, not interlaced
    putChunk(png, "IHDR", header.data(), header.size());
    if (lines.indexed) {
        putChunk(png, "PLTE", &lines.palette[0].red, lines.palette.size() * 3);
    }
    putChunk(png, "IDAT", idat.data(), idat.size());
    putChunk(png, "IEND", nullptr, 0);
    return true;
}
