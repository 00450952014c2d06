#include "zip.h"
#include "byteorder.h"

#include <zlib.h>

#include <cstdint>

namespace {

// dosTime is 1980-01-01 00:00, the first time the format holds (MS-DOS date and time).
constexpr int dosTime = 0;
constexpr int dosDate = 1 << 5 | 1;
constexpr int versionNeeded = 10;  // 1.0: stored entries

// checksumOf is an entry's CRC-32, zlib's (the page links it for PNG).
std::uint32_t checksumOf(const std::vector<unsigned char> &bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// putCommon writes what the local header and the central directory's entry share, from the
// version needed to the name's length.
void putCommon(std::vector<unsigned char> *out, const ZipEntry &entry, std::uint32_t crc) {
    appendLittle16(out, versionNeeded);
    appendLittle16(out, 0);  // flags
    appendLittle16(out, 0);  // stored
    appendLittle16(out, dosTime);
    appendLittle16(out, dosDate);
    appendLittle32(out, crc);
    appendLittle32(out, static_cast<std::uint32_t>(entry.bytes.size()));  // compressed
    appendLittle32(out, static_cast<std::uint32_t>(entry.bytes.size()));
    appendLittle16(out, static_cast<std::uint32_t>(entry.name.size()));
    appendLittle16(out, 0);  // no extra field
}

}  // namespace

std::vector<unsigned char> storedZip(const std::vector<ZipEntry> &entries) {
    std::vector<unsigned char> zip;
    std::vector<unsigned char> directory;
    for (const ZipEntry &entry : entries) {
        const std::uint32_t crc = checksumOf(entry.bytes);
        const auto offset = static_cast<std::uint32_t>(zip.size());
        appendLittle32(&zip, 0x04034b50);
        putCommon(&zip, entry, crc);
        zip.insert(zip.end(), entry.name.begin(), entry.name.end());
        zip.insert(zip.end(), entry.bytes.begin(), entry.bytes.end());

        appendLittle32(&directory, 0x02014b50);
        appendLittle16(&directory, versionNeeded);  // made by: MS-DOS, version 1.0
        putCommon(&directory, entry, crc);
        appendLittle16(&directory, 0);  // no comment
        appendLittle16(&directory, 0);  // disk
        appendLittle16(&directory, 0);  // internal attributes
        appendLittle32(&directory, 0);  // external attributes
        appendLittle32(&directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    appendLittle32(&zip, 0x06054b50);
    appendLittle16(&zip, 0);  // this disk
    appendLittle16(&zip, 0);  // the directory's disk
    appendLittle16(&zip, static_cast<std::uint32_t>(entries.size()));
    appendLittle16(&zip, static_cast<std::uint32_t>(entries.size()));
    appendLittle32(&zip, static_cast<std::uint32_t>(directory.size()));
    appendLittle32(&zip, directoryOffset);
    appendLittle16(&zip, 0);  // no comment
    return zip;
}
