#include "sheetpng.h"
#include "byteorder.h"
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int paletteMax = 256;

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

constexpr int filters = 5;  // None, Sub, Up, Average, Paeth

// A row filtered by filter into to: above is the row before (zeros above the first), the byte
// of the same sample to the left pixelBytes back.
void filterRow(int filter, const unsigned char *row, const unsigned char *above, std::size_t bytes,
               std::size_t pixelBytes, unsigned char *to) {
    for (std::size_t i = 0; i < bytes; i++) {
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int aboveLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
        int predicted = 0;
        switch (filter) {
        case pngFilterSub:
            predicted = left;
            break;
        case pngFilterUp:
            predicted = above[i];
            break;
        case pngFilterAverage:
            predicted = (left + above[i]) / 2;
            break;
        case pngFilterPaeth:
            predicted = pngPaeth(left, above[i], aboveLeft);
            break;
        default:
            break;
        }
        to[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

// How the rows are filtered: all by one filter, or each by whichever of the five leaves its
// bytes nearest zero (the choice libpng makes).
constexpr int eachRow = filters;

// The filtered image data of the rows from first to end: each row, its filter byte first,
// filtered as choice says (a filter, or eachRow); but a row that repeats the one above is Up's
// zeros whatever the choice, as zeros compress to almost nothing (most rows of a large sheet
// repeat the one above).
std::vector<unsigned char> filtered(const Scanlines &lines, int first, int end, int choice) {
    const std::size_t rowBytes = lines.rowBytes;
    const std::size_t pixelBytes = lines.indexed ? 1 : 3;
    std::vector<unsigned char> data;
    data.reserve((rowBytes + 1) * (end - first));
    const std::vector<unsigned char> zeros(rowBytes, 0);
    std::vector<unsigned char> trial(rowBytes);
    std::vector<unsigned char> best(rowBytes);
    for (int y = first; y < end; y++) {
        const unsigned char *row = lines.rows.data() + y * rowBytes;
        const unsigned char *above = y > 0 ? row - rowBytes : zeros.data();
        if (y > 0 && std::memcmp(row, above, rowBytes) == 0) {
            data.push_back(pngFilterUp);
            data.insert(data.end(), zeros.begin(), zeros.end());
            continue;
        }
        int chosen = choice;
        if (choice == eachRow) {
            std::uint64_t nearest = UINT64_MAX;
            for (int filter = 0; filter < filters; filter++) {
                filterRow(filter, row, above, rowBytes, pixelBytes, trial.data());
                const std::uint64_t distance = distanceFromZero(trial.data(), rowBytes);
                if (distance < nearest) {
                    nearest = distance;
                    chosen = filter;
                    best.swap(trial);
                }
            }
        } else {
            filterRow(choice, row, above, rowBytes, pixelBytes, best.data());
        }
        data.push_back(static_cast<unsigned char>(chosen));
        data.insert(data.end(), best.begin(), best.end());
    }
    return data;
}

// zlib's stream of data at its best level with the strategy given, or false when zlib fails.
// A quick one looks at fewer earlier places for each match (the longest part of the work on
// rows of few colours): enough to tell which way of filtering compresses best.
bool compressed(const std::vector<unsigned char> &data, int strategy, bool quick,
                std::vector<unsigned char> *out) {
    z_stream stream{};
    // zlib's default memory (8): its larger hash table (9) made the sheets no smaller but for
    // 0.4% at scale 16 in true colour, and took 8% longer there.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        return false;
    }
    // zlib's own figures for its best level (good 32, lazy and nice 258), but for the chain.
    constexpr int quickChain = 64;
    if (quick && deflateTune(&stream, 32, 258, 258, quickChain) != Z_OK) {
        deflateEnd(&stream);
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

// The image data, compressed, or false when zlib fails. Each way that matters is tried on a
// sample (a sixteenth of the rows from the middle, at least 64, quickly compressed): one filter
// for every row (None, Sub, Up, Paeth; Average never wins here) or each row's own, by zlib's
// default strategy, then the best of them by its filtered strategy too. The way whose sample
// is smallest compresses the whole. On a sheet's pictures the filters' order changes with the
// scale: None keeps the runs of a small picture's colours, Up the rows of an enlarged one that
// lie too far apart for deflate.
bool imageData(const Scanlines &lines, int height, std::vector<unsigned char> *idat) {
    const int sampleRows = std::min(height, std::max(64, height / 16));
    const int first = (height - sampleRows) / 2;
    int chosen = pngFilterNone;
    std::vector<unsigned char> chosenSample;
    idat->clear();
    std::vector<unsigned char> candidate;
    for (const int choice :
         {int{pngFilterNone}, int{pngFilterSub}, int{pngFilterUp}, int{pngFilterPaeth}, eachRow}) {
        std::vector<unsigned char> sample = filtered(lines, first, first + sampleRows, choice);
        if (!compressed(sample, Z_DEFAULT_STRATEGY, true, &candidate)) {
            return false;
        }
        if (idat->empty() || candidate.size() < idat->size()) {
            idat->swap(candidate);
            chosen = choice;
            chosenSample.swap(sample);
        }
    }
    if (!compressed(chosenSample, Z_FILTERED, true, &candidate)) {
        return false;
    }
    const int strategy = candidate.size() < idat->size() ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    return compressed(filtered(lines, 0, height, chosen), strategy, false, idat);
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
