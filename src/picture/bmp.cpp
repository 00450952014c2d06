#include "bmp.h"
#include "byteorder.h"
#include "formatted.h"
#include "messages.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>

namespace {

constexpr int os2CoreHeaderBytes = 12;
constexpr int maskBytes = 4;
constexpr int alphaMaskEnd = 56;   // the header size from which the alpha mask is in it
constexpr int firstMasksEnd = 52;  // and the red, green and blue masks
constexpr int v4HeaderBytes = 108;
constexpr int v5HeaderBytes = 124;

constexpr char notReadStr[] = N_("%s, which this tool does not read");

// Family says which header: Windows' (40, 52, 56, 108, 124 bytes) or OS/2's (12, or 16 to 64
// bytes).
enum class Family { windows, os2Core, os2 };

// Compression is the compressions, as each family numbers them: how the pixels are read, or
// which kind of BMP is not read.
enum class Compression { none, rle8, rle4, masks, alphaMasks, notRead };

struct CompressionCode {
    bool os2;
    std::uint32_t code;
    Compression compression;
    const char *kind;  // for notRead
};

constexpr CompressionCode compressionCodes[] = {
    {false, 0, Compression::none, nullptr},
    {false, 1, Compression::rle8, nullptr},
    {false, 2, Compression::rle4, nullptr},
    {false, 3, Compression::masks, nullptr},
    {false, 4, Compression::notRead, N_("BMP with JPEG compression")},
    {false, 5, Compression::notRead, N_("BMP with PNG compression")},
    {false, 6, Compression::alphaMasks, nullptr},
    {false, 11, Compression::notRead, N_("BMP in CMYK")},
    {false, 12, Compression::notRead, N_("BMP in CMYK")},
    {false, 13, Compression::notRead, N_("BMP in CMYK")},
    {true, 0, Compression::none, nullptr},
    {true, 1, Compression::rle8, nullptr},
    {true, 2, Compression::rle4, nullptr},
    {true, 3, Compression::notRead, N_("BMP with Huffman compression")},
    {true, 4, Compression::notRead, N_("BMP with 24-bit run-length compression")},
};

// DefaultMasks are the masks of BI_RGB: 5-5-5 for 16 bits, 8-8-8 for 24, and for 32 the fourth
// byte as alpha.
struct DefaultMasks {
    int bits;
    std::uint32_t masks[4];
};
constexpr DefaultMasks defaultMasks[] = {
    {16, {0x7c00, 0x03e0, 0x001f, 0}},
    {24, {0xff0000, 0x00ff00, 0x0000ff, 0}},
    {32, {0xff0000, 0x00ff00, 0x0000ff, 0xff000000}},
};

std::int32_t getSigned32(const unsigned char *at) {
    const std::uint32_t value = readLittle32(at);
    return value <= INT32_MAX ? static_cast<std::int32_t>(value)
                              : static_cast<std::int32_t>(value - 0x80000000u) + INT32_MIN;
}

// maskShape gives a mask's lowest bit and its number of bits; false unless its bits are one run.
bool maskShape(std::uint32_t mask, int *shift, int *width) {
    *shift = 0;
    *width = 0;
    if (mask == 0) {
        return true;
    }
    while ((mask >> *shift & 1) == 0) {
        ++*shift;
    }
    while (*shift + *width < 32 && (mask >> (*shift + *width) & 1) != 0) {
        ++*width;
    }
    return *shift + *width == 32 || mask >> (*shift + *width) == 0;
}

// widen gives a value of bits bits widened to 8 the standard way: its bits repeated from the
// top down (5 bits: v << 3 | v >> 2); the top 8 of a wider one.
unsigned widen(unsigned value, int bits) {
    if (bits == 0 || bits >= 8) {
        return bits == 0 ? 0 : value >> (bits - 8);
    }
    unsigned wide = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) {
        wide |= shift >= 0 ? value << shift : value >> -shift;
    }
    return wide & 0xff;
}

std::string ofASizeNotRead(int width, int height) {
    return formatted(_(notReadStr), formatted(_("BMP of %dx%d pixels"), width, height).c_str());
}

// Fields are a header's fields, whichever its family.
struct Fields {
    Family family;
    std::uint32_t headerBytes;
    std::int64_t width;
    std::int64_t height;
    int bits;
    std::uint32_t compression;
    std::uint32_t coloursUsed;
};

bool readFields(const unsigned char *file, int size, Fields *fields, std::string *why) {
    const std::uint32_t headerBytes = readLittle32(file + bmpFileHeaderBytes);
    const unsigned char *info = file + bmpFileHeaderBytes;
    fields->headerBytes = headerBytes;
    if (headerBytes == os2CoreHeaderBytes) {
        fields->family = Family::os2Core;
    } else if (headerBytes == bmpInfoHeaderBytes || headerBytes == firstMasksEnd ||
               headerBytes == alphaMaskEnd || headerBytes == v4HeaderBytes || headerBytes == v5HeaderBytes) {
        fields->family = Family::windows;
    } else if (headerBytes >= 16 && headerBytes <= 64) {
        fields->family = Family::os2;
    } else {
        *why = formatted(_(notReadStr), formatted(_("BMP with a header of %u bytes"), headerBytes).c_str());
        return false;
    }
    if (size - bmpFileHeaderBytes < static_cast<std::int64_t>(headerBytes)) {
        *why = _("BMP cut short: the file ends inside its headers");
        return false;
    }
    // Every field past a short OS/2 2.x header's end is 0.
    const auto field = [&](std::uint32_t at) { return at + 4 <= headerBytes ? readLittle32(info + at) : 0; };
    if (fields->family == Family::os2Core) {
        fields->width = readLittle16(info + 4);
        fields->height = readLittle16(info + 6);
        fields->bits = static_cast<int>(readLittle16(info + 10));
        fields->compression = 0;
        fields->coloursUsed = 0;
    } else {
        fields->width = getSigned32(info + 4);
        fields->height = getSigned32(info + 8);
        fields->bits = static_cast<int>(readLittle16(info + 14));
        fields->compression = field(16);
        fields->coloursUsed = field(32);
    }
    return true;
}

// readCoding gives the kind of pixels a depth and compression give, or why they are not read.
bool readCoding(const Fields &fields, BmpHeader *header, Compression *compression, std::string *why) {
    const bool os2 = fields.family != Family::windows;
    const CompressionCode *code =
        std::find_if(std::begin(compressionCodes), std::end(compressionCodes),
                     [&](const CompressionCode &c) { return c.os2 == os2 && c.code == fields.compression; });
    if (code == std::end(compressionCodes)) {
        *why = formatted(_(notReadStr), formatted(_("BMP with compression %u"), fields.compression).c_str());
        return false;
    }
    if (code->compression == Compression::notRead) {
        *why = formatted(_(notReadStr), _(code->kind));
        return false;
    }
    *compression = code->compression;
    const int bits = fields.bits;
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool direct = bits == 16 || bits == 24 || bits == 32;
    const char *kind = nullptr;
    switch (code->compression) {
    case Compression::none:
        header->coding = indexed ? BmpCoding::palette : BmpCoding::masks;
        kind = indexed || direct ? nullptr : N_("BMP of %d bits");
        break;
    case Compression::rle8:
    case Compression::rle4:
        header->coding = code->compression == Compression::rle8 ? BmpCoding::rle8 : BmpCoding::rle4;
        kind = bits == (code->compression == Compression::rle8 ? 8 : 4)
                   ? nullptr
                   : N_("BMP of %d bits with run-length compression");
        break;
    default:
        header->coding = BmpCoding::masks;
        kind = direct ? nullptr : indexed ? N_("BMP of %d bits with colour masks") : N_("BMP of %d bits");
        break;
    }
    if (kind != nullptr) {
        *why = formatted(_(notReadStr), formatted(_(kind), bits).c_str());
        return false;
    }
    header->bits = bits;
    return true;
}

// readMasks reads the colour masks: in the header from 52 bytes on, else after it
// (BI_BITFIELDS: red, green and blue; BI_ALPHABITFIELDS: alpha too), or BI_RGB's. Sets where
// what follows starts.
bool readMasks(const unsigned char *file, int size, const Fields &fields, Compression compression,
               BmpHeader *header, int *after, std::string *why) {
    *after = bmpFileHeaderBytes + static_cast<int>(fields.headerBytes);
    if (compression == Compression::none) {
        for (const DefaultMasks &d : defaultMasks) {
            if (d.bits == header->bits) {
                std::copy(d.masks, d.masks + 4, header->masks);
            }
        }
    } else if (compression == Compression::masks || compression == Compression::alphaMasks) {
        const int count = compression == Compression::alphaMasks ? 4 : 3;
        const unsigned char *at = file + bmpFileHeaderBytes + bmpInfoHeaderBytes;
        if (fields.headerBytes == bmpInfoHeaderBytes) {
            *after += count * maskBytes;
            if (*after > size) {
                *why = _("BMP cut short: the file ends inside its headers");
                return false;
            }
        }
        const int inHeader = fields.headerBytes >= alphaMaskEnd ? 4 : 3;
        for (int i = 0; i < (fields.headerBytes == bmpInfoHeaderBytes ? count : inHeader); i++) {
            header->masks[i] = readLittle32(at + static_cast<std::ptrdiff_t>(maskBytes) * i);
        }
    }
    int *channelBits[] = {&header->channelBits.red, &header->channelBits.green, &header->channelBits.blue,
                          &header->channelBits.alpha};
    for (int i = 0; i < 4; i++) {
        int shift = 0;
        int width = 0;
        const bool oneRun = maskShape(header->masks[i], &shift, &width);
        if (!oneRun || (header->bits < 32 && header->masks[i] >> header->bits != 0)) {
            *why = formatted(_(notReadStr),
                             formatted(_("BMP with a colour mask 0x%08x that is not one run of its %d bits"),
                                       static_cast<unsigned>(header->masks[i]), header->bits)
                                 .c_str());
            return false;
        }
        *channelBits[i] = width == 0 || width > 8 ? 8 : width;
    }
    if (header->coding != BmpCoding::masks) {
        return true;
    }
    static constexpr const char *channelNames[] = {N_("red"), N_("green"), N_("blue"), N_("alpha")};
    for (int i = 0; i < 3; i++) {
        if (header->masks[i] == 0) {
            *why = formatted(_("BMP whose %s mask is 0: it holds no %s at all"), _(channelNames[i]),
                             _(channelNames[i]));
            return false;
        }
    }
    for (int i = 0; i < 4; i++) {
        for (int j = i + 1; j < 4; j++) {
            if ((header->masks[i] & header->masks[j]) != 0) {
                *why = formatted(_("BMP whose %s mask 0x%08x and %s mask 0x%08x overlap"), _(channelNames[i]),
                                 static_cast<unsigned>(header->masks[i]), _(channelNames[j]),
                                 static_cast<unsigned>(header->masks[j]));
                return false;
            }
        }
    }
    return true;
}

}  // namespace

IndexedLayout bmpLayout(const BmpHeader &header) {
    return {header.width,          header.height,    header.bits,
            header.topDown,        header.paletteAt, header.paletteEntryBytes,
            header.paletteEntries, header.pixelsAt};
}

bool looksLikeBmp(const unsigned char *file, int size) {
    return size >= 2 && file[0] == 'B' && file[1] == 'M';
}

bool readBmpHeader(const unsigned char *file, int size, BmpHeader *header, std::string *why) {
    *header = BmpHeader{};
    if (!looksLikeBmp(file, size) || size < bmpFileHeaderBytes + 4) {
        *why = _("BMP cut short: the file ends inside its headers");
        return false;
    }
    Fields fields{};
    Compression compression = Compression::none;
    int after = 0;
    if (!readFields(file, size, &fields, why) || !readCoding(fields, header, &compression, why) ||
        !readMasks(file, size, fields, compression, header, &after, why)) {
        return false;
    }
    if (fields.width < 0 || fields.height == INT32_MIN) {
        *why = ofASizeNotRead(static_cast<int>(fields.width), static_cast<int>(fields.height));
        return false;
    }
    header->width = static_cast<int>(fields.width);
    header->topDown = fields.height < 0;
    header->height = static_cast<int>(fields.height < 0 ? -fields.height : fields.height);

    const std::uint32_t pixelsAt = readLittle32(file + 10);
    if (pixelsAt < static_cast<std::uint32_t>(after)) {
        *why = formatted(_("BMP whose pixels start at byte %u, inside its headers"),
                         static_cast<unsigned>(pixelsAt));
        return false;
    }
    header->pixelsAt = pixelsAt > static_cast<std::uint32_t>(size) ? size : static_cast<int>(pixelsAt);
    header->paletteAt = after;
    header->paletteEntryBytes = fields.family == Family::os2Core ? 3 : 4;
    if (header->coding != BmpCoding::masks) {
        // The depth's entries, or as many as the header says are used; no more than lie
        // before the pixels.
        const std::int64_t most = std::int64_t{1} << header->bits;
        std::int64_t entries =
            fields.coloursUsed == 0 || fields.coloursUsed > most ? most : fields.coloursUsed;
        const std::int64_t room = (static_cast<std::int64_t>(pixelsAt) - after) / header->paletteEntryBytes;
        if (fields.coloursUsed != 0 && entries > room) {
            *why = formatted(_("BMP whose header says %u colours are used, but its palette holds %s"),
                             static_cast<unsigned>(fields.coloursUsed),
                             std::to_string(room < 0 ? 0 : room).c_str());
            return false;
        }
        entries = entries < room ? entries : room;
        header->paletteEntries = static_cast<int>(entries);
        if (after + entries * header->paletteEntryBytes > size) {
            *why = _("BMP cut short: the file ends inside its palette");
            return false;
        }
    }
    if (header->coding == BmpCoding::palette || header->coding == BmpCoding::masks) {
        // Every row but the last with its padding to 4 bytes, and the last one's own bytes, in
        // what the file holds from the pixels' offset on (figures that cannot overflow).
        const std::int64_t rowBits = static_cast<std::int64_t>(header->width) * header->bits;
        const std::int64_t rowBytes = bmpRowBytes(header->width, header->bits);
        const std::int64_t lastRowBytes = (rowBits + 7) / 8;
        const std::int64_t held = static_cast<std::int64_t>(size) - pixelsAt;
        if (header->width > 0 && header->height > 0 &&
            (held < lastRowBytes || (held - lastRowBytes) / rowBytes < header->height - 1)) {
            *why = formatted(_("BMP cut short: its pixels, %d rows of %s bytes from byte %u, end past the "
                               "file's %d bytes"),
                             header->height, std::to_string(rowBytes).c_str(),
                             static_cast<unsigned>(pixelsAt), size);
            return false;
        }
    }
    return true;
}

namespace {

// Canvas writes RGBA pixels, top row first, from rows in the file's order.
class Canvas {
public:
    Canvas(const BmpHeader &header, std::vector<unsigned char> *rgba)
        : layout_(bmpLayout(header)), rgba_(rgba) {}
    const IndexedLayout &layout() const { return layout_; }
    // rowAt gives the top-down row of the file's row.
    int rowAt(int fileRow) const { return fileRowOf(layout_, fileRow); }
    unsigned char *at(int x, int fileRow) const {
        return rgba_->data() + (static_cast<std::size_t>(rowAt(fileRow)) * layout_.width + x) * 4;
    }
    // putIndex puts palette entry index at x of the file's row; false, with why, past the palette.
    bool putIndex(const unsigned char *file, int x, int fileRow, unsigned index, std::string *why) const {
        if (index >= static_cast<unsigned>(layout_.paletteEntries)) {
            *why = formatted(_("BMP whose pixel at x %d, y %d is colour %u of a palette of %d"), x,
                             rowAt(fileRow), index, layout_.paletteEntries);
            return false;
        }
        const Rgb colour = colourAt(file, layout_, static_cast<int>(index));
        unsigned char *pixel = at(x, fileRow);
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
        pixel[3] = 255;
        return true;
    }

private:
    const IndexedLayout layout_;
    std::vector<unsigned char> *rgba_;
};

// readPaletteRows reads uncompressed rows of palette indices; false, with why, at an index past
// the palette.
bool readPaletteRows(const unsigned char *file, const BmpHeader &header, const Canvas &canvas,
                     std::string *why) {
    for (int row = 0; row < header.height; row++) {
        const unsigned char *bytes = file + fileRowOffset(canvas.layout(), row);
        for (int x = 0; x < header.width; x++) {
            if (!canvas.putIndex(file, x, row, packedIndex(bytes, static_cast<std::size_t>(x), header.bits),
                                 why)) {
                return false;
            }
        }
    }
    return true;
}

// Channel is one channel under its mask, widened to 8 bits through a table.
struct Channel {
    int shift = 0;
    int width = 0;
    unsigned char wide[256] = {};

    explicit Channel(std::uint32_t mask) {
        maskShape(mask, &shift, &width);
        const int kept = width > 8 ? 8 : width;
        for (unsigned v = 0; v < (1u << kept); v++) {
            wide[v] = static_cast<unsigned char>(widen(v, kept));
        }
    }
    unsigned char of(std::uint32_t pixel) const {
        const std::uint32_t value = pixel >> shift & (width == 32 ? 0xffffffffu : (1u << width) - 1);
        return wide[width > 8 ? value >> (width - 8) : value];
    }
};

// readMasked reads uncompressed rows of pixels whose channels are under masks.
void readMasked(const unsigned char *file, const BmpHeader &header, const Canvas &canvas) {
    const Channel channels[] = {Channel(header.masks[0]), Channel(header.masks[1]), Channel(header.masks[2]),
                                Channel(header.masks[3])};
    const bool alpha = header.masks[3] != 0;
    const int bytesPerPixel = header.bits / 8;
    bool anyAlpha = false;
    for (int row = 0; row < header.height; row++) {
        const unsigned char *bytes = file + fileRowOffset(canvas.layout(), row);
        for (int x = 0; x < header.width; x++, bytes += bytesPerPixel) {
            std::uint32_t value = 0;
            for (int i = bytesPerPixel - 1; i >= 0; i--) {
                value = value << 8 | bytes[i];
            }
            unsigned char *pixel = canvas.at(x, row);
            for (int c = 0; c < 3; c++) {
                pixel[c] = channels[c].of(value);
            }
            pixel[3] = alpha ? channels[3].of(value) : 255;
            anyAlpha = anyAlpha || pixel[3] != 0;
        }
    }
    if (alpha && !anyAlpha) {  // alpha 0 throughout means no alpha, as browsers take it
        for (int row = 0; row < header.height; row++) {
            for (int x = 0; x < header.width; x++) {
                canvas.at(x, row)[3] = 255;
            }
        }
    }
}

// RunLengths reads the run-length data of RLE8 and RLE4, pair of bytes by pair: a count and an
// index, an encoded run of that index (in 4 bits its two nibbles in turn); or 0 and an escape:
// the end of the row, the end of the picture, a move, or an absolute run of indexes as they
// stand. Data that ends before the picture does, or that goes past its edge, is refused with
// why.
class RunLengths {
public:
    RunLengths(const unsigned char *file, int size, const BmpHeader &header, const Canvas &canvas,
               std::string *why)
        : file_(file), at_(file + header.pixelsAt), end_(file + size), header_(header), canvas_(canvas),
          why_(why), four_(header.coding == BmpCoding::rle4) {}

    // read draws the picture, up to its last row or the escape that ends it; what no run draws
    // stays transparent.
    bool read() {
        while (row_ < header_.height) {
            if (!has(2)) {
                return cutShort();
            }
            const int count = at_[0];
            const int second = at_[1];
            at_ += 2;
            if (count > 0) {
                if (!encodedRun(count, static_cast<unsigned char>(second))) {
                    return false;
                }
            } else if (second == endOfRowEscape) {
                x_ = 0;
                row_++;
            } else if (second == endOfPictureEscape) {
                return true;
            } else if (second == moveEscape) {
                if (!move()) {
                    return false;
                }
            } else if (!absoluteRun(second)) {
                return false;
            }
        }
        return true;
    }

private:
    // The escapes with a meaning of their own; any other is the length of an absolute run.
    enum { endOfRowEscape = 0, endOfPictureEscape = 1, moveEscape = 2 };

    // encodedRun puts count pixels of value: in 4 bits its high nibble, then its low one, in turn.
    bool encodedRun(int count, unsigned char value) {
        return put(count, [&](int i) { return indexOf(&value, four_ ? i % 2 : 0); });
    }

    // A move right and up by the next two bytes.
    bool move() {
        if (!has(2)) {
            return cutShort();
        }
        const int fromX = x_;
        const int fromRow = row_;
        x_ += at_[0];
        row_ += at_[1];
        at_ += 2;
        if (x_ > header_.width || row_ > header_.height || (row_ == header_.height && x_ > 0)) {
            return pastTheEdge(fromX, fromRow);
        }
        return true;
    }

    // absoluteRun puts count indexes as they stand, their bytes padded to a word.
    bool absoluteRun(int count) {
        const int bytes = four_ ? (count + 1) / 2 : count;
        if (!has(bytes)) {
            return cutShort();
        }
        const unsigned char *indexes = at_;
        if (!put(count, [&](int i) { return indexOf(indexes, i); })) {
            return false;
        }
        at_ += has(bytes + bytes % 2) ? bytes + bytes % 2 : bytes;  // the padding, where the data has it
        return true;
    }

    // indexOf gives the i-th index of bytes: the byte itself, or in 4 bits its high nibble, then
    // its low one.
    unsigned indexOf(const unsigned char *bytes, int i) const {
        return packedIndex(bytes, static_cast<std::size_t>(i), four_ ? 4 : 8);
    }

    // put puts count pixels from x on, the i-th of them palette entry index(i).
    template <typename Index> bool put(int count, Index index) {
        if (count > header_.width - x_) {
            return pastTheEdge(x_, row_);
        }
        for (int i = 0; i < count; i++, x_++) {
            if (!canvas_.putIndex(file_, x_, row_, index(i), why_)) {
                return false;
            }
        }
        return true;
    }

    bool has(int bytes) const { return end_ - at_ >= bytes; }

    bool cutShort() const {
        *why_ = _("BMP cut short: its run-length data ends before the picture does");
        return false;
    }

    bool pastTheEdge(int fromX, int fromRow) const {
        *why_ = formatted(_("BMP whose run-length data goes past the picture's edge from x %d, y %d"), fromX,
                          canvas_.rowAt(fromRow));
        return false;
    }

    const unsigned char *file_;
    const unsigned char *at_;
    const unsigned char *const end_;
    const BmpHeader &header_;
    const Canvas &canvas_;
    std::string *why_;
    const bool four_;
    int x_ = 0;
    int row_ = 0;  // the file's row
};

}  // namespace

bool readBmpPixels(const unsigned char *file, int size, const BmpHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why) {
    const std::int64_t pixels = static_cast<std::int64_t>(header.width) * header.height;
    if (pixels > bmpPixelsMax) {
        *why = ofASizeNotRead(header.width, header.height);
        return false;
    }
    rgba->assign(static_cast<std::size_t>(pixels) * 4, 0);
    if (pixels == 0) {
        return true;  // not one row to walk, however many the header gives
    }
    const Canvas canvas(header, rgba);
    switch (header.coding) {
    case BmpCoding::palette:
        return readPaletteRows(file, header, canvas, why);
    case BmpCoding::masks:
        readMasked(file, header, canvas);
        return true;
    default:
        return RunLengths(file, size, header, canvas, why).read();
    }
}
