#include "zip.h"

#include <cstdint>

namespace {

// 1980-01-01 00:00, the first time the format holds (MS-DOS date and time).
constexpr int dosTime = 0;
constexpr int dosDate = 1 << 5 | 1;
constexpr int versionNeeded = 10;  // 1.0: stored entries

std::uint32_t crc32(const std::vector<unsigned char> &bytes) {
    std::uint32_t crc = 0xffffffffU;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

void put16(std::vector<unsigned char> *out, std::uint32_t value) {
    out->push_back(static_cast<unsigned char>(value & 0xff));
    out->push_back(static_cast<unsigned char>(value >> 8 & 0xff));
}

void put32(std::vector<unsigned char> *out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// What the local header and the central directory's entry share, from the version needed to
// the name's length.
void putCommon(std::vector<unsigned char> *out, const ZipEntry &entry, std::uint32_t crc) {
    put16(out, versionNeeded);
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(entry.bytes.size()));  // compressed
    put32(out, static_cast<std::uint32_t>(entry.bytes.size()));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0);  // no extra field
}

}  // namespace

std::vector<unsigned char> storedZip(const std::vector<ZipEntry> &entries) {
    std::vector<unsigned char> zip;
    std::vector<unsigned char> directory;
    for (const ZipEntry &entry : entries) {
        const std::uint32_t crc = crc32(entry.bytes);
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put32(&zip, 0x04034b50);
        putCommon(&zip, entry, crc);
        zip.insert(zip.end(), entry.name.begin(), entry.name.end());
        zip.insert(zip.end(), entry.bytes.begin(), entry.bytes.end());

        put32(&directory, 0x02014b50);
        put16(&directory, versionNeeded);  // made by: MS-DOS, version 1.0
        putCommon(&directory, entry, crc);
        put16(&directory, 0);  // no comment
        put16(&directory, 0);  // disk
        put16(&directory, 0);  // internal attributes
        put32(&directory, 0);  // external attributes
        put32(&directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    put32(&zip, 0x06054b50);
    put16(&zip, 0);  // this disk
    put16(&zip, 0);  // the directory's disk
    put16(&zip, static_cast<std::uint32_t>(entries.size()));
    put16(&zip, static_cast<std::uint32_t>(entries.size()));
    put32(&zip, static_cast<std::uint32_t>(directory.size()));
    put32(&zip, directoryOffset);
    put16(&zip, 0);  // no comment
    return zip;
}
