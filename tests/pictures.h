// Making pictures in tests, as image editors save them: PNG (written by stb's encoder, or here
// chunk by chunk), BMP of several header versions and depths and GIF (built here byte by
// byte), and reading pixels back.
#ifndef QJBMP_TESTS_PICTURES_H
#define QJBMP_TESTS_PICTURES_H

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gif.h"
#include "picture.h"
#include "png.h"
#include "pngformat.h"
#include "stb.h"

// Image is RGBA pixels, top row first.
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

// pictureOf is a 16x16 picture, opaque, each pixel the colour pick(x, y) gives, top row first.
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

// randomPicture is a 16x16 picture, opaque, each pixel one of the colours, by a seeded generator.
inline Image randomPicture(const std::vector<Rgb> &colours, unsigned seed) {
    std::mt19937 generator(seed);
    return pictureOf([&](int, int) { return colours[generator() % colours.size()]; });
}

// checkered is a 16x16 picture, opaque, of 4x4 squares in the colours in turn: one that compresses
// well, for a PNG or GIF small enough to be padded to 246 bytes.
inline Image checkered(const std::vector<Rgb> &colours) {
    return pictureOf([&](int x, int y) { return colours[(x / 4 + y / 4 * 3) % colours.size()]; });
}

// enlarged is the image with every pixel a factor x factor block.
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

// bmpOf is a BMP as Paint saves it (24 bits, 40-byte header, bottom-up), or as GIMP does (32 bits
// with alpha, a 124-byte V5 header, BI_BITFIELDS), here top-down.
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

// bmp4Of is a 16x16 BMP of 4 bits a pixel, bottom-up, with the palette given (which may be shorter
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

// GifKind is how gifOf writes a GIF: its rows interlaced, its colour table the image's own instead
// of the global one, and how many pixels its data holds (-1: all).
struct GifKind {
    bool interlaced = false;
    bool localTable = false;
    int pixels = -1;
};

// gifOf is a GIF of at most 16 opaque colours, its table as small as they allow (4 at the least).
// Its LZW data starts afresh (a clear code) every few pixels, so every code is a literal of one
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

// bmpDecoded is a BMP's pixels as our reader decodes them (RGBA, top row first); an empty image if
// it cannot.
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

// gifDecoded is a GIF's pixels as our reader decodes them (RGBA, top row first); an empty image if
// it cannot.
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

// pngDecoded is a PNG's pixels as our reader decodes them (RGBA), and why it refuses it.
inline Image pngDecoded(const std::string &file, std::string *why = nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    const int size = static_cast<int>(file.size());
    PngHeader header{};
    Image image;
    std::string reason;
    if (readPngHeader(bytes, size, &header, &reason) &&
        readPngPixels(bytes, size, header, &image.rgba, &reason)) {
        image.width = header.width;
        image.height = header.height;
    } else {
        image.rgba.clear();
    }
    if (why != nullptr) {
        *why = reason;
    }
    return image;
}

// decoded is a picture file's pixels as the tool decodes them (RGBA), by our reader of its kind; an
// empty image if it cannot.
inline Image decoded(const std::string &file) {
    if (file.compare(0, 2, "BM") == 0) {
        return bmpDecoded(file);
    }
    if (file.compare(0, 3, "GIF") == 0) {
        return gifDecoded(file);
    }
    return pngDecoded(file);
}

// pngChunk is a PNG chunk of the type given (4 letters) and data, its checksum right.
inline std::string pngChunk(const std::string &type, const std::string &data) {
    std::string out;
    appendPngChunk(&out, type.c_str(), reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return out;
}

// pngSignatureText is PNG's signature, as the tests build files.
inline std::string pngSignatureText() { return {std::begin(pngSignature), std::end(pngSignature)}; }

// withFailingChecksum is the chunk with its checksum wrong by one bit.
inline std::string withFailingChecksum(std::string chunk) {
    chunk.back() = static_cast<char>(chunk.back() ^ 1);
    return chunk;
}

// withChunkAfterHeader is the PNG with the chunk given right after its IHDR.
inline std::string withChunkAfterHeader(std::string png, const std::string &chunk) {
    return png.insert(pngFirstChunk + pngChunkOverhead + pngHeaderBytes, chunk);
}

// withChunkBeforeEnd is the PNG with the chunk given right before its IEND.
inline std::string withChunkBeforeEnd(std::string png, const std::string &chunk) {
    return png.insert(png.size() - pngEndBytes, chunk);
}

// storedStream is a zlib stream of the bytes (at most 65535) in one stored block, with its
// Adler-32.
inline std::string storedStream(const std::string &bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : bytes) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::string stream = {0x78, 0x01, 0x01};  // zlib, then one final block, stored
    stream += {static_cast<char>(size & 0xff), static_cast<char>(size >> 8), static_cast<char>(~size & 0xff),
               static_cast<char>(~size >> 8 & 0xff)};
    stream += bytes;
    const std::uint32_t adler = b << 16 | a;
    for (const int shift : {24, 16, 8, 0}) {
        stream.push_back(static_cast<char>(adler >> shift & 0xff));
    }
    return stream;
}

// palettePngWith is a 16x16 PNG of palette colours, 8 bits a pixel, its chunks from IHDR to IEND:
// the palette, then before the image data any chunks given, then the data chunks, each holding its
// part of the stream.
inline std::string palettePngWith(const std::vector<Rgb> &palette, const std::vector<std::string> &data,
                                  const std::string &chunksBefore = "", bool interlaced = false) {
    std::string header = {0, 0, 0, 16, 0, 0, 0, 16};
    header += {8, 3, 0, 0, static_cast<char>(interlaced ? 1 : 0)};  // 8 bits, palette colours, deflate
    std::string colours;
    for (const Rgb &c : palette) {
        colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
    }
    std::string out =
        pngSignatureText() + pngChunk("IHDR", header) + pngChunk("PLTE", colours) + chunksBefore;
    for (const std::string &part : data) {
        out += pngChunk("IDAT", part);
    }
    return out + pngChunk("IEND", "");
}

// palettePngOf is a 16x16 PNG of palette colours, 8 bits a pixel, as a palette and each pixel's
// index into it (top row first), written here chunk by chunk, its pixels stored without
// compression; with interlaced, in Adam7's seven passes.
inline std::string palettePngOf(const std::vector<Rgb> &palette, const std::vector<int> &indexes,
                                bool interlaced = false) {
    // Pass is each pass's smaller picture: every dx-th pixel from x0 of every dy-th row from y0.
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
    return palettePngWith(palette, {storedStream(rows)}, "", interlaced);
}

// DamagedPng is a PNG whose chunks are whole and their checksums right, but whose image data is
// damaged or that holds a critical chunk this program does not know, with the reason it is
// refused; damagedPngs gives one of each kind.
struct DamagedPng {
    const char *name;
    std::string file;
    std::string why;
};

inline std::vector<DamagedPng> damagedPngs() {
    const std::vector<Rgb> palette = {{10, 20, 30}, {200, 100, 50}};
    const std::string rows(16 * 17, '\0');  // each row: filter None, then 16 pixels of colour 0
    const std::string stream = storedStream(rows);
    // withDistanceCode gives a block of fixed codes that would fill the rows: a literal, a match of
    // 258 bytes at distance code code, which deflate does not have (30 and 31), and one of 13 at
    // distance 1.
    const auto withDistanceCode = [](int code) {
        std::string out = {0x78, 0x01};
        std::uint32_t bits = 0;
        int count = 0;
        const auto putCode = [&](std::uint32_t value, int width) {  // highest bit first
            for (int i = width - 1; i >= 0; i--) {
                bits |= (value >> i & 1) << count++;
            }
            for (; count >= 8; count -= 8, bits >>= 8) {
                out += static_cast<char>(bits & 0xff);
            }
        };
        putCode(1, 1);                                 // the final block (a header's bits lowest first)
        putCode(2, 2);                                 // of fixed codes (1)
        putCode(0x30, 8);                              // literal 0
        putCode(0xc5, 8);                              // length 258 (code 285)
        putCode(static_cast<std::uint32_t>(code), 5);  // the distance code
        putCode(0x0a, 7);                              // length 13 (code 266),
        putCode(0, 1);                                 // its extra bit
        putCode(0, 5);                                 // distance 1
        putCode(0, 7);                                 // the block's end
        putCode(0, 7);
        const std::string tail = storedStream(std::string(16 * 17, '\0'));
        return out + tail.substr(tail.size() - 4);  // the rows' Adler-32
    };
    std::string badFilter = rows;
    badFilter[17 * 3] = 5;
    const std::string damaged = "PNG whose image data is damaged: ";
    return {
        {"distance code 30", palettePngWith(palette, {withDistanceCode(30)}),
         damaged + "invalid distance code"},
        {"distance code 31", palettePngWith(palette, {withDistanceCode(31)}),
         damaged + "invalid distance code"},
        {"a block of type 3", palettePngWith(palette, {std::string("\x78\x01\x07", 3)}),
         damaged + "invalid block type"},
        {"a header that fails its check",
         palettePngWith(palette, {std::string("\x78\x00", 2) + stream.substr(2)}),
         damaged + "incorrect header check"},
        {"a wrong Adler-32",
         palettePngWith(palette,
                        {stream.substr(0, stream.size() - 1) + static_cast<char>(stream.back() ^ 1)}),
         damaged + "incorrect data check"},
        {"bytes after the stream", palettePngWith(palette, {stream + std::string("\x03\x00", 2)}),
         damaged + "bytes follow the end of its stream"},
        {"a data chunk after the stream's end", palettePngWith(palette, {stream, std::string("\x03\x00", 2)}),
         damaged + "bytes follow the end of its stream"},
        {"a stream cut short", palettePngWith(palette, {stream.substr(0, stream.size() - 4)}),
         damaged + "its stream ends before it is complete"},
        {"a row of filter type 5", palettePngWith(palette, {storedStream(badFilter)}),
         damaged + "a row of filter type 5, which PNG does not have"},
        {"a critical chunk not known", palettePngWith(palette, {stream}, pngChunk("CRIT", "q")),
         "PNG with the critical chunk CRIT, which this program does not know"},
    };
}

// paddedTo is a PNG or GIF made exactly size bytes long by what every reader skips: a text chunk
// before a PNG's last one, a comment before a GIF's trailer. Empty if it is too long for that.
inline std::string paddedTo(const std::string &file, std::size_t size) {
    const bool png =
        looksLikePng(reinterpret_cast<const unsigned char *>(file.data()), static_cast<int>(file.size()));
    const std::size_t overhead = png ? pngChunkOverhead : 4;
    if (file.size() + overhead + 1 > size || (!png && size - file.size() - overhead > 255)) {
        return {};
    }
    const std::string text(size - file.size() - overhead, 'q');
    if (png) {
        return withChunkBeforeEnd(file, pngChunk("tEXt", text));
    }
    const std::string padding = std::string("\x21\xfe", 2) + static_cast<char>(text.size()) + text + '\0';
    return file.substr(0, file.size() - 1) + padding + file.substr(file.size() - 1);
}

// withTransparentEntry is the GIF that gifOf wrote (with its global table) with a graphic control
// extension before its image that makes the table's entry index transparent.
inline std::string withTransparentEntry(const std::string &gif, int index) {
    const std::size_t image = 13 + 3 * (std::size_t{2} << (gif[10] & 7));
    // The extension's mark and label, 4 bytes: transparency on, no delay, the index; the end.
    return gif.substr(0, image) + std::string("\x21\xf9\x04\x01\x00\x00", 6) + static_cast<char>(index) +
           '\0' + gif.substr(image);
}

// pngHeaderOnly is the PNG header of a picture of that size, and nothing after it: enough for its
// size to be read.
inline std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string fields;
    appendBig32(&fields, width);
    appendBig32(&fields, height);
    fields += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter, not interlaced
    return pngSignatureText() + pngChunk("IHDR", fields);
}

// pngSizeOnly is the same header followed by an empty data chunk and nothing else: enough for the
// size to be read by a decoder that looks past the header for a transparency chunk up to the first
// data chunk, as stb has done since its 2024 versions (Debian 13).
inline std::string pngSizeOnly(std::uint32_t width, std::uint32_t height) {
    return pngHeaderOnly(width, height) + std::string("\0\0\0\0IDAT\0\0\0\0", 12);
}

#endif
