#include "png.h"
#include "byteorder.h"
#include "formatted.h"
#include "messages.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <zlib.h>

namespace {

constexpr std::uint32_t paletteBytesMax = pngPaletteEntryBytes * pngPaletteMax;

// typeOf is a chunk's type as it can be shown: its four bytes, any that is not a letter as '?'.
std::string typeOf(const unsigned char *chunk) {
    std::string type(chunk + pngChunkType, chunk + pngChunkData);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?'; });
    return type;
}

// chunkWhole says whether the chunk at at lies whole in the file; else why, as a cut.
bool chunkWhole(int size, const unsigned char *file, int at, std::string *why) {
    if (size - at < 8) {
        *why =
            formatted(_("PNG cut short: the file ends after %d bytes, inside the length and type of a chunk "
                        "at byte %d"),
                      size, at);
        return false;
    }
    const std::uint32_t length = pngChunkLength(file + at);
    if (length > pngChunkLengthMax) {
        *why = formatted(_("PNG whose %s chunk at byte %d claims %u bytes, more than a chunk holds"),
                         typeOf(file + at).c_str(), at, static_cast<unsigned>(length));
        return false;
    }
    if (static_cast<std::int64_t>(size) - at < static_cast<std::int64_t>(length) + pngChunkOverhead) {
        *why = formatted(_("PNG cut short: the file ends after %d bytes, inside its %s chunk at byte %d"),
                         size, typeOf(file + at).c_str(), at);
        return false;
    }
    return true;
}

// goodChecksum says whether the whole chunk at at is ancillary or has its checksum; else why.
bool goodChecksum(const unsigned char *file, int at, std::string *why) {
    if (pngCritical(file + at) && !pngChecksumHolds(file + at)) {
        *why =
            formatted(_("PNG whose %s chunk at byte %d fails its checksum"), typeOf(file + at).c_str(), at);
        return false;
    }
    return true;
}

// depthOfType says whether a depth is one that PNG has for the colour type.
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

bool looksLikePng(const unsigned char *file, int size) {
    return size >= 4 && std::memcmp(file, pngSignature, 4) == 0;
}

bool readPngHeader(const unsigned char *file, int size, PngHeader *header, std::string *why) {
    if (size < pngSignatureBytes || std::memcmp(file, pngSignature, pngSignatureBytes) != 0) {
        *why = size < pngSignatureBytes
                   ? formatted(_("PNG cut short: the file ends after %d bytes, inside its signature"), size)
                   : std::string(_("PNG whose signature is damaged (its line ends converted?)"));
        return false;
    }
    const int at = pngFirstChunk;
    if (!chunkWhole(size, file, at, why)) {
        return false;
    }
    if (!pngIsType(file + at, "IHDR") || pngChunkLength(file + at) != pngHeaderBytes) {
        *why = formatted(_("PNG whose first chunk is %s of %u bytes, not IHDR of 13"),
                         typeOf(file + at).c_str(), static_cast<unsigned>(pngChunkLength(file + at)));
        return false;
    }
    if (!goodChecksum(file, at, why)) {
        return false;
    }
    const unsigned char *fields = file + at + pngChunkData;
    const std::uint32_t w = readBig32(fields);
    const std::uint32_t h = readBig32(fields + 4);
    if (w == 0 || h == 0 || w > pngChunkLengthMax || h > pngChunkLengthMax) {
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
    header->width = static_cast<int>(w);
    header->height = static_cast<int>(h);
    header->depth = fields[8];
    header->colourType = fields[9];
    header->interlaced = fields[12] == 1;
    return true;
}

namespace {

// samplesOf is a colour type's samples a pixel.
int samplesOf(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Pass is one of Adam7's seven passes, each a smaller picture: every dx-th pixel from x0 of
// every dy-th row from y0; a picture not interlaced is one pass of every pixel.
struct Pass {
    int x0, y0, dx, dy;
};
constexpr Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass everyPixel[] = {{0, 0, 1, 1}};

struct Passes {
    const Pass *begin_;
    const Pass *end_;
    const Pass *begin() const { return begin_; }
    const Pass *end() const { return end_; }
};

Passes passesOf(const PngHeader &header) {
    return header.interlaced ? Passes{std::begin(adam7), std::end(adam7)}
                             : Passes{std::begin(everyPixel), std::end(everyPixel)};
}

int passWidth(const PngHeader &header, const Pass &pass) {
    return header.width > pass.x0 ? (header.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
}

int passHeight(const PngHeader &header, const Pass &pass) {
    return header.height > pass.y0 ? (header.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
}

// rowBytesOf is a row's bytes, its filter byte not counted, for a pass width pixels wide.
std::size_t rowBytesOf(const PngHeader &header, int width) {
    return (static_cast<std::size_t>(width) * samplesOf(header.colourType) * header.depth + 7) / 8;
}

// imageBytesOf is the filtered rows' bytes, each pass's rows with a filter byte each; a pass of
// no pixels has no rows.
std::size_t imageBytesOf(const PngHeader &header) {
    std::size_t bytes = 0;
    for (const Pass &pass : passesOf(header)) {
        const int width = passWidth(header, pass);
        const int height = passHeight(header, pass);
        if (width > 0 && height > 0) {
            bytes += static_cast<std::size_t>(height) * (1 + rowBytesOf(header, width));
        }
    }
    return bytes;
}

std::string damaged(const std::string &reason) {
    return formatted(_("PNG whose image data is damaged: %s"), reason.c_str());
}

// zlibReasons is every reason zlib's inflation can give (the messages inflate sets, and
// zError's for a status without one), as texts of the catalogue; their English is zlib's own.
// zlibReason shows one zlib has not been known to say as it stands.
constexpr const char *zlibReasons[] = {
    N_("incorrect header check"),
    N_("unknown compression method"),
    N_("invalid window size"),
    N_("unknown header flags set"),
    N_("header crc mismatch"),
    N_("invalid block type"),
    N_("invalid stored block lengths"),
    N_("too many length or distance symbols"),
    N_("invalid code lengths set"),
    N_("invalid bit length repeat"),
    N_("invalid code -- missing end-of-block"),
    N_("invalid literal/lengths set"),
    N_("invalid distances set"),
    N_("invalid literal/length code"),
    N_("invalid distance code"),
    N_("invalid distance too far back"),
    N_("incorrect data check"),
    N_("incorrect length check"),
    N_("need dictionary"),
    N_("stream end"),
    N_("file error"),
    N_("stream error"),
    N_("data error"),
    N_("insufficient memory"),
    N_("buffer error"),
    N_("incompatible version"),
};

std::string zlibReason(const char *english) {
    const auto *const found =
        std::find_if(std::begin(zlibReasons), std::end(zlibReasons),
                     [english](const char *known) { return std::strcmp(english, known) == 0; });
    return found != std::end(zlibReasons) ? _(*found) : english;
}

// damagedStream is why zlib stopped: its message when it set one, else its status's.
std::string damagedStream(const z_stream &stream, int status) {
    return damaged(zlibReason(stream.msg != nullptr ? stream.msg : zError(status)));
}

// readTransparency says whether a tRNS chunk fits the colours, as the palette and the chunks
// before it leave them; it sets the palette's alphas or the transparent colour.
bool readTransparency(const unsigned char *chunk, std::uint32_t length, const PngHeader &header,
                      bool afterImageData, PngData *data) {
    const unsigned char *bytes = chunk + pngChunkData;
    if (afterImageData || header.colourType == 4 || header.colourType == 6) {
        return false;
    }
    if (header.colourType == 3) {
        if (data->paletteEntries == 0 || length > static_cast<std::uint32_t>(data->paletteEntries)) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; i++) {
            data->palette[i][3] = bytes[i];
        }
        return true;
    }
    const int samples = samplesOf(header.colourType);
    if (length != static_cast<std::uint32_t>(2 * samples)) {
        return false;
    }
    // Below 16 bits a sample, only its low bits count.
    const unsigned mask = header.depth == 16 ? 0xffff : (1u << header.depth) - 1;
    for (int k = 0; k < samples; k++) {
        const unsigned char *sample = bytes + static_cast<std::ptrdiff_t>(k) * 2;
        data->key[k] = static_cast<std::uint16_t>(readBig16(sample) & mask);
    }
    data->keyed = true;
    return true;
}

// Inflation is zlib's inflation of the image data, its chunks fed in turn: the first bytes into
// the rows, any past them counted (and checked) but kept nowhere.
class Inflation {
public:
    explicit Inflation(PngData *data) : data_(data), spill_(std::size_t{16} << 10) {
        initStatus_ = inflateInit(&stream_);
        ready_ = initStatus_ == Z_OK;
    }
    Inflation(const Inflation &) = delete;
    Inflation &operator=(const Inflation &) = delete;
    ~Inflation() {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }

    // feed feeds the bytes of one chunk. It returns false with why when the stream is damaged,
    // goes on past its end, or inflates to more than pngInflatedMax.
    bool feed(const unsigned char *bytes, std::uint32_t size, const PngHeader &header, std::string *why) {
        if (!ready_) {
            *why = damagedStream(stream_, initStatus_);
            return false;
        }
        if (size == 0) {
            return true;
        }
        if (status_ == Z_STREAM_END) {
            *why = damaged(_("bytes follow the end of its stream"));
            return false;
        }
        stream_.next_in = const_cast<unsigned char *>(bytes);  // which zlib only reads
        stream_.avail_in = size;
        do {
            std::vector<unsigned char> &rows = data_->rows;
            unsigned char *to = spill_.data();
            std::size_t room = spill_.size();
            if (data_->inflatedBytes < rows.size()) {
                to = rows.data() + data_->inflatedBytes;
                room = std::min<std::size_t>(rows.size() - data_->inflatedBytes, UINT_MAX);
            }
            stream_.next_out = to;
            stream_.avail_out = static_cast<uInt>(room);
            status_ = inflate(&stream_, Z_NO_FLUSH);
            data_->inflatedBytes += room - stream_.avail_out;
            if (status_ == Z_BUF_ERROR) {
                status_ = Z_OK;  // no progress: all taken in and nothing held back
                break;
            }
        } while (status_ == Z_OK && (stream_.avail_in > 0 || stream_.avail_out == 0) &&
                 data_->inflatedBytes <= pngInflatedMax);
        if (data_->inflatedBytes > pngInflatedMax) {
            *why =
                formatted(_("PNG too large: its image data inflates to far more than its %dx%d pixels need"),
                          header.width, header.height);
            return false;
        }
        if (status_ == Z_STREAM_END && stream_.avail_in > 0) {
            *why = damaged(_("bytes follow the end of its stream"));
            return false;
        }
        if (status_ == Z_NEED_DICT) {
            *why = damaged(_("its stream asks for a preset dictionary, which PNG does not have"));
            return false;
        }
        if (status_ != Z_OK && status_ != Z_STREAM_END) {
            *why = damagedStream(stream_, status_);
            return false;
        }
        return true;
    }

    bool ended() const { return status_ == Z_STREAM_END; }

private:
    PngData *data_;
    std::vector<unsigned char> spill_;
    z_stream stream_{};
    int initStatus_ = Z_OK;
    bool ready_ = false;
    int status_ = Z_OK;
};

// withinPixelsMax says whether the header's pixels are no more than pngPixelsMax; else why.
bool withinPixelsMax(const PngHeader &header, std::string *why) {
    const std::int64_t pixels = static_cast<std::int64_t>(header.width) * header.height;
    if (pixels > pngPixelsMax) {
        *why = formatted(_("PNG of %dx%d pixels, more than this tool decodes"), header.width, header.height);
        return false;
    }
    return true;
}

// Piece is where one of the image data's chunks holds its part of the stream.
struct Piece {
    int at;
    std::uint32_t length;
};

// Taken is what one chunk after IHDR leaves of the walk: it goes on, the chunk is IEND, or the
// chunk is refused.
enum class Taken { on, ended, refused };

// takeChunk checks the chunk at at, whole in the file, against the header and the chunks before
// it, and takes what it gives the pixels into data, an image data chunk's place into images;
// a chunk refused says why.
Taken takeChunk(const unsigned char *file, int at, const PngHeader &header, PngData *data,
                std::vector<Piece> *images, std::string *why) {
    if (!goodChecksum(file, at, why)) {
        return Taken::refused;
    }
    const unsigned char *chunk = file + at;
    const std::uint32_t length = pngChunkLength(chunk);
    if (pngIsType(chunk, "IHDR")) {
        *why = formatted(_("PNG with a second IHDR chunk at byte %d"), at);
        return Taken::refused;
    }
    if (pngIsType(chunk, "PLTE")) {
        if (length == 0 || length % pngPaletteEntryBytes != 0 || length > paletteBytesMax) {
            *why = formatted(_("PNG whose PLTE chunk at byte %d holds %u bytes, not 1 to 256 colours of 3"),
                             at, static_cast<unsigned>(length));
            return Taken::refused;
        }
        data->paletteEntries = static_cast<int>(length / pngPaletteEntryBytes);
        for (int i = 0; i < pngPaletteMax; i++) {
            for (int k = 0; k < pngPaletteEntryBytes; k++) {
                data->palette[i][k] =
                    i < data->paletteEntries ? chunk[pngChunkData + pngPaletteEntryBytes * i + k] : 0;
            }
            data->palette[i][3] = 255;
        }
    } else if (pngIsType(chunk, "tRNS")) {
        if (!readTransparency(chunk, length, header, !images->empty(), data)) {
            *why = formatted(_("PNG whose tRNS chunk at byte %d does not fit its colours"), at);
            return Taken::refused;
        }
    } else if (pngIsType(chunk, "IDAT")) {
        if (header.colourType == 3 && data->paletteEntries == 0) {
            *why = _("PNG of palette colours with no PLTE chunk before its image data");
            return Taken::refused;
        }
        images->push_back({at + pngChunkData, length});
    } else if (pngIsType(chunk, "IEND")) {
        return Taken::ended;
    } else if (pngCritical(chunk)) {
        *why = formatted(_("PNG with the critical chunk %s, which this program does not know"),
                         typeOf(chunk).c_str());
        return Taken::refused;
    }
    return Taken::on;
}

}  // namespace

bool readPngData(const unsigned char *file, int size, const PngHeader &header, PngData *data,
                 std::string *why) {
    *data = PngData{};
    if (!withinPixelsMax(header, why)) {
        return false;
    }
    // The chunks first, every one checked, so that a refusal names the first fault in the file.
    std::vector<Piece> images;
    Taken last = Taken::on;
    const std::size_t stopped =
        forEachPngChunk(file, static_cast<std::size_t>(size), [&](std::size_t at, std::uint32_t) {
            // The first is IHDR, which readPngHeader read.
            last = at == pngFirstChunk ? Taken::on
                                       : takeChunk(file, static_cast<int>(at), header, data, &images, why);
            return last == Taken::on;
        });
    if (last == Taken::refused) {
        return false;
    }
    const bool ended = last == Taken::ended;
    if (!ended && stopped < static_cast<std::size_t>(size) &&
        !chunkWhole(size, file, static_cast<int>(stopped), why)) {
        return false;  // the walk stopped at a chunk that the file cuts short
    }
    if (images.empty()) {
        *why = ended
                   ? std::string(_("PNG with no image data: no IDAT chunk before IEND"))
                   : formatted(_("PNG cut short: the file ends after %d bytes, before its image data"), size);
        return false;
    }
    const std::string cut =
        formatted(_("PNG cut short: the file ends after %d bytes, before its image data is complete"), size);
    data->rows.assign(imageBytesOf(header), 0);
    Inflation inflation(data);
    for (const Piece &piece : images) {
        // cppcheck-suppress useStlAlgorithm ; each feeds the stream in turn, and stops at a fault
        if (!inflation.feed(file + piece.at, piece.length, header, why)) {
            return false;
        }
    }
    if (!inflation.ended()) {
        *why = ended ? damaged(_("its stream ends before it is complete")) : cut;
        return false;
    }
    if (data->inflatedBytes < data->rows.size()) {
        *why = ended ? formatted(_("PNG whose image data (IDAT) does not inflate into its %dx%d pixels"),
                                 header.width, header.height)
                     : cut;
        return false;
    }
    return true;
}

namespace {

// unfilter unfilters one row in place, the row above it (zeros above a pass's first) already
// so; pixelBytes is the distance to the byte of the same sample to the left (1 below 8 bits).
void unfilter(int filter, std::size_t pixelBytes, const unsigned char *above, unsigned char *row,
              std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i++) {
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int aboveLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
        const int predicted = pngPredicted(filter, left, above[i], aboveLeft);
        row[i] = static_cast<unsigned char>(row[i] + predicted);
    }
}

// sampleAt is sample k of pixel x of an unfiltered row, at the header's depth.
unsigned sampleAt(const PngHeader &header, const unsigned char *row, int x, int k) {
    const int samples = samplesOf(header.colourType);
    const std::size_t index = static_cast<std::size_t>(x) * samples + k;
    if (header.depth == 16) {
        return readBig16(row + 2 * index);
    }
    if (header.depth == 8) {
        return row[index];
    }
    const std::size_t bit = index * header.depth;
    const int shift = 8 - header.depth - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << header.depth) - 1);
}

// eightBits is a sample at the header's depth as 8 bits: below 8 bits scaled up to the full
// range, at 16 its top 8 bits.
unsigned char eightBits(const PngHeader &header, unsigned sample) {
    if (header.depth == 16) {
        return static_cast<unsigned char>(sample >> 8);
    }
    return static_cast<unsigned char>(sample * 255 / ((1u << header.depth) - 1));
}

}  // namespace

bool pngPixels(const PngHeader &header, const PngData &data, std::vector<unsigned char> *rgba,
               std::string *why) {
    rgba->assign(static_cast<std::size_t>(header.width) * header.height * 4, 0);
    const int samples = samplesOf(header.colourType);
    const std::size_t pixelBytes = std::max(1, samples * header.depth / 8);
    std::vector<unsigned char> rows(data.rows);
    std::size_t at = 0;
    std::int64_t firstPast = -1;  // the first pixel (top row first) past the palette
    for (const Pass &pass : passesOf(header)) {
        const int width = passWidth(header, pass);
        const int height = passHeight(header, pass);
        if (width == 0 || height == 0) {
            continue;
        }
        const std::size_t bytes = rowBytesOf(header, width);
        const std::vector<unsigned char> zeros(bytes, 0);
        const unsigned char *above = zeros.data();
        for (int y = 0; y < height; y++, at += 1 + bytes) {
            const int filter = rows[at];
            if (filter > pngFilterPaeth) {
                *why = damaged(formatted(_("a row of filter type %d, which PNG does not have"), filter));
                return false;
            }
            unsigned char *row = rows.data() + at + 1;
            unfilter(filter, pixelBytes, above, row, bytes);
            above = row;
            const int imageY = pass.y0 + y * pass.dy;
            for (int x = 0; x < width; x++) {
                const int imageX = pass.x0 + x * pass.dx;
                const std::int64_t place = static_cast<std::int64_t>(imageY) * header.width + imageX;
                unsigned char *pixel = rgba->data() + place * 4;
                unsigned value[4] = {};
                for (int k = 0; k < samples; k++) {
                    value[k] = sampleAt(header, row, x, k);
                }
                switch (header.colourType) {
                case 3:
                    if (static_cast<int>(value[0]) >= data.paletteEntries) {
                        firstPast = firstPast < 0 ? place : std::min(firstPast, place);
                    }
                    std::memcpy(pixel, data.palette[value[0]], 4);
                    break;
                case 0:
                case 4:
                    pixel[0] = pixel[1] = pixel[2] = eightBits(header, value[0]);
                    pixel[3] = header.colourType == 4 ? eightBits(header, value[1]) : 255;
                    break;
                default:
                    for (int k = 0; k < 3; k++) {
                        pixel[k] = eightBits(header, value[k]);
                    }
                    pixel[3] = header.colourType == 6 ? eightBits(header, value[3]) : 255;
                    break;
                }
                if (data.keyed && value[0] == data.key[0] &&
                    (header.colourType == 0 || (value[1] == data.key[1] && value[2] == data.key[2]))) {
                    pixel[3] = 0;
                }
            }
        }
    }
    if (firstPast >= 0) {
        *why = formatted(_("PNG whose pixel at x %d, y %d is a colour past its palette of %d"),
                         static_cast<int>(firstPast % header.width),
                         static_cast<int>(firstPast / header.width), data.paletteEntries);
        return false;
    }
    return true;
}

bool readPngPixels(const unsigned char *file, int size, const PngHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why) {
    PngData data;
    return readPngData(file, size, header, &data, why) && pngPixels(header, data, rgba, why);
}
