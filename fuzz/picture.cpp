// libFuzzer target: arbitrary bytes as a picture file, through the packer's conversion (in
// memory). Besides crashes it aborts on wrong answers: a refusal without a reason, or a
// bitmap that the unpacker's checker refuses as part of a record, that decodes into other
// pixels than the input's (reduced from its enlargement), or whose palette breaks the rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "datafile.h"
#include "picture.h"
#include "stb.h"

namespace {

void require(bool holds, const char *what) {
    if (!holds) {
        (void)std::fprintf(stderr, "qjbmp-fuzz-picture: %s\n", what);
        std::abort();
    }
}

struct Decoded {
    int width = 0;
    int height = 0;
    stbi_uc *rgba = nullptr;
    Decoded(const unsigned char *file, int size) {
        int channels = 0;
        rgba = stbi_load_from_memory(file, size, &width, &height, &channels, 4);
    }
    ~Decoded() { stbi_image_free(rgba); }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;
    const stbi_uc *at(int x, int y) const { return rgba + (static_cast<long>(y) * width + x) * 4; }
};

// The bitmap as a record: encoded, read and checked as the unpacker does, decoded back.
void checkAsRecord(const unsigned char *bitmap) {
    char line[recordLineMax];
    const int length = encodeRecord("1", bitmap, false, line);
    static char strData[strDataSize];
    const int textLength = readText(line, length, strData);
    Refusal refusal{};
    require(checkRecords(strData, textLength, &refusal) == 1, "the unpacker refuses a converted bitmap");
    unsigned char bytes[bitmapBytes];
    decodeBitmap(strData + 2, bytes);
    require(std::memcmp(bytes, bitmap, bitmapBytes) == 0, "a converted bitmap's record decodes otherwise");
}

bool isWindowsColour(const stbi_uc *pixel) {
    return std::any_of(std::begin(windowsColours), std::end(windowsColours), [&](const Rgb &c) {
        return c.red == pixel[0] && c.green == pixel[1] && c.blue == pixel[2];
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > static_cast<std::size_t>(pictureFileMax)) {
        return 0;  // the packer never converts more
    }
    unsigned char bitmap[bitmapBytes];
    std::string why;
    if (!pictureToBitmap(data, static_cast<int>(size), bitmap, &why)) {
        require(!why.empty(), "a refusal without a reason");
        return 0;
    }
    checkAsRecord(bitmap);

    const Decoded in(data, static_cast<int>(size));
    require(in.rgba != nullptr, "a picture taken that the decoder does not read");
    require(in.width == in.height && in.width % pictureSide == 0 &&
                in.width / pictureSide <= pictureMaxFactor,
            "a picture taken that is no enlargement of 16x16");
    const int factor = in.width / pictureSide;
    const Decoded out(bitmap, bitmapBytes);
    require(out.rgba != nullptr && out.width == pictureSide && out.height == pictureSide,
            "a converted bitmap that the decoder does not read as 16x16");
    bool allWindows = true;
    for (int y = 0; y < in.height; y++) {
        for (int x = 0; x < in.width; x++) {
            const stbi_uc *pixel = in.at(x, y);
            require(pixel[3] == 255, "a transparent picture taken");
            require(std::memcmp(pixel, out.at(x / factor, y / factor), 3) == 0,
                    "a converted bitmap holds other pixels than the picture");
            allWindows = allWindows && isWindowsColour(pixel);
        }
    }
    if (allWindows) {
        for (int i = 0; i < pictureMaxColours; i++) {
            const unsigned char *quad = bitmap + 54 + static_cast<std::ptrdiff_t>(4) * i;
            require(quad[2] == windowsColours[i].red && quad[1] == windowsColours[i].green &&
                        quad[0] == windowsColours[i].blue,
                    "standard colours alone, but not the standard palette");
        }
    }
    return 0;
}
