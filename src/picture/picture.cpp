#include "picture.h"
#include "byteorder.h"
#include "formatted.h"
#include "messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "datafile.h"
#include "gif.h"
#include "indexed.h"
#include "png.h"
#include "stb.h"  // the encoder

const Rgb windowsColours[pictureMaxColours] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

constexpr char notAPictureStr[] = N_("not a PNG, BMP or GIF picture, and not 246 bytes");

// Decoded is a picture decoded as RGBA, top row first, and how many bits each channel had in the
// file.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    ChannelBits bits{8, 8, 8, 8};

    const unsigned char *at(int x, int y) const {
        return rgba.data() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
    }
};

// Format is a picture file's kind.
enum class Format { bmp, gif, png };

// Header is a picture's header alone: its size (and for a BMP all it says), nothing allocated.
struct Header {
    Format format = Format::png;
    BmpHeader bmpHeader{};
    GifHeader gifHeader{};
    PngHeader pngHeader{};
    int width = 0;
    int height = 0;
};

bool readHeader(const unsigned char *file, int size, Header *header, std::string *why) {
    if (looksLikeBmp(file, size)) {
        header->format = Format::bmp;
        if (!readBmpHeader(file, size, &header->bmpHeader, why)) {
            return false;
        }
        header->width = header->bmpHeader.width;
        header->height = header->bmpHeader.height;
        return true;
    }
    if (looksLikeGif(file, size)) {
        header->format = Format::gif;
        if (!readGifHeader(file, size, &header->gifHeader, why)) {
            return false;
        }
        header->width = header->gifHeader.width;
        header->height = header->gifHeader.height;
        return true;
    }
    if (looksLikePng(file, size)) {
        header->format = Format::png;
        if (!readPngHeader(file, size, &header->pngHeader, why)) {
            return false;
        }
        header->width = header->pngHeader.width;
        header->height = header->pngHeader.height;
        return true;
    }
    *why = _(notAPictureStr);
    return false;
}

// decode decodes the picture whose header was read, by our reader of its kind.
bool decode(const unsigned char *file, int size, const Header &header, Decoded *picture, std::string *why) {
    picture->width = header.width;
    picture->height = header.height;
    if (header.format == Format::bmp) {
        picture->bits = header.bmpHeader.channelBits;
        return readBmpPixels(file, size, header.bmpHeader, &picture->rgba, why);
    }
    if (header.format == Format::gif) {
        return readGifPixels(file, size, header.gifHeader, &picture->rgba, why);
    }
    return readPngPixels(file, size, header.pngHeader, &picture->rgba, why);
}

// blockColours counts the colours of the factor x factor block at left, top: 1 when it is one
// colour.
int blockColours(const Decoded &picture, int factor, int left, int top) {
    const unsigned char *corner = picture.at(left, top);
    bool one = true;
    for (int y = top; y < top + factor && one; y++) {
        one = std::memcmp(picture.at(left, y), corner, 4) == 0 &&
              std::memcmp(picture.at(left, y), picture.at(left, y) + 4,
                          static_cast<std::size_t>(factor - 1) * 4) == 0;
    }
    if (one) {
        return 1;
    }
    std::vector<std::uint32_t> seen;
    for (int y = top; y < top + factor; y++) {
        for (int x = left; x < left + factor; x++) {
            std::uint32_t colour = 0;
            std::memcpy(&colour, picture.at(x, y), 4);
            if (std::find(seen.begin(), seen.end(), colour) == seen.end()) {
                seen.push_back(colour);
            }
        }
    }
    return static_cast<int>(seen.size());
}

// Reduction is how an editor reduces an 8-bit channel to fewer bits: rounded, cut to its top bits,
// or scaled down and truncated (ImageMagick's 16-bit BMPs hold 128 as 15 of 31). One editor reduces
// every channel one way.
enum class Reduction { rounded, cut, truncated };
constexpr Reduction reductions[] = {Reduction::rounded, Reduction::cut, Reduction::truncated};

// reducesTo says whether a channel of a colour read from bits bits is a standard colour's channel
// reduced to them that way. At 3 bits and more no two standard channels share a reduction.
bool reducesTo(unsigned char standard, unsigned char colour, int bits, Reduction how) {
    if (bits >= 8) {
        return standard == colour;
    }
    const int stored = colour >> (8 - bits);  // a widened value keeps the stored one on top
    const int most = (1 << bits) - 1;
    switch (how) {
    case Reduction::rounded:
        return stored == (standard * most + 127) / 255;
    case Reduction::cut:
        return stored == standard >> (8 - bits);
    default:
        return stored == standard * most / 255;
    }
}

// buildPalette makes the palette of a picture of at most 16 colours, and the index into it of each
// of its pixels. It returns false, with why, for a picture of more colours.
bool buildPalette(const Pixels &pixels, Rgb *palette, unsigned char *indexes, std::string *why) {
    Rgb seen[pictureSide * pictureSide]{};
    int colours = 0;
    bool allWindows = true;
    for (int i = 0; i < pictureSide * pictureSide; i++) {
        const Rgb &pixel = pixels.at[i];
        int index = 0;
        while (index < colours && !(seen[index] == pixel)) {
            index++;
        }
        indexes[i] = static_cast<unsigned char>(index);  // for now, into the colours seen
        if (index < colours) {
            continue;
        }
        seen[colours++] = pixel;
        allWindows = allWindows && std::find(std::begin(windowsColours), std::end(windowsColours), pixel) !=
                                       std::end(windowsColours);
    }
    if (colours > pictureMaxColours) {
        *why = formatted(_("%d colours, at most %d"), colours, pictureMaxColours);
        return false;
    }
    for (int i = 0; i < pictureMaxColours; i++) {
        palette[i] = allWindows ? windowsColours[i] : i < colours ? seen[i] : Rgb{0, 0, 0};
    }
    if (allWindows) {  // from the colours seen into the standard palette, each found in it above
        unsigned char standardIndex[pictureMaxColours]{};
        for (int c = 0; c < colours; c++) {
            standardIndex[c] = static_cast<unsigned char>(
                std::find(std::begin(windowsColours), std::end(windowsColours), seen[c]) -
                std::begin(windowsColours));
        }
        for (int i = 0; i < pictureSide * pictureSide; i++) {
            indexes[i] = standardIndex[indexes[i]];
        }
    }
    return true;
}

std::string hexOf(Rgb colour) { return formatted("#%02x%02x%02x", colour.red, colour.green, colour.blue); }

// keepsColoursApart says whether the colours taken as standard ones keep every two colours that
// differ in the file apart; else why, naming the first two that would be one and where each first
// stands.
bool keepsColoursApart(const Pixels &inFile, const Pixels &taken, const ChannelBits &bits, std::string *why) {
    for (int j = 0; j < pictureSide * pictureSide; j++) {
        for (int i = 0; i < j; i++) {
            if (!(taken.at[i] == taken.at[j]) || inFile.at[i] == inFile.at[j]) {
                continue;
            }
            const auto firstOf = [&](int k) {
                int at = 0;
                while (!(inFile.at[at] == inFile.at[k])) {
                    at++;
                }
                return at;
            };
            const int a = std::min(firstOf(i), firstOf(j));
            const int b = std::max(firstOf(i), firstOf(j));
            *why = formatted(
                _("colours %s at x %d, y %d and %s at x %d, y %d differ in the file, but at %d-%d-%d "
                  "bits both stand for the standard colour %s: the bitmap would make them one"),
                hexOf(inFile.at[a]).c_str(), a % pictureSide, a / pictureSide, hexOf(inFile.at[b]).c_str(),
                b % pictureSide, b / pictureSide, bits.red, bits.green, bits.blue,
                hexOf(taken.at[a]).c_str());
            return false;
        }
    }
    return true;
}

void writeBitmap(const Rgb *palette, const unsigned char *indexes, unsigned char *bitmap) {
    Indexed indexed{};
    for (int i = 0; i < pictureMaxColours; i++) {
        indexed.palette[i] = palette[i];
    }
    std::memcpy(indexed.index, indexes, sizeof indexed.index);
    writeIndexed(indexed, bitmap);
}

// readsAsPicture says whether the file is a PNG or GIF that the conversion reads whole, or whose
// header gives a size past the largest enlargement (a picture, refused as such).
bool readsAsPicture(const unsigned char *file, int size) {
    Header header;
    std::string why;
    if (!readHeader(file, size, &header, &why) || header.format == Format::bmp) {
        return false;
    }
    if (header.width > pictureSide * pictureMaxFactor || header.height > pictureSide * pictureMaxFactor) {
        return true;
    }
    Decoded picture;
    return decode(file, size, header, &picture, &why);
}

}  // namespace

Rgb asStandardColour(Rgb colour, const ChannelBits &bits) {
    const Rgb *found = nullptr;
    int matches = 0;
    for (const Rgb &standard : windowsColours) {
        if (std::any_of(std::begin(reductions), std::end(reductions), [&](Reduction how) {
                return reducesTo(standard.red, colour.red, bits.red, how) &&
                       reducesTo(standard.green, colour.green, bits.green, how) &&
                       reducesTo(standard.blue, colour.blue, bits.blue, how);
            })) {
            found = &standard;
            matches++;
        }
    }
    return matches == 1 ? *found : colour;
}

bool takenAsItStands(const unsigned char *file, int size) {
    return size == bitmapBytes && (looksLikeBmp(file, size) || !readsAsPicture(file, size));
}

bool isSixteenColourBitmap(const unsigned char *file, int size) {
    BmpHeader header{};
    std::string why;
    std::vector<unsigned char> rgba;
    return readBmpHeader(file, size, &header, &why) && header.width == pictureSide &&
           header.height == pictureSide && header.bits == 4 && readBmpPixels(file, size, header, &rgba, &why);
}

bool pictureToBitmap(const unsigned char *file, int size, unsigned char *bitmap, std::string *why) {
    Header header;
    // The header alone: nothing is allocated for a picture that is refused by its size.
    if (!readHeader(file, size, &header, why)) {
        return false;
    }
    const int width = header.width;
    const int height = header.height;
    if (width != height || width == 0 || width % pictureSide != 0) {
        *why = formatted(_("%dx%d, not 16x16 or an exact enlargement of it"), width, height);
        return false;
    }
    const int factor = width / pictureSide;
    if (factor > pictureMaxFactor) {
        const int largest = pictureSide * pictureMaxFactor;
        *why = formatted(_("%dx%d, larger than the %dx%d of the largest enlargement read"), width, height,
                         largest, largest);
        return false;
    }
    Decoded picture;
    if (!decode(file, size, header, &picture, why)) {
        return false;
    }
    for (int top = 0; top < height; top += factor) {
        for (int left = 0; left < width; left += factor) {
            const int colours = blockColours(picture, factor, left, top);
            if (colours > 1) {
                *why =
                    formatted(_("%dx%d, not an exact %dx enlargement of 16x16: the %dx%d block at x %d, y %d "
                                "holds %d colours"),
                              width, height, factor, factor, factor, left, top, colours);
                return false;
            }
        }
    }
    Pixels pixels{};
    Pixels inFile{};
    bool opaque = true;
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            const unsigned char *pixel = picture.at(x * factor, y * factor);
            opaque = opaque && pixel[3] == 255;
            inFile.at[y * pictureSide + x] = {pixel[0], pixel[1], pixel[2]};
            pixels.at[y * pictureSide + x] = asStandardColour(inFile.at[y * pictureSide + x], picture.bits);
        }
    }
    if (!opaque) {
        *why = _("transparent pixels: a bitmap here has no transparency");
        return false;
    }
    if (!keepsColoursApart(inFile, pixels, picture.bits, why)) {
        return false;
    }
    Rgb palette[pictureMaxColours];
    unsigned char indexes[pictureSide * pictureSide];
    if (!buildPalette(pixels, palette, indexes, why)) {
        return false;
    }
    writeBitmap(palette, indexes, bitmap);
    return true;
}

bool readPicture(const unsigned char *file, int size, Pixels *pixels) {
    BmpHeader header{};
    std::string why;
    std::vector<unsigned char> rgba;
    if (!readBmpHeader(file, size, &header, &why) || header.width != pictureSide ||
        header.height != pictureSide || !readBmpPixels(file, size, header, &rgba, &why)) {
        return false;
    }
    for (int i = 0; i < pictureSide * pictureSide; i++) {
        const unsigned char *pixel = &rgba[static_cast<std::size_t>(i) * 4];
        pixels->at[i] = {pixel[0], pixel[1], pixel[2]};
    }
    return true;
}

bool writePng(const std::vector<Rgb> &image, int width, int height, std::vector<unsigned char> *png) {
    static_assert(sizeof(Rgb) == 3, "the encoder reads the colours as bytes");
    png->clear();
    const auto append = [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<unsigned char> *>(context);
        const auto *bytes = static_cast<const unsigned char *>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    return stbi_write_png_to_func(append, png, width, height, 3, image.data(), width * 3) != 0;
}
