// Building data file text in tests.
#ifndef QJBMP_TESTS_RECORDS_H
#define QJBMP_TESTS_RECORDS_H

#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// countingBytes gives 246 bytes counting up from first (wrapping at 256).
inline Bytes countingBytes(int first) {
    Bytes bytes(246);
    for (int i = 0; i < 246; i++) {
        bytes[i] = static_cast<unsigned char>(first + i);
    }
    return bytes;
}

// countingBitmap gives a 16x16 16-colour bitmap of 246 bytes, as the packer writes one: the
// headers, then the palette and pixels counting up from first (wrapping at 256). The packer takes
// it as it stands without a word.
inline Bytes countingBitmap(int first) {
    const unsigned char headers[54] = {'B',  'M',  246, 0, 0,  0, 0,   0, 0,  0, 118,  0,    0, 0,
                                       40,   0,    0,   0, 16, 0, 0,   0, 16, 0, 0,    0,    1, 0,
                                       4,    0,    0,   0, 0,  0, 128, 0, 0,  0, 0x13, 0x0b, 0, 0,
                                       0x13, 0x0b, 0,   0, 16, 0, 0,   0, 0,  0, 0,    0};
    Bytes bytes(headers, headers + sizeof headers);
    for (int i = 0; i < 246 - 54; i++) {
        bytes.push_back(static_cast<unsigned char>(first + i));
    }
    return bytes;
}

inline std::string hexDigits(const Bytes &bytes) {
    std::string digits;
    char pair[3];
    for (unsigned char b : bytes) {
        (void)std::snprintf(pair, sizeof pair, "%02x", b);
        digits += pair;
    }
    return digits;
}

// record gives one record line: the number, a space, the bitmap's digits and a line feed.
inline std::string record(const std::string &number, const Bytes &bytes) {
    return number + " " + hexDigits(bytes) + "\n";
}

inline std::string asText(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string dataFile(int version, int records) {
    std::string text;
    for (int i = 1; i <= records; i++) {
        text += record(std::to_string(i), countingBitmap(version * 16 + i));
    }
    return text;
}

#endif
