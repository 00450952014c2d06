#include "sheetpng.h"
#include "byteorder.h"
#include "pngformat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Scanlines is the image as PNG's scanlines, unfiltered: palette indexes packed at depth bits,
// or the colours themselves (true colour), with the palette, empty for true colour.
struct Scanlines {
    int depth;  // 1, 2, 4 or 8 with a palette; 8 in true colour
    bool indexed;
    std::vector<Rgb> palette;
    std::size_t rowBytes;
    std::vector<unsigned char> packed;   // height * rowBytes, with a palette
    const unsigned char *rows;           // height * rowBytes: packed's, or the image's own colours
    std::vector<unsigned char> repeats;  // for each row, whether it is the one above again
    bool enlarged;                       // whether most rows repeat the one above
};

Scanlines scanlinesOf(const std::vector<Rgb> &image, int width, int height) {
    Scanlines lines{};
    // The colours, in the order they first appear, each pixel's index in its place; a run of
    // one colour (most of a sheet) is looked up once, and a row that repeats the one above (most
    // rows of an enlarged sheet) takes its indexes.
    // Taken row by row, as a sheet of more than 256 colours may stop early.
    std::vector<unsigned char> indexes;
    indexes.reserve(image.size());
    Rgb last = {};
    int lastIndex = -1;
    const std::size_t pixels = static_cast<std::size_t>(width);
    lines.repeats.assign(height, 0);
    int repeated = 0;
    for (int y = 1; y < height; y++) {
        const Rgb *row = image.data() + y * pixels;
        lines.repeats[y] =
            static_cast<unsigned char>(std::memcmp(row, row - pixels, pixels * sizeof(Rgb)) == 0);
        repeated += lines.repeats[y];
    }
    lines.enlarged = repeated > height / 2;
    lines.indexed = true;
    for (std::size_t start = 0; start < image.size() && lines.indexed; start += pixels) {
        indexes.resize(start + pixels);
        if (lines.repeats[start / pixels] != 0) {
            std::memcpy(&indexes[start], &indexes[start - pixels], pixels);
            continue;
        }
        for (std::size_t i = start; i < start + pixels; i++) {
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
                    if (lines.palette.size() == pngPaletteMax) {
                        lines.indexed = false;
                        break;
                    }
                    lastIndex = static_cast<int>(lines.palette.size());
                    lines.palette.push_back(last);
                }
            }
            indexes[i] = static_cast<unsigned char>(lastIndex);
        }
    }
    if (!lines.indexed) {
        lines.palette.clear();
        lines.depth = 8;
        lines.rowBytes = pixels * 3;
        lines.rows = reinterpret_cast<const unsigned char *>(image.data());
        return lines;
    }
    const std::size_t colours = lines.palette.size();
    lines.depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
    if (lines.depth == 8) {
        lines.rowBytes = pixels;
        lines.packed = std::move(indexes);
        lines.rows = lines.packed.data();
        return lines;
    }
    const int perByte = 8 / lines.depth;
    lines.rowBytes = (pixels + perByte - 1) / perByte;
    lines.packed.assign(lines.rowBytes * height, 0);
    for (int y = 0; y < height; y++) {
        const unsigned char *from = indexes.data() + static_cast<std::size_t>(y) * width;
        unsigned char *to = lines.packed.data() + y * lines.rowBytes;
        // The leftmost pixel in the byte's highest bits.
        for (int x = 0; x < width; x++) {
            const int shift = 8 - lines.depth * (x % perByte + 1);
            to[x / perByte] = static_cast<unsigned char>(to[x / perByte] | from[x] << shift);
        }
    }
    lines.rows = lines.packed.data();
    return lines;
}

// distanceFromZero is how far the filtered bytes are from zero, taken as signed: the smaller,
// the better they compress, as a rule of thumb.
std::uint64_t distanceFromZero(const unsigned char *bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i++) {
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    }
    return sum;
}

constexpr int filters = pngFilterPaeth + 1;  // None, Sub, Up, Average, Paeth

// filterRow filters a row by filter into to: above is the row before (zeros above the first),
// the byte of the same sample to the left pixelBytes back.
void filterRow(int filter, const unsigned char *row, const unsigned char *above, std::size_t bytes,
               std::size_t pixelBytes, unsigned char *to) {
    for (std::size_t i = 0; i < bytes; i++) {
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int aboveLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
        const int predicted = pngPredicted(filter, left, above[i], aboveLeft);
        to[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

// eachRow is the choice of how the rows are filtered, beside one filter for all: each by
// whichever of the five leaves its bytes nearest zero (the choice libpng makes).
constexpr int eachRow = filters;

// goodLength, lazyLength, niceLength and bestChain are zlib's figures for its best level (good 32,
// lazy and nice 258, a chain of 4096). Where most rows repeat the one above (an enlarged sheet),
// the search for the other rows goes along a chain of 128: their runs of zeros fill the chains with
// places whose matches are no longer (at scale 16, zlib's chain took over a third longer for at
// most 1% fewer bytes). A quick look (a chain of 64) is enough to tell which way of filtering
// compresses best.
constexpr int goodLength = 32;
constexpr int lazyLength = 258;
constexpr int niceLength = 258;
constexpr int bestChain = 4096;
constexpr int enlargedChain = 128;
constexpr int quickChain = 64;
constexpr int windowBits = 15;  // zlib's largest window, 32 KB
constexpr int memoryLevel = 7;

// repeatShortChain is the chain for a repeated row where a long one would not pay. A repeated row
// is Up's zeros: its longest matches are found at once, one byte back, but at the end of its zeros
// the match that goes on over the next row's filter byte lies a row back, a walk along every zero
// between. That match is worth the walk where zlib's chain reaches a row back; on a longer row (or
// for a quick look) the chain is cut short, as the walk would only fail.
constexpr int repeatShortChain = 16;

// compressedRows makes zlib's stream of the rows from first to end, filtered as choice says (a
// filter, or eachRow), each row its filter byte first, by the strategy given, or false when zlib
// fails. A row that repeats the one above is Up's zeros whatever the choice, as zeros compress to
// almost nothing (most rows of a large sheet repeat the one above); of a run of them, only the
// first repeatsKept are taken. The rows go to zlib one by one, its search tuned for each kind of
// row as it comes; the same calls give the same bytes.
bool compressedRows(const Scanlines &lines, int first, int end, int repeatsKept, int choice, int strategy,
                    bool quick, std::vector<unsigned char> *out) {
    const std::size_t rowBytes = lines.rowBytes;
    const std::size_t pixelBytes = lines.indexed ? 1 : 3;
    z_stream stream{};
    // The deflate stream alone, its wrapper written here, so that a repeated row's checksum is
    // taken once for all (zlib's would read every byte of every one). zlib's memory 7, its hash
    // table half the default's (8): the default made the sheets at most 0.9% smaller (at scale 16
    // in true colour, 0.3% with a palette, none at 1 or 4), and took 5% longer there; the larger
    // table (9) took longer still.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -windowBits, memoryLevel, strategy) != Z_OK) {
        return false;
    }
    out->clear();
    // zlib's header: deflate with its window's size, the best level's flags, no dictionary, and
    // the check that makes the two bytes a multiple of 31.
    constexpr unsigned bestLevelFlags = 3;
    unsigned header = (Z_DEFLATED + ((windowBits - 8) << 4)) << 8 | bestLevelFlags << 6;
    header += 31 - header % 31;
    out->push_back(static_cast<unsigned char>(header >> 8));
    out->push_back(static_cast<unsigned char>(header));
    uLong adler = adler32(0L, Z_NULL, 0);
    // Each row with its filter byte first; the rows and the stream's bytes as they come on the
    // heap, as the web page's module has a small stack.
    const std::vector<unsigned char> zeros(rowBytes, 0);
    std::vector<unsigned char> repeat(rowBytes + 1, 0);
    repeat[0] = pngFilterUp;
    const uLong repeatAdler = adler32(adler32(0L, Z_NULL, 0), repeat.data(), static_cast<uInt>(rowBytes + 1));
    std::vector<unsigned char> trial(rowBytes);
    std::vector<unsigned char> best(rowBytes + 1);
    std::vector<unsigned char> piece(64 << 10);
    // zlib takes all of the input while it has room for what it makes of it.
    const auto put = [&stream, &piece, out](const unsigned char *data, std::size_t size, int flush) {
        stream.next_in = const_cast<unsigned char *>(data);
        stream.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            status = deflate(&stream, flush);
            out->insert(out->end(), piece.begin(), piece.end() - stream.avail_out);
        } while (status == Z_OK && stream.avail_out == 0);
        return status;
    };
    const int rowChain = quick ? quickChain : lines.enlarged ? enlargedChain : bestChain;
    const int repeatChain = !quick && rowBytes + 1 <= bestChain ? bestChain : repeatShortChain;
    int tunedFor = -1;  // whether zlib is tuned for a repeated row (1) or another (0)
    int run = 0;        // repeated rows since the last other one
    int status = Z_OK;
    for (int y = first; y < end && status == Z_OK; y++) {
        const unsigned char *row = lines.rows + y * rowBytes;
        const unsigned char *above = y > 0 ? row - rowBytes : zeros.data();
        const bool repeats = lines.repeats[y] != 0;
        run = repeats ? run + 1 : 0;
        if (run > repeatsKept) {
            continue;
        }
        if (static_cast<int>(repeats) != tunedFor) {
            tunedFor = repeats ? 1 : 0;
            status =
                deflateTune(&stream, goodLength, lazyLength, niceLength, repeats ? repeatChain : rowChain);
        }
        if (status == Z_OK && !repeats) {
            int chosen = choice;
            if (choice == eachRow) {
                std::uint64_t nearest = UINT64_MAX;
                for (int filter = 0; filter < filters; filter++) {
                    filterRow(filter, row, above, rowBytes, pixelBytes, trial.data());
                    const std::uint64_t distance = distanceFromZero(trial.data(), rowBytes);
                    if (distance < nearest) {
                        nearest = distance;
                        chosen = filter;
                        std::memcpy(best.data() + 1, trial.data(), rowBytes);
                    }
                }
            } else {
                filterRow(choice, row, above, rowBytes, pixelBytes, best.data() + 1);
            }
            best[0] = static_cast<unsigned char>(chosen);
        }
        if (status == Z_OK) {
            status = put(repeats ? repeat.data() : best.data(), rowBytes + 1, Z_NO_FLUSH);
            adler = repeats ? adler32_combine(adler, repeatAdler, static_cast<z_off_t>(rowBytes + 1))
                            : adler32(adler, best.data(), static_cast<uInt>(rowBytes + 1));
        }
    }
    if (status == Z_OK) {
        status = put(nullptr, 0, Z_FINISH);
    }
    deflateEnd(&stream);
    appendBig32(out, static_cast<std::uint32_t>(adler));
    return status == Z_STREAM_END;
}

// imageData makes the image data, compressed, or returns false when zlib fails. Each way that
// matters is tried on a sample (a sixteenth of the rows from the middle, at least 64, quickly
// compressed; of a run of repeated rows only as many as fill zlib's window, so that every other row
// has behind it what it has in the whole): one filter for every row (None, Sub, Up, Paeth; Average
// never wins here) or each row's own, by zlib's default strategy, then the best of them by its
// filtered strategy too. The way whose sample is smallest compresses the whole. On a sheet's
// pictures the filters' order changes with the scale: None keeps the runs of a small picture's
// colours, Up the rows of an enlarged one that lie too far apart for deflate.
bool imageData(const Scanlines &lines, int height, std::vector<unsigned char> *idat) {
    const int sampleRows = std::min(height, std::max(64, height / 16));
    const int first = (height - sampleRows) / 2;
    const int end = first + sampleRows;
    const int repeatsKept = (1 << windowBits) / static_cast<int>(lines.rowBytes + 1) + 1;
    int chosen = pngFilterNone;
    idat->clear();
    std::vector<unsigned char> candidate;
    for (const int choice :
         {int{pngFilterNone}, int{pngFilterSub}, int{pngFilterUp}, int{pngFilterPaeth}, eachRow}) {
        if (!compressedRows(lines, first, end, repeatsKept, choice, Z_DEFAULT_STRATEGY, true, &candidate)) {
            return false;
        }
        if (idat->empty() || candidate.size() < idat->size()) {
            idat->swap(candidate);
            chosen = choice;
        }
    }
    if (!compressedRows(lines, first, end, repeatsKept, chosen, Z_FILTERED, true, &candidate)) {
        return false;
    }
    const int strategy = candidate.size() < idat->size() ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    return compressedRows(lines, 0, height, height, chosen, strategy, false, idat);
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
    png->insert(png->end(), std::begin(pngSignature), std::end(pngSignature));
    std::vector<unsigned char> header;
    appendBig32(&header, static_cast<std::uint32_t>(width));
    appendBig32(&header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<unsigned char>(lines.depth));
    header.push_back(lines.indexed ? 3 : 2);  // colour type: palette, or RGB
    header.insert(header.end(), {0, 0, 0});   // deflate, adaptive filtering, not interlaced
    appendPngChunk(png, "IHDR", header.data(), header.size());
    if (lines.indexed) {
        appendPngChunk(png, "PLTE", &lines.palette[0].red, lines.palette.size() * pngPaletteEntryBytes);
    }
    appendPngChunk(png, "IDAT", idat.data(), idat.size());
    appendPngChunk(png, "IEND", nullptr, 0);
    return true;
}
