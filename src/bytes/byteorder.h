// Numbers stored in files as bytes: little-endian (bitmaps, GIF, ZIP, message catalogues)
// and big-endian (PNG). Plain inline functions on byte arrays, so that every program may use
// them; the append forms add the bytes to the end of a std::string or std::vector.
#ifndef QJBMP_BYTEORDER_H
#define QJBMP_BYTEORDER_H

#include <cstdint>

// readLittle16, readLittle32, readBig16 and readBig32 read the number of 2 or 4 bytes at at.
inline std::uint32_t readLittle16(const unsigned char *at) {
    return at[0] | static_cast<std::uint32_t>(at[1]) << 8;
}

inline std::uint32_t readLittle32(const unsigned char *at) {
    return readLittle16(at) | readLittle16(at + 2) << 16;
}

inline std::uint32_t readBig16(const unsigned char *at) {
    return static_cast<std::uint32_t>(at[0]) << 8 | at[1];
}

inline std::uint32_t readBig32(const unsigned char *at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// writeLittle16, writeLittle32 and writeBig32 write value into the 2 or 4 bytes at at.
inline void writeLittle16(unsigned char *at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8 & 0xff);
}

inline void writeLittle32(unsigned char *at, std::uint32_t value) {
    writeLittle16(at, value & 0xffff);
    writeLittle16(at + 2, value >> 16 & 0xffff);
}

inline void writeBig32(unsigned char *at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24 & 0xff);
    at[1] = static_cast<unsigned char>(value >> 16 & 0xff);
    at[2] = static_cast<unsigned char>(value >> 8 & 0xff);
    at[3] = static_cast<unsigned char>(value & 0xff);
}

// appendLittle16, appendLittle32 and appendBig32 add value's 2 or 4 bytes to the end of *out.
template <class Bytes> void appendLittle16(Bytes *out, std::uint32_t value) {
    unsigned char bytes[2];
    writeLittle16(bytes, value);
    out->insert(out->end(), bytes, bytes + sizeof bytes);
}

template <class Bytes> void appendLittle32(Bytes *out, std::uint32_t value) {
    unsigned char bytes[4];
    writeLittle32(bytes, value);
    out->insert(out->end(), bytes, bytes + sizeof bytes);
}

template <class Bytes> void appendBig32(Bytes *out, std::uint32_t value) {
    unsigned char bytes[4];
    writeBig32(bytes, value);
    out->insert(out->end(), bytes, bytes + sizeof bytes);
}

#endif
