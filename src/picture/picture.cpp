#include "picture.h"
#include "formatted.h"
#include "messages.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "datafile.h"
#include "indexed.h"
#include "stb.h"

const Rgb windowsColours[pictureMaxColours] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

constexpr char notAPictureStr[] = N_("not a picture this tool reads (PNG, BMP, GIF, ...) and not 246 bytes");

bool operator==(const Rgb &a, const Rgb &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The RGBA pixel at x, y of a decoded picture width pixels wide.
const stbi_uc *pixelAt(const stbi_uc *rgba, int width, int x, int y) {
    return rgba + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
}

struct StbFree {
    void operator()(stbi_uc *pixels) const { stbi_image_free(pixels); }
};
using Decoded = std::unique_ptr<stbi_uc, StbFree>;

// Reads a picture's size from its header alone. A top-down BMP gives its height as negative.
bool readSize(const unsigned char *file, int size, int *width, int *height) {
    int channels = 0;
    if (size <= 0 || stbi_info_from_memory(file, size, width, height, &channels) == 0) {
        return false;
    }
    if (*height < 0 && *height > INT_MIN) {
        *height = -*height;
    }
    return true;
}

// Decodes a picture as RGBA when the header's size is exactly width x height; else nothing.
Decoded decode(const unsigned char *file, int size, int width, int height) {
    int w = 0;
    int h = 0;
    int channels = 0;
    Decoded rgba(stbi_load_from_memory(file, size, &w, &h, &channels, 4));
    if (rgba && (w != width || h != height)) {
        rgba.reset();
    }
    return rgba;
}

// The palette of a picture of at most 16 colours and the index of each of its pixels.
bool buildPalette(const Pixels &pixels, Rgb *palette, std::string *why) {
    Rgb seen[pictureSide * pictureSide];
    int colours = 0;
    bool allWindows = true;
    for (const Rgb &pixel : pixels.at) {
        bool known = false;
        for (int i = 0; i < colours && !known; i++) {
            known = seen[i] == pixel;
        }
        if (known) {
            continue;
        }
        seen[colours++] = pixel;
        bool windows = false;
        for (const Rgb &colour : windowsColours) {
            windows = windows || colour == pixel;
        }
        allWindows = allWindows && windows;
    }
    if (colours > pictureMaxColours) {
        *why = formatted(_("%d colours, at most %d"), colours, pictureMaxColours);
        return false;
    }
    for (int i = 0; i < pictureMaxColours; i++) {
        palette[i] = allWindows ? windowsColours[i] : i < colours ? seen[i] : Rgb{0, 0, 0};
    }
    return true;
}

void writeBitmap(const Pixels &pixels, const Rgb *palette, unsigned char *bitmap) {
    Indexed indexed{};
    for (int i = 0; i < pictureMaxColours; i++) {
        indexed.palette[i] = palette[i];
    }
    for (int i = 0; i < pictureSide * pictureSide; i++) {
        while (!(palette[indexed.index[i]] == pixels.at[i])) {
            indexed.index[i]++;
        }
    }
    writeIndexed(indexed, bitmap);
}

}  // namespace

bool pictureToBitmap(const unsigned char *file, int size, unsigned char *bitmap, std::string *why) {
    int width = 0;
    int height = 0;
    // The header alone: nothing is allocated for a picture that is refused by its size.
    if (!readSize(file, size, &width, &height)) {
        *why = _(notAPictureStr);
        return false;
    }
    const std::string notExactStr =
        formatted(_("%dx%d, not 16x16 or an exact enlargement of it"), width, height);
    if (width != height || width == 0 || width % pictureSide != 0) {
        *why = notExactStr;
        return false;
    }
    const int factor = width / pictureSide;
    if (factor > pictureMaxFactor) {
        const int largest = pictureSide * pictureMaxFactor;
        *why = formatted(_("%dx%d, larger than the %dx%d of the largest enlargement read"), width, height,
                         largest, largest);
        return false;
    }
    const Decoded rgba = decode(file, size, width, height);
    if (!rgba) {
        *why = _(notAPictureStr);
        return false;
    }

    bool exact = true;
    bool opaque = true;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const stbi_uc *pixel = pixelAt(rgba.get(), width, x, y);
            const stbi_uc *block = pixelAt(rgba.get(), width, x / factor * factor, y / factor * factor);
            exact = exact && std::memcmp(pixel, block, 4) == 0;
            opaque = opaque && pixel[3] == 255;
        }
    }
    if (!exact) {
        *why = notExactStr;
        return false;
    }
    if (!opaque) {
        *why = _("transparent pixels: a bitmap here has no transparency");
        return false;
    }
    Pixels pixels{};
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            const stbi_uc *pixel = pixelAt(rgba.get(), width, x * factor, y * factor);
            pixels.at[y * pictureSide + x] = {pixel[0], pixel[1], pixel[2]};
        }
    }
    Rgb palette[pictureMaxColours];
    if (!buildPalette(pixels, palette, why)) {
        return false;
    }
    writeBitmap(pixels, palette, bitmap);
    return true;
}

bool readPicture(const unsigned char *file, int size, Pixels *pixels) {
    int width = 0;
    int height = 0;
    if (!readSize(file, size, &width, &height) || width != pictureSide || height != pictureSide) {
        return false;
    }
    const Decoded rgba = decode(file, size, pictureSide, pictureSide);
    if (!rgba) {
        return false;
    }
    for (int i = 0; i < pictureSide * pictureSide; i++) {
        const stbi_uc *pixel = pixelAt(rgba.get(), pictureSide, i % pictureSide, i / pictureSide);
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
