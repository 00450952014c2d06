#include "gif.h"
#include "byteorder.h"
#include "formatted.h"
#include "messages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr int screenBytes = 13;  // "GIF89a", the screen's size, flags, background, aspect
constexpr int screenFlagsAt = 10;
constexpr int descriptorBytes = 10;  // ',', the image's place and size, flags
constexpr int descriptorFlagsAt = 9;
constexpr unsigned char hasTable = 0x80;
constexpr unsigned char tableSizeBits = 0x07;
constexpr unsigned char interlacedFlag = 0x40;
constexpr unsigned char imageMark = ',';
constexpr unsigned char extensionMark = '!';
constexpr unsigned char endMark = ';';
constexpr unsigned char graphicControl = 0xf9;
constexpr int codesMax = 4096;  // LZW codes are at most 12 bits
constexpr int codeBitsMax = 12;

std::string cutInside(int size, const char *part) {
    return formatted(_("GIF cut short: the file ends after %d bytes, inside its %s"), size, _(part));
}

// blocksEnd gives where the data blocks from at end: past their empty terminator, or -1 when
// the file ends first.
int blocksEnd(const unsigned char *file, int size, int at) {
    while (at < size && file[at] != 0) {
        at += 1 + file[at];
    }
    return at < size ? at + 1 : -1;
}

}  // namespace

bool looksLikeGif(const unsigned char *file, int size) {
    return size >= 3 && std::memcmp(file, "GIF", 3) == 0;
}

namespace {

// The steps of reading a GIF's header. Each takes the position it starts at and returns where
// the next starts, or -1 with the reason in why.

// readScreen reads the signature, the version, the logical screen and its global colour table,
// which the header's table is until the first image brings its own.
int readScreen(const unsigned char *file, int size, GifHeader *header, std::string *why) {
    if (!looksLikeGif(file, size) || size < 6) {
        *why = cutInside(size, N_("screen descriptor"));
        return -1;
    }
    if (std::memcmp(file + 3, "87a", 3) != 0 && std::memcmp(file + 3, "89a", 3) != 0) {
        std::string version(file + 3, file + 6);
        std::transform(version.begin(), version.end(), version.begin(),
                       [](char c) { return c >= ' ' && c <= '~' ? c : '?'; });
        *why = formatted(_("GIF of version %s, which this tool does not read"), version.c_str());
        return -1;
    }
    if (size < screenBytes) {
        *why = cutInside(size, N_("screen descriptor"));
        return -1;
    }
    header->width = static_cast<int>(readLittle16(file + 6));
    header->height = static_cast<int>(readLittle16(file + 8));
    int at = screenBytes;
    if ((file[screenFlagsAt] & hasTable) != 0) {
        header->tableAt = at;
        header->tableEntries = 2 << (file[screenFlagsAt] & tableSizeBits);
        at += 3 * header->tableEntries;
        if (at > size) {
            *why = cutInside(size, N_("global colour table"));
            return -1;
        }
    }
    return at;
}

// skipExtensions reads the extensions up to the first image; a graphic control extension may name a
// transparent index.
int skipExtensions(const unsigned char *file, int size, int at, GifHeader *header, std::string *why) {
    const auto cutShort = [&] {
        *why = formatted(_("GIF cut short: the file ends after %d bytes, before its first image"), size);
        return -1;
    };
    while (true) {
        if (at >= size) {
            return cutShort();
        }
        if (file[at] == imageMark) {
            return at;
        }
        if (file[at] == endMark) {
            *why = formatted(_("GIF with no image: its end at byte %d comes before any"), at);
            return -1;
        }
        if (file[at] != extensionMark) {
            *why = formatted(_("GIF whose block at byte %d starts with 0x%02x: no image, extension or end"),
                             at, file[at]);
            return -1;
        }
        const int end = size - at < 2 ? -1 : blocksEnd(file, size, at + 2);
        if (end < 0) {
            return cutShort();
        }
        if (file[at + 1] == graphicControl && file[at + 2] >= 4 && at + 6 < end) {
            header->transparent = (file[at + 3] & 1) != 0 ? file[at + 6] : -1;
        }
        at = end;
    }
}

// readImageDescriptor reads the first image's descriptor, its own colour table if it has one,
// and the start of its data, which must end inside the file. Returns where the data starts (its
// LZW code size).
int readImageDescriptor(const unsigned char *file, int size, int at, GifHeader *header, std::string *why) {
    if (size - at < descriptorBytes) {
        *why = cutInside(size, N_("first image's descriptor"));
        return -1;
    }
    header->imageLeft = static_cast<int>(readLittle16(file + at + 1));
    header->imageTop = static_cast<int>(readLittle16(file + at + 3));
    header->imageWidth = static_cast<int>(readLittle16(file + at + 5));
    header->imageHeight = static_cast<int>(readLittle16(file + at + 7));
    const unsigned char flags = file[at + descriptorFlagsAt];
    header->interlaced = (flags & interlacedFlag) != 0;
    at += descriptorBytes;
    if ((flags & hasTable) != 0) {
        header->tableAt = at;
        header->tableEntries = 2 << (flags & tableSizeBits);
        at += 3 * header->tableEntries;
        if (at > size) {
            *why = cutInside(size, N_("first image's colour table"));
            return -1;
        }
    }
    header->codeSizeAt = at;
    if (at >= size || blocksEnd(file, size, at + 1) < 0) {
        *why = cutInside(size, N_("first image's data"));
        return -1;
    }
    return at;
}

// checkImage says whether the first image can be decoded as it stands: on its screen, with a
// colour table, and with an LZW code size of 1 to 8.
bool checkImage(const unsigned char *file, const GifHeader &header, std::string *why) {
    if (header.imageLeft + header.imageWidth > header.width ||
        header.imageTop + header.imageHeight > header.height) {
        *why = formatted(_("GIF whose first image, %dx%d at x %d, y %d, lies outside its %dx%d screen"),
                         header.imageWidth, header.imageHeight, header.imageLeft, header.imageTop,
                         header.width, header.height);
        return false;
    }
    if (header.tableEntries == 0) {
        *why = _("GIF with no colour table for its first image");
        return false;
    }
    const int codeSize = file[header.codeSizeAt];
    if (codeSize < 1 || codeSize > 8) {
        *why = formatted(_("GIF whose first image's LZW code size is %d, not 1 to 8"), codeSize);
        return false;
    }
    return true;
}

}  // namespace

bool readGifHeader(const unsigned char *file, int size, GifHeader *header, std::string *why) {
    *header = GifHeader{};
    header->transparent = -1;
    int at = readScreen(file, size, header, why);
    if (at >= 0) {
        at = skipExtensions(file, size, at, header, why);
    }
    if (at >= 0) {
        at = readImageDescriptor(file, size, at, header, why);
    }
    return at >= 0 && checkImage(file, *header, why);
}

namespace {

// CodeReader reads the bits of the LZW stream from the data blocks, lowest first.
class CodeReader {
public:
    CodeReader(const unsigned char *file, int at) : file_(file), at_(at) {}
    // The next code of width bits; false when the blocks end first.
    bool next(int width, int *code) {
        while (bitCount_ < width) {
            if (left_ == 0) {
                left_ = file_[at_++];  // the blocks reach their terminator: checked before
                if (left_ == 0) {
                    at_--;  // stays at the terminator
                    return false;
                }
            }
            bits_ |= static_cast<std::uint32_t>(file_[at_++]) << bitCount_;
            bitCount_ += 8;
            left_--;
        }
        *code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        bitCount_ -= width;
        return true;
    }

private:
    const unsigned char *file_;
    int at_;
    int left_ = 0;  // bytes left in the block being read
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
};

// Painter puts the image's pixels onto the screen in the order the data gives them, rows
// interlaced or not.
class Painter {
public:
    Painter(const unsigned char *file, const GifHeader &header, std::vector<unsigned char> *rgba)
        : file_(file), header_(header), rgba_(rgba),
          total_(static_cast<std::int64_t>(header.imageWidth) * header.imageHeight) {}
    bool full() const { return done_ == total_; }
    std::int64_t done() const { return done_; }
    std::int64_t total() const { return total_; }
    // put puts the next pixel; false, with why, for an index past the colour table.
    bool put(int index, std::string *why) {
        const int x = header_.imageLeft + column_;
        const int y = header_.imageTop + row_;
        if (index != header_.transparent) {
            if (index >= header_.tableEntries) {
                *why = formatted(_("GIF whose pixel at x %d, y %d is a colour past its colour table of %d"),
                                 x, y, header_.tableEntries);
                return false;
            }
            const unsigned char *entry = file_ + header_.tableAt + static_cast<std::ptrdiff_t>(3) * index;
            unsigned char *pixel = rgba_->data() + (static_cast<std::size_t>(y) * header_.width + x) * 4;
            std::memcpy(pixel, entry, 3);
            pixel[3] = 255;
        }
        done_++;
        if (++column_ == header_.imageWidth) {
            column_ = 0;
            nextRow();
        }
        return true;
    }

private:
    void nextRow() {
        static constexpr int starts[] = {0, 4, 2, 1};
        static constexpr int steps[] = {8, 8, 4, 2};
        if (!header_.interlaced) {
            row_++;
            return;
        }
        row_ += steps[pass_];
        while (row_ >= header_.imageHeight && pass_ < 3) {
            pass_++;
            row_ = starts[pass_];
        }
    }

    const unsigned char *file_;
    const GifHeader &header_;
    std::vector<unsigned char> *rgba_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    int column_ = 0;
    int row_ = 0;
    int pass_ = 0;
};

}  // namespace

bool readGifPixels(const unsigned char *file, int size, const GifHeader &header,
                   std::vector<unsigned char> *rgba, std::string *why) {
    (void)size;  // the blocks were found to end inside the file by readGifHeader
    const std::int64_t pixels = static_cast<std::int64_t>(header.width) * header.height;
    if (pixels > gifPixelsMax) {
        *why = formatted(_("GIF of %dx%d pixels, more than this tool decodes"), header.width, header.height);
        return false;
    }
    rgba->assign(static_cast<std::size_t>(pixels) * 4, 0);
    Painter painter(file, header, rgba);
    const int codeSize = file[header.codeSizeAt];
    const int clear = 1 << codeSize;
    const int end = clear + 1;
    unsigned short prefix[codesMax];  // an entry's string: its prefix's, then its suffix
    unsigned char suffix[codesMax];
    unsigned char first[codesMax];   // its first index
    unsigned char string[codesMax];  // one entry's indexes, last first
    CodeReader reader(file, header.codeSizeAt + 1);
    int width = codeSize + 1;
    int next = end + 1;
    int previous = -1;
    int code = 0;
    while (!painter.full() && reader.next(width, &code) && code != end) {
        if (code == clear) {
            width = codeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        const bool known = code < clear || (code > end && code < next);
        if (!(known || (code == next && previous >= 0 && next < codesMax)) ||
            (previous < 0 && code >= clear)) {
            *why = formatted(_("GIF whose image data holds LZW code %d, not yet defined, at pixel %s"), code,
                             std::to_string(painter.done()).c_str());
            return false;
        }
        if (previous >= 0 && next < codesMax) {  // the entry after previous's, with this one's first
            prefix[next] = static_cast<unsigned short>(previous);
            first[next] = first[previous];
            suffix[next] =
                code < clear ? static_cast<unsigned char>(code) : first[code == next ? previous : code];
            next++;
            if (next == 1 << width && width < codeBitsMax) {
                width++;
            }
        }
        if (code < clear) {
            first[code] = static_cast<unsigned char>(code);
        }
        int length = 0;
        int c = code;
        for (; c >= clear; c = prefix[c]) {
            string[length++] = suffix[c];
        }
        string[length++] = static_cast<unsigned char>(c);
        while (length > 0 && !painter.full()) {
            if (!painter.put(string[--length], why)) {
                return false;
            }
        }
        previous = code;
    }
    if (!painter.full()) {
        *why = formatted(_("GIF cut short: its image data ends after %s of its %s pixels"),
                         std::to_string(painter.done()).c_str(), std::to_string(painter.total()).c_str());
        return false;
    }
    return true;
}
