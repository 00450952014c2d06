// Making pictures in tests, as image editors save them: PNG (written by stb's encoder), BMP of
// several header versions and depths and GIF (built here byte by byte), and reading pixels back.
#ifndef QJBMP_TESTS_PICTURES_H
#define QJBMP_TESTS_PICTURES_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gif.h"
#include "picture.h"
#include "stb.h"

// RGBA pixels, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    unsigned char *at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const unsigned char *at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    Rgb rgbAt(int x, int y) const { return {at(x, y)[0], at(x, y)[1], at(x, y)[2]}; }
};

// A 16x16 picture, opaque, each pixel the colour pick(x, y) gives, top row first.
template <typename Pick> Image pictureOf(Pick pick) {
    Image image{16, 16, std::vector<unsigned char>(16 * 16 * 4)};
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const Rgb c = pick(x, y);
            unsigned char *p = image.at(x, y);
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            p[3] = 255;
        }
    }
    return image;
}

// A 16x16 picture, opaque, each pixel one of the colours, by a seeded generator.
inline Image randomPicture(const std::vector<Rgb> &colours, unsigned seed) {
    std::mt19937 generator(seed);
    return pictureOf([&](int, int) { return colours[generator() % colours.size()]; });
}

// A 16x16 picture, opaque, of 4x4 squares in the colours in turn: one that compresses well,
// for a PNG or GIF small enough to be padded to 246 bytes.
inline Image checkered(const std::vector<Rgb> &colours) {
    return pictureOf([&](int x, int y) { return colours[(x / 4 + y / 4 * 3) % colours.size()]; });
}

// Every pixel a factor x factor block.
inline Image enlarged(const Image &image, int factor) {
    Image big{image.width * factor, image.height * factor,
              std::vector<unsigned char>(image.rgba.size() * factor * factor)};
    for (int y = 0; y < big.height; y++) {
        for (int x = 0; x < big.width; x++) {
            for (int k = 0; k < 4; k++) {
                big.at(x, y)[k] = image.at(x / factor, y / factor)[k];
            }
        }
    }
    return big;
}

inline std::string pngOf(const Image &image, int channels = 4) {
    std::vector<unsigned char> pixels;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        pixels.insert(pixels.end(), image.rgba.begin() + static_cast<long>(i),
                      image.rgba.begin() + static_cast<long>(i) + channels);
    }
    std::string png;
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            static_cast<std::string *>(context)->append(static_cast<const char *>(data), size);
        },
        &png, image.width, image.height, channels, pixels.data(), image.width * channels);
    return png;
}

inline void put(std::string *out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) {
        out->push_back(static_cast<char>(value >> (8 * i) & 0xff));
    }
}

// A BMP as Paint saves it (24 bits, 40-byte header, bottom-up), or as GIMP does (32 bits with
// alpha, a 124-byte V5 header, BI_BITFIELDS), here top-down.
inline std::string bmpOf(const Image &image, bool v5) {
    const int bits = v5 ? 32 : 24;
    const int rowBytes = (image.width * bits / 8 + 3) / 4 * 4;
    const int headerBytes = v5 ? 124 : 40;
    const int offset = 14 + headerBytes;
    std::string out = "BM";
    put(&out, offset + rowBytes * image.height, 4);
    put(&out, 0, 4);
    put(&out, offset, 4);
    put(&out, headerBytes, 4);
    put(&out, image.width, 4);
    put(&out, v5 ? static_cast<std::uint32_t>(-image.height) : image.height, 4);
    put(&out, 1, 2);
    put(&out, bits, 2);
    put(&out, v5 ? 3 : 0, 4);  // BI_BITFIELDS or BI_RGB
    put(&out, rowBytes * image.height, 4);
    put(&out, 2835, 4);
    put(&out, 2835, 4);
    put(&out, 0, 4);
    put(&out, 0, 4);
    if (v5) {
        put(&out, 0x00ff0000, 4);  // red, green, blue, alpha masks
        put(&out, 0x0000ff00, 4);
        put(&out, 0x000000ff, 4);
        put(&out, 0xff000000, 4);
        put(&out, 0x73524742, 4);    // 'sRGB'
        out.append(124 - 60, '\0');  // end points, gamma, intent, profile: unused
    }
    for (int row = 0; row < image.height; row++) {
        const int y = v5 ? row : image.height - 1 - row;
        std::string line;
        for (int x = 0; x < image.width; x++) {
            const unsigned char *p = image.at(x, y);
            line += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            if (v5) {
                line += static_cast<char>(p[3]);
            }
        }
        line.resize(rowBytes, '\0');
        out += line;
    }
    return out;
}

// A 16x16 BMP of 4 bits a pixel, bottom-up, with the palette given (which may be shorter
// than 16 entries, as some editors write it) and the pixels' indexes, top row first.
inline std::string bmp4Of(const std::vector<Rgb> &palette, const std::vector<int> &indexes) {
    const int offset = 14 + 40 + 4 * static_cast<int>(palette.size());
    std::string out = "BM";
    put(&out, offset + 128, 4);
    put(&out, 0, 4);
    put(&out, offset, 4);
    for (const std::uint32_t field : {40u, 16u, 16u}) {
        put(&out, field, 4);
    }
    put(&out, 1, 2);
    put(&out, 4, 2);
    for (const std::uint32_t field :
         {0u, 128u, 2835u, 2835u, static_cast<std::uint32_t>(palette.size()), 0u}) {
        put(&out, field, 4);
    }
    for (const Rgb &c : palette) {
        out += {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red), 0};
    }
    for (int y = 15; y >= 0; y--) {
        for (int x = 0; x < 16; x += 2) {
            out += static_cast<char>(indexes[y * 16 + x] << 4 | indexes[y * 16 + x + 1]);
        }
    }
    return out;
}

// How gifOf writes a GIF: its rows interlaced, its colour table the image's own instead of the
// global one, and how many pixels its data holds (-1: all).
struct GifKind {
    bool interlaced = false;
    bool localTable = false;
    int pixels = -1;
};

// A GIF of at most 16 opaque colours, its table as small as they allow (4 at the least). Its
// LZW data starts afresh (a clear code) every few pixels, so every code is a literal of one
// width: no compression, but any decoder reads it.
inline std::string gifOf(const Image &image, GifKind kind = {}) {
    std::vector<Rgb> table;
    std::vector<int> indexes;
    std::vector<int> rows;
    for (int pass = 0; pass < (kind.interlaced ? 4 : 1); pass++) {
        static const int starts[] = {0, 4, 2, 1};
        static const int steps[] = {8, 8, 4, 2};
        for (int y = kind.interlaced ? starts[pass] : 0; y < image.height;
             y += kind.interlaced ? steps[pass] : 1) {
            rows.push_back(y);
        }
    }
    for (const int y : rows) {
        for (int x = 0; x < image.width; x++) {
            const Rgb c = image.rgbAt(x, y);
            std::size_t i = 0;
            while (i < table.size() && !(table[i] == c)) {
                i++;
            }
            if (i == table.size()) {
                table.push_back(c);
            }
            indexes.push_back(static_cast<int>(i));
        }
    }
    if (kind.pixels >= 0) {
        indexes.resize(static_cast<std::size_t>(kind.pixels));
    }
    int codeSize = 2;  // the least code size: the table holds 1 << codeSize colours
    while ((1u << codeSize) < table.size()) {
        codeSize++;
    }
    table.resize(std::size_t{1} << codeSize, Rgb{0, 0, 0});
    std::string colours;
    for (const Rgb &c : table) {
        colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
    }
    std::string out = "GIF89a";
    put(&out, image.width, 2);
    put(&out, image.height, 2);
    out += {static_cast<char>(kind.localTable ? 0 : 0xf0 | (codeSize - 1)), 0, 0};  // a global table
    if (!kind.localTable) {
        out += colours;
    }
    out += ',';
    put(&out, 0, 4);
    put(&out, image.width, 2);
    put(&out, image.height, 2);
    out += static_cast<char>((kind.interlaced ? 0x40 : 0) | (kind.localTable ? 0x80 | (codeSize - 1) : 0));
    if (kind.localTable) {
        out += colours;
    }
    out += static_cast<char>(codeSize);
    const int clear = 1 << codeSize;
    const int end = clear + 1;
    const int width = codeSize + 1;  // the codes' width, which a clear every few keeps
    std::string data;
    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    const auto code = [&](int value) {
        bitBuffer |= static_cast<std::uint32_t>(value) << bitCount;
        for (bitCount += width; bitCount >= 8; bitCount -= 8, bitBuffer >>= 8) {
            data += static_cast<char>(bitBuffer & 0xff);
        }
    };
    for (std::size_t i = 0; i < indexes.size(); i++) {
        if (i % (std::size_t{1} << (codeSize - 1)) == 0) {
            code(clear);
        }
        code(indexes[i]);
    }
    code(end);
    if (bitCount > 0) {
        data += static_cast<char>(bitBuffer & 0xff);
    }
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

// A BMP's pixels as our reader decodes them (RGBA, top row first); an empty image if it cannot.
inline Image bmpDecoded(const std::string &file, std::string *why = nullptr, ChannelBits *bits = nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    const int size = static_cast<int>(file.size());
    BmpHeader header{};
    Image image;
    std::string reason;
    if (readBmpHeader(bytes, size, &header, &reason) &&
        readBmpPixels(bytes, size, header, &image.rgba, &reason)) {
        image.width = header.width;
        image.height = header.height;
        if (bits != nullptr) {
            *bits = header.channelBits;
        }
    }
    if (why != nullptr) {
        *why = reason;
    }
    return image;
}

// A GIF's pixels as our reader decodes them (RGBA, top row first); an empty image if it cannot.
inline Image gifDecoded(const std::string &file, std::string *why = nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    const int size = static_cast<int>(file.size());
    GifHeader header{};
    Image image;
    std::string reason;
    if (readGifHeader(bytes, size, &header, &reason) &&
        readGifPixels(bytes, size, header, &image.rgba, &reason)) {
        image.width = header.width;
        image.height = header.height;
    }
    if (why != nullptr) {
        *why = reason;
    }
    return image;
}

// A picture file's pixels as the tool decodes them (RGBA): a BMP or GIF by our reader, a PNG by
// stb's; an empty image if it cannot.
inline Image decoded(const std::string &file) {
    if (file.compare(0, 2, "BM") == 0) {
        return bmpDecoded(file);
    }
    if (file.compare(0, 3, "GIF") == 0) {
        return gifDecoded(file);
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char *pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char *>(file.data()),
                              static_cast<int>(file.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return {};
    }
    Image image{width, height,
                std::vector<unsigned char>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    stbi_image_free(pixels);
    return image;
}

// PNG's chunk checksum (CRC-32 of the chunk's type and data).
inline std::uint32_t pngCrc(const std::string &bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xedb88320u : 0);
        }
    }
    return ~crc;
}

// A 16x16 PNG of palette colours, 8 bits a pixel, as a palette and each pixel's index into it
// (top row first), written here chunk by chunk, its pixels stored without compression; with
// interlaced, in Adam7's seven passes.
inline std::string palettePngOf(const std::vector<Rgb> &palette, const std::vector<int> &indexes,
                                bool interlaced = false) {
    std::string out = "\x89PNG\r\n\x1a\n";
    const auto big = [](std::string *to, std::uint32_t v) {
        for (const int shift : {24, 16, 8, 0}) {
            to->push_back(static_cast<char>(v >> shift & 0xff));
        }
    };
    const auto chunk = [&](const std::string &type, const std::string &data) {
        big(&out, static_cast<std::uint32_t>(data.size()));
        out += type + data;
        big(&out, pngCrc(type + data));
    };
    std::string header;
    big(&header, 16);
    big(&header, 16);
    header +=
        {8, 3, 0, 0, static_cast<char>(interlaced ? 1 : 0)};  // 8 bits, palette colours, deflate, no filter
    chunk("IHDR", header);
    std::string colours;
    for (const Rgb &c : palette) {
        colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
    }
    chunk("PLTE", colours);
    // Each pass a smaller picture: every dx-th pixel from x0 of every dy-th row from y0.
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    std::string rows;
    for (const Pass &p : passes) {
        for (int y = p.y0; y < 16; y += p.dy) {
            rows += '\0';  // no filter
            for (int x = p.x0; x < 16; x += p.dx) {
                rows += static_cast<char>(indexes[y * 16 + x]);
            }
        }
    }
    std::uint32_t a = 1;  // the stream's Adler-32
    std::uint32_t b = 0;
    for (const char c : rows) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const auto size = static_cast<std::uint32_t>(rows.size());
    std::string stream = {0x78, 0x01, 0x01};  // zlib, then one final block, stored
    stream += {static_cast<char>(size & 0xff), static_cast<char>(size >> 8), static_cast<char>(~size & 0xff),
               static_cast<char>(~size >> 8 & 0xff)};
    stream += rows;
    big(&stream, b << 16 | a);
    chunk("IDAT", stream);
    chunk("IEND", "");
    return out;
}

// A PNG or GIF made exactly size bytes long by what every reader skips: a text chunk before
// a PNG's last one, a comment before a GIF's trailer. Empty if it is too long for that.
inline std::string paddedTo(const std::string &file, std::size_t size) {
    const bool png = file.compare(0, 4, "\x89PNG") == 0;
    const std::size_t overhead = png ? 12 : 4;
    if (file.size() + overhead + 1 > size || (!png && size - file.size() - overhead > 255)) {
        return {};
    }
    const std::string text(size - file.size() - overhead, 'q');
    std::string padding;
    if (png) {
        const std::string chunk = "tEXt" + text;
        for (const int shift : {24, 16, 8, 0}) {
            padding += static_cast<char>(text.size() >> shift & 0xff);
        }
        padding += chunk;
        const std::uint32_t crc = pngCrc(chunk);
        for (const int shift : {24, 16, 8, 0}) {
            padding += static_cast<char>(crc >> shift & 0xff);
        }
        return file.substr(0, file.size() - 12) + padding + file.substr(file.size() - 12);
    }
    padding = std::string("\x21\xfe", 2) + static_cast<char>(text.size()) + text + '\0';
    return file.substr(0, file.size() - 1) + padding + file.substr(file.size() - 1);
}

// The GIF that gifOf wrote (with its global table) with a graphic control extension before its
// image that makes the table's entry index transparent.
inline std::string withTransparentEntry(const std::string &gif, int index) {
    const std::size_t image = 13 + 3 * (std::size_t{2} << (gif[10] & 7));
    // The extension's mark and label, 4 bytes: transparency on, no delay, the index; the end.
    return gif.substr(0, image) + std::string("\x21\xf9\x04\x01\x00\x00", 6) + static_cast<char>(index) +
           '\0' + gif.substr(image);
}

// The PNG header of a picture of that size, and nothing after it: enough for its size to be read.
inline std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string out = "\x89PNG\r\n\x1a\n";
    const auto big = [&](std::uint32_t v) {
        out += {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xff),
                static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)};
    };
    big(13);
    out += "IHDR";
    big(width);
    big(height);
    out += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter, not interlaced
    big(pngCrc(out.substr(12)));
    return out;
}

// The same header followed by an empty data chunk and nothing else: enough for the size to be
// read by a decoder that looks past the header for a transparency chunk up to the first data
// chunk, as stb has done since its 2024 versions (Debian 13).
inline std::string pngSizeOnly(std::uint32_t width, std::uint32_t height) {
    return pngHeaderOnly(width, height) + std::string("\0\0\0\0IDAT\0\0\0\0", 12);
}

#endif
