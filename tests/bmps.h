// Making BMP files of every kind in tests, field by field: each header size, depth,
// compression, palette and mask, with the pixel array given as stored.
#ifndef QJBMP_TESTS_BMPS_H
#define QJBMP_TESTS_BMPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

struct BmpFields {
    int headerBytes = 40;  // 12 (OS/2 1.x), 16 to 64 (OS/2 2.x), 40, 52, 56, 108, 124
    int width = 16;
    int height = 16;
    bool topDown = false;
    int bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;  // after a 40-byte header, else in the header from byte 40
    std::vector<Rgb> palette;          // 3-byte entries for OS/2 1.x, else 4
    std::uint32_t coloursUsed = 0;
    std::string pixels;  // the pixel array or run-length data, as stored
};

inline std::string bmpFile(const BmpFields &s) {
    const bool core = s.headerBytes == 12;
    const bool masksAfter = s.headerBytes == 40;
    const auto maskBytes = static_cast<int>(masksAfter ? 4 * s.masks.size() : 0);
    const int offset = 14 + s.headerBytes + maskBytes + (core ? 3 : 4) * static_cast<int>(s.palette.size());
    std::string out = "BM";
    put(&out, offset + static_cast<std::uint32_t>(s.pixels.size()), 4);
    put(&out, 0, 4);
    put(&out, offset, 4);
    std::string info;
    put(&info, s.headerBytes, 4);
    if (core) {
        for (const int field : {s.width, s.height, 1, s.bits}) {
            put(&info, field, 2);
        }
    } else {
        put(&info, s.width, 4);
        put(&info, s.topDown ? static_cast<std::uint32_t>(-s.height) : s.height, 4);
        put(&info, 1, 2);
        put(&info, s.bits, 2);
        for (const std::uint32_t field :
             {s.compression, static_cast<std::uint32_t>(s.pixels.size()), 2835u, 2835u, s.coloursUsed, 0u}) {
            put(&info, field, 4);
        }
        for (const std::uint32_t mask : masksAfter ? std::vector<std::uint32_t>{} : s.masks) {
            put(&info, mask, 4);
        }
        info.resize(s.headerBytes, '\0');  // a short OS/2 2.x header ends early
    }
    out += info;
    for (const std::uint32_t mask : masksAfter ? s.masks : std::vector<std::uint32_t>{}) {
        put(&out, mask, 4);
    }
    for (const Rgb &c : s.palette) {
        out += {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red)};
        if (!core) {
            out += '\0';
        }
    }
    return out + s.pixels;
}

// direct gives a BMP of the header, depth and compression, with masks, and no palette.
inline BmpFields direct(int headerBytes, int bits, std::uint32_t compression,
                        std::vector<std::uint32_t> masks = {}, int width = 16, int height = 16,
                        bool topDown = false) {
    BmpFields fields;
    fields.headerBytes = headerBytes;
    fields.bits = bits;
    fields.compression = compression;
    fields.masks = std::move(masks);
    fields.width = width;
    fields.height = height;
    fields.topDown = topDown;
    return fields;
}

// rowsOf lays out values of bits bits a pixel (indexes, or whole pixels of 16 to 32 bits,
// little-endian), top row first, as rows in the file's order, high bits first within a byte, each
// padded to 4 bytes.
inline std::string rowsOf(const std::vector<std::uint32_t> &values, int width, int height, int bits,
                          bool topDown) {
    std::string out;
    for (int r = 0; r < height; r++) {
        const int y = topDown ? r : height - 1 - r;
        std::string row((static_cast<std::size_t>(width) * bits + 31) / 32 * 4, '\0');
        for (int x = 0; x < width; x++) {
            const std::uint32_t v = values[static_cast<std::size_t>(y) * width + x];
            if (bits < 8) {
                const int bit = x * bits;
                row[bit / 8] = static_cast<char>(row[bit / 8] | v << (8 - bits - bit % 8));
            } else {
                for (int i = 0; i < bits / 8; i++) {
                    row[x * (bits / 8) + i] = static_cast<char>(v >> (8 * i) & 0xff);
                }
            }
        }
        out += row;
    }
    return out;
}

#endif
