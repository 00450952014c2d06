// libFuzzer target: arbitrary bytes as a picture file, through the BMP, GIF and PNG readers, the
// packer's conversion and the sheet's reading of a record (in memory). Besides crashes it
// aborts on wrong answers: a refusal without a reason, pixels of another size than the
// header's, a PNG accepted whose inflated data is not what zlib's own one-call inflation makes
// of its data chunks, or whose pixels are not those stb's decoder gives, a 246-byte file
// converted that is a BMP, a bitmap that the unpacker's checker refuses as part of a record,
// that decodes into other pixels than the input's (reduced from its enlargement, reduced
// colours taken as standard ones), that makes two colours of the file one, or whose palette
// breaks the rule.
//
// Its mutator makes the checksums of a PNG's chunks right again after each mutation (but for
// one mutation in eight), so that the mutants reach the image data rather than stop at the
// first checksum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bmp.h"
#include "datafile.h"
#include "diagnostic.h"
#include "gif.h"
#include "picture.h"
#include "png.h"
#include "stb.h"

#include <zlib.h>

// programName is the name the diagnostics go by, which the file writing linked with the data file's
// loading needs; nothing here writes one.
const char programName[] = "qjbmp-fuzz-picture";

namespace {

// require aborts, saying what, unless holds.
void require(bool holds, const char *what) {
    if (!holds) {
        (void)std::fprintf(stderr, "qjbmp-fuzz-picture: %s\n", what);
        std::abort();
    }
}

// Decoded is a picture as another decoder reads it: a BMP or GIF by our readers, anything else
// by stb's.
struct Decoded {
    int width = 0;
    int height = 0;
    bool ok = false;
    std::vector<unsigned char> rgba;
    ChannelBits bits{8, 8, 8, 8};
    Decoded(const unsigned char *file, int size) {
        if (looksLikeBmp(file, size)) {
            BmpHeader header{};
            std::string why;
            ok = readBmpHeader(file, size, &header, &why) && readBmpPixels(file, size, header, &rgba, &why);
            width = header.width;
            height = header.height;
            bits = header.channelBits;
            return;
        }
        if (looksLikeGif(file, size)) {
            GifHeader header{};
            std::string why;
            ok = readGifHeader(file, size, &header, &why) && readGifPixels(file, size, header, &rgba, &why);
            width = header.width;
            height = header.height;
            return;
        }
        int channels = 0;
        stbi_uc *pixels = stbi_load_from_memory(file, size, &width, &height, &channels, 4);
        if (pixels == nullptr) {  // the tool reads a PNG that ends without IEND as one with it
            std::string ended(file, file + size);
            ended.append(pngEnd, pngEndBytes);
            pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char *>(ended.data()),
                                           static_cast<int>(ended.size()), &width, &height, &channels, 4);
        }
        ok = pixels != nullptr;
        if (ok) {
            rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
        }
        stbi_image_free(pixels);
    }
    const unsigned char *at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// checkBmpReader checks the BMP reader alone: a reason for every refusal, else exactly the
// header's pixels.
void checkBmpReader(const unsigned char *file, int size) {
    BmpHeader header{};
    std::string why;
    if (!readBmpHeader(file, size, &header, &why)) {
        require(!why.empty(), "a BMP header refused without a reason");
        return;
    }
    require(header.width >= 0 && header.height >= 0, "a BMP header read with a negative size");
    std::vector<unsigned char> rgba;
    if (!readBmpPixels(file, size, header, &rgba, &why)) {
        require(!why.empty(), "BMP pixels refused without a reason");
        return;
    }
    require(rgba.size() == static_cast<std::size_t>(header.width) * header.height * 4,
            "BMP pixels of another size than the header's");
}

// checkGifReader checks the GIF reader alone: a reason for every refusal, else exactly the
// screen's pixels.
void checkGifReader(const unsigned char *file, int size) {
    GifHeader header{};
    std::string why;
    if (!readGifHeader(file, size, &header, &why)) {
        require(!why.empty(), "a GIF header refused without a reason");
        return;
    }
    require(header.imageLeft + header.imageWidth <= header.width &&
                header.imageTop + header.imageHeight <= header.height,
            "a GIF read whose image lies outside its screen");
    std::vector<unsigned char> rgba;
    if (!readGifPixels(file, size, header, &rgba, &why)) {
        require(!why.empty(), "GIF pixels refused without a reason");
        return;
    }
    require(rgba.size() == static_cast<std::size_t>(header.width) * header.height * 4,
            "GIF pixels of another size than the screen's");
}

// checkPngReader checks the PNG reader alone: a reason for every refusal; else its image data
// exactly what zlib's uncompress makes of every data chunk's bytes together, the whole of them,
// and its pixels stb's.
void checkPngReader(const unsigned char *file, int size) {
    PngHeader header{};
    std::string why;
    if (!readPngHeader(file, size, &header, &why)) {
        require(!why.empty(), "a PNG header refused without a reason");
        return;
    }
    if (header.width > pictureSide * pictureMaxFactor || header.height > pictureSide * pictureMaxFactor) {
        return;  // the packer reads no more
    }
    PngData data;
    if (!readPngData(file, size, header, &data, &why)) {
        require(!why.empty(), "PNG image data refused without a reason");
        return;
    }
    std::string stream;
    (void)forEachPngChunk(file, static_cast<std::size_t>(size), [&](std::size_t at, std::uint32_t length) {
        if (pngIsType(file + at, "IDAT")) {
            stream.append(file + at + pngChunkData, file + at + pngChunkData + length);
        }
        return !pngIsType(file + at, "IEND");
    });
    std::vector<unsigned char> inflated(data.inflatedBytes + 1);
    uLongf inflatedBytes = inflated.size();
    uLong streamBytes = stream.size();
    require(uncompress2(inflated.data(), &inflatedBytes, reinterpret_cast<const Bytef *>(stream.data()),
                        &streamBytes) == Z_OK,
            "PNG image data accepted that zlib does not inflate");
    require(streamBytes == stream.size(), "PNG image data accepted with bytes past its stream");
    require(inflatedBytes == data.inflatedBytes && data.rows.size() <= inflatedBytes &&
                std::equal(data.rows.begin(), data.rows.end(), inflated.begin()),
            "PNG image data inflated otherwise than zlib inflates it");
    std::vector<unsigned char> rgba;
    if (!pngPixels(header, data, &rgba, &why)) {
        require(!why.empty(), "PNG pixels refused without a reason");
        return;
    }
    require(rgba.size() == static_cast<std::size_t>(header.width) * header.height * 4,
            "PNG pixels of another size than the header's");
    if (data.inflatedBytes > std::size_t{8} << 20) {
        return;  // past what stb's decoder, growing its buffer by doubling, may allocate
    }
    const Decoded theirs(file, size);
    require(theirs.ok && theirs.width == header.width && theirs.height == header.height,
            "a PNG read that stb's decoder refuses");
    for (std::size_t i = 0; i < rgba.size(); i++) {
        // A transparent colour given with bits past the depth: stb's decoder keeps them, and
        // so matches no pixel; ours leaves them out, as PNG says.
        require(rgba[i] == theirs.rgba[i] || (i % 4 == 3 && data.keyed), "PNG pixels other than stb's");
    }
}

// checkAsRecord checks the bitmap as a record: encoded, loaded as the unpacker loads it, and
// read back.
void checkAsRecord(const unsigned char *bitmap) {
    char line[recordLineMax];
    const int length = encodeRecord("1", bitmap, false, line);
    static char strData[strDataSize];
    const DataLoad load = loadDataText(line, length, strData);
    require(load.status == loaded && load.recordCount == 1, "the unpacker refuses a converted bitmap");
    char cntStr[cntStrSize];
    unsigned char bytes[bitmapBytes];
    (void)readRecord(strData, load.length, 0, cntStr, bytes);
    require(std::memcmp(bytes, bitmap, bitmapBytes) == 0, "a converted bitmap's record decodes otherwise");
}

// isWindowsColour says whether a colour is one of the standard ones.
bool isWindowsColour(const Rgb &colour) {
    return std::find(std::begin(windowsColours), std::end(windowsColours), colour) !=
           std::end(windowsColours);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > static_cast<std::size_t>(pictureFileMax)) {
        return 0;  // the packer never converts more
    }
    const int length = static_cast<int>(size);
    if (looksLikeBmp(data, length)) {
        checkBmpReader(data, length);
    }
    if (looksLikeGif(data, length)) {
        checkGifReader(data, length);
    }
    if (looksLikePng(data, length)) {
        checkPngReader(data, length);
    }
    Pixels pixels{};
    if (readPicture(data, length, &pixels)) {
        BmpHeader header{};
        std::string why;
        require(readBmpHeader(data, length, &header, &why) && header.width == pictureSide &&
                    header.height == pictureSide,
                "a record drawn that is no 16x16 BMP");
    }
    if (takenAsItStands(data, length)) {
        require(length == bitmapBytes, "a file of another size than a bitmap's taken as it stands");
        return 0;
    }
    require(length != bitmapBytes || !looksLikeBmp(data, length), "a 246-byte BMP converted");
    unsigned char bitmap[bitmapBytes];
    std::string why;
    if (!pictureToBitmap(data, length, bitmap, &why)) {
        require(!why.empty(), "a refusal without a reason");
        return 0;
    }
    checkAsRecord(bitmap);

    const Decoded in(data, length);
    require(in.ok, "a picture taken that the decoder does not read");
    require(in.width == in.height && in.width % pictureSide == 0 &&
                in.width / pictureSide <= pictureMaxFactor,
            "a picture taken that is no enlargement of 16x16");
    const int factor = in.width / pictureSide;
    const Decoded out(bitmap, bitmapBytes);
    require(out.ok && out.width == pictureSide && out.height == pictureSide,
            "a converted bitmap that the decoder does not read as 16x16");
    bool allWindows = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // each colour of the file and its bitmap's
    for (int y = 0; y < in.height; y++) {
        for (int x = 0; x < in.width; x++) {
            const unsigned char *pixel = in.at(x, y);
            require(pixel[3] == 255, "a transparent picture taken");
            const Rgb taken = asStandardColour({pixel[0], pixel[1], pixel[2]}, in.bits);
            const unsigned char *got = out.at(x / factor, y / factor);
            require(Rgb{got[0], got[1], got[2]} == taken,
                    "a converted bitmap holds other pixels than the picture");
            allWindows = allWindows && isWindowsColour(taken);
            pairs.emplace_back(static_cast<std::uint32_t>(pixel[0]) << 16 | pixel[1] << 8 | pixel[2],
                               static_cast<std::uint32_t>(got[0]) << 16 | got[1] << 8 | got[2]);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); i++) {
        for (std::size_t j = 0; j < i; j++) {
            require(pairs[i].second != pairs[j].second, "two colours of the file made one in the bitmap");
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

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // (Whether it is a PNG is told by its first bytes alone.)
    if (seed % 8 == 0 ||
        !looksLikePng(data, static_cast<int>(std::min<std::size_t>(size, pngSignatureBytes)))) {
        return size;
    }
    (void)forEachPngChunk(data, size, [&](std::size_t at, std::uint32_t) {
        pngSetChecksum(data + at);
        return true;
    });
    return size;
}
