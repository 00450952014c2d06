// The BMP and PNG readers against other programs' saves: where ImageMagick's convert is
// installed, a picture is saved by it as every kind of BMP it writes (and by netpbm's
// ppmtobmp, where that is installed) and of PNG, each save decoded by ImageMagick and by our
// reader, and the two compared pixel for pixel, at the depth the file held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bmps.h"

namespace fs = std::filesystem;

namespace {

// The shell's own lookup decides: command -v ends 0 only for a name it can resolve. The name goes
// into the command line unquoted, so it must be a single plain word.
bool installed(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// In CI (CI=true) every test must run: what a test needs is then required.
bool inCi() {
    // getenv gives null for an unset variable, and a std::string must not be made from null, so
    // the pointer is tested first. Only the exact text true counts: CI=1 is taken as not in CI.
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// For a test that needs ImageMagick: without it, it fails in CI and is skipped with the reason
// elsewhere. A macro, as GTEST_SKIP returns from the test.
#define NEEDS_IMAGEMAGICK()                                                                                  \
    do {                                                                                                     \
        if (!installed("convert")) {                                                                         \
            if (inCi()) {                                                                                    \
                FAIL() << "ImageMagick's convert is not installed (apt-get install imagemagick)";            \
            }                                                                                                \
            GTEST_SKIP() << "ImageMagick's convert is not installed (apt-get install imagemagick)";          \
        }                                                                                                    \
    } while (false)

std::string readAll(const fs::path &path) {
    // Binary, so that no byte is translated. A file that does not open reads as an empty string,
    // without an error here.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path &path, const std::string &bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes have left the
    // program before a caller starts the command that reads them.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The picture as a binary PPM, for ppmtobmp.
std::string ppmOf(const Image &image) {
    // The text header ends with one newline and the samples follow at once: "P6\n16 16\n255\n" for
    // a picture of 16 by 16, 255 being the largest sample.
    std::string out = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            // Three of the pixel's four bytes: P6 has no place for alpha, which is dropped.
            out.append(reinterpret_cast<const char *>(image.at(x, y)), 3);
        }
    }
    return out;
}

// A folder in the system's temporary one that lives as long as the object, so that it goes away
// also when a failed ASSERT returns from the test early. The process id in its name keeps test
// processes running at the same time apart; two objects alive in one process would share the
// folder, and the first destroyed would empty it for both.
class Scratch {
public:
    Scratch() : path_(fs::temp_directory_path() / ("qjbmp-imagemagick-" + std::to_string(getpid()))) {
        fs::create_directories(path_);
    }
    ~Scratch() {
        // The overload with an error code does not report a failed removal by throwing, which in a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy's destructor would remove the folder while the first object still uses it.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

// Works on its own copy, so the caller's picture keeps its alpha. Every third pixel becomes fully
// transparent and the others get 249 to 255: pixels 0 to 3 get 0, 254, 253 and 0, and pixel 7 gets
// 255.
Image withAlpha(Image image) {
    for (int i = 0; i < image.width * image.height; i++) {
        image.rgba[static_cast<std::size_t>(i) * 4 + 3] =
            static_cast<unsigned char>(i % 3 == 0 ? 0 : 255 - i % 7);
    }
    return image;
}

TEST(ImageMagick, ItsSavesReadAsItReadsThem) {
    NEEDS_IMAGEMAGICK();
    const std::vector<Rgb> standard(windowsColours, windowsColours + 16);
    std::vector<Rgb> forty;
    // Forty colours, all different since red alone rises by 6 each time (0 to 234): too many for a
    // palette of 4 bits, so a palette save needs 8. The last is 234, 138, 107, as 39 * 29 is 1131,
    // and 1131 % 256 is 107.
    for (int i = 0; i < 40; i++) {
        forty.push_back({static_cast<unsigned char>(i * 6), static_cast<unsigned char>(255 - i * 3),
                         static_cast<unsigned char>(i * 29 % 256)});
    }
    const Image few =
        randomPicture({standard[1], standard[7], standard[12], {10, 20, 30}, {250, 128, 7}}, 40);
    const Image many = randomPicture(forty, 41);
    const Image big = enlarged(randomPicture(standard, 42), 4);
    const Image two = randomPicture({standard[0], standard[15]}, 43);
    const Image clear = withAlpha(randomPicture(forty, 44));
    // A row that begins with ppmtobmp is a command with its options; any other is what convert
    // gets between its input and the output's file name. The pictures are held by reference, so
    // each must be a named object that outlives the table.
    const struct {
        const char *how;
        const Image &picture;
    } saves[] = {
        {"BMP2:", few},
        {"-type Palette BMP2:", many},
        {"-type TrueColor BMP2:", few},
        {"-type Bilevel BMP2:", two},
        {"BMP3:", few},
        {"-type Palette BMP3:", many},
        {"-type TrueColor BMP3:", many},
        {"-type Bilevel BMP3:", two},
        {"-type Palette -compress RLE BMP3:", few},
        {"-type Palette -compress RLE BMP3:", big},
        {"-type Palette -compress RLE BMP:", many},
        {"BMP:", few},
        {"-define bmp:format=bmp4 BMP:", many},
        {"-type TrueColor BMP:", many},
        {"-type TrueColorAlpha BMP:", clear},
        {"-type TrueColor -define bmp:subtype=RGB565 BMP:", many},
        {"-type TrueColor -define bmp:subtype=RGB555 BMP:", many},
        {"-type TrueColorAlpha -define bmp:subtype=ARGB4444 BMP:", clear},
        {"-type TrueColorAlpha -define bmp:subtype=ARGB1555 BMP:", clear},
        {"ppmtobmp -os2", few},
        {"ppmtobmp -os2 -bpp=1", two},
        {"ppmtobmp -windows -bpp=4", few},
        {"ppmtobmp -windows -bpp=8", many},
        {"ppmtobmp -windows -bpp=24", many},
    };
    const Scratch scratch;
    const bool netpbm = installed("ppmtobmp");
    if (!netpbm) {
        if (inCi()) {
            // ADD_FAILURE marks the test failed but goes on, where FAIL would return, so convert's
            // saves are still compared.
            ADD_FAILURE() << "netpbm's ppmtobmp is not installed (apt-get install netpbm)";
        } else {
            // Printed rather than GTEST_SKIP, which would return and leave out convert's saves
            // too.
            std::printf("SKIPPED: ppmtobmp's saves (apt-get install netpbm to check them)\n");
        }
    }
    for (const auto &save : saves) {
        const std::string how = save.how;
        const std::string bmp = (scratch / "saved.bmp").string();
        std::string command;
        // Searching backwards from position 0 can match only there, so this asks whether how
        // starts with ppmtobmp.
        if (how.rfind("ppmtobmp", 0) == 0) {
            if (!netpbm) {
                continue;
            }
            writeAll(scratch / "picture.ppm", ppmOf(save.picture));
            // ppmtobmp writes the BMP to its standard output, hence the redirection into the file.
            command = how + " " + (scratch / "picture.ppm").string() + " >" + bmp + " 2>/dev/null";
        } else {
            writeAll(scratch / "picture.png", pngOf(save.picture));
            command = "convert " + (scratch / "picture.png").string() + " " + how + bmp;  // how ends FORMAT:
        }
        // Every save reuses the same file names, so a failed command must stop the test here:
        // otherwise the previous round's file could be read as this one's.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string rgba = (scratch / "theirs.rgba").string();
        // RGBA: is bare samples without a header, four bytes a pixel from the top left on, the
        // layout the loop below expects of ours.rgba, so one index serves both.
        ASSERT_EQ(std::system(("convert " + bmp + " -depth 8 RGBA:" + rgba).c_str()), 0) << how;

        const std::string file = readAll(bmp);
        const std::string theirs = readAll(rgba);
        std::string why;
        ChannelBits bits{};
        const Image ours = bmpDecoded(file, &why, &bits);
        ASSERT_EQ(why, "") << how;
        ASSERT_EQ(ours.width, save.picture.width) << how;
        ASSERT_EQ(ours.height, save.picture.height) << how;
        // The loop runs to the size of theirs and indexes ours with it, so the two must be equally
        // long first.
        ASSERT_EQ(theirs.size(), ours.rgba.size()) << how;
        const int kept[] = {bits.red, bits.green, bits.blue, bits.alpha};
        for (std::size_t i = 0; i < theirs.size(); i++) {
            // Only the bits the file held are compared, as programs may fill the lower ones
            // differently when widening. With 5 bits kept the shift is 3, so 132 and 135 both
            // become 16 and agree; with 8 it is 0 and the values must be equal; with 0 it is 8,
            // both sides become 0 and the channel is not compared.
            const int shift = 8 - kept[i % 4];
            // The cast matters where char is signed: a sample of 200 would otherwise be negative
            // and differ from ours.
            ASSERT_EQ(ours.rgba[i] >> shift, static_cast<unsigned char>(theirs[i]) >> shift)
                << how << ": pixel " << i / 4 % ours.width << "," << i / 4 / ours.width << ", channel "
                << i % 4;
        }
    }
}

// Every kind of PNG: each depth of grey, RGB and RGBA at 8 and 16 bits, grey with alpha, a
// palette of 1 to 8 bits, a transparent colour or palette entries (tRNS), each interlaced and
// not, of a size that leaves Adam7's passes uneven; ImageMagick filters rows in every way.
// Our reader's pixels are ImageMagick's, read at 16 bits, to their top 8.
TEST(ImageMagick, ItsPngSavesReadAsItReadsThem) {
    NEEDS_IMAGEMAGICK();
    std::vector<Rgb> forty;
    for (int i = 0; i < 40; i++) {
        forty.push_back({static_cast<unsigned char>(i * 6), static_cast<unsigned char>(255 - i * 3),
                         static_cast<unsigned char>(i * 29 % 256)});
    }
    // Tiles the picture's first 16 by 16 pixels over the new size, alpha included, so the source
    // must be at least that large. At a width of 17, the last column repeats column 0.
    const auto sized = [](const Image &picture, int width, int height) {
        Image out{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                std::copy_n(picture.at(x % 16, y % 16), 4, out.at(x, y));
            }
        }
        return out;
    };
    // Neither 17 nor 13 is a multiple of 8, so rows of 1-bit pixels also end inside a byte: 17
    // pixels take 3 bytes, with 7 bits left over.
    const Image many = sized(randomPicture(forty, 50), 17, 13);
    // Four colours, which a palette of 2 bits can hold.
    const Image few = sized(randomPicture({forty[1], forty[9], forty[20], forty[33]}, 51), 13, 17);
    Image keyed = many;  // some pixels transparent, the rest opaque
    // Only alpha is changed, the colour beneath stays. As 17 is no multiple of 5, the transparent
    // pixels shift from row to row instead of forming columns.
    for (int i = 0; i < keyed.width * keyed.height; i += 5) {
        keyed.rgba[static_cast<std::size_t>(i) * 4 + 3] = 0;
    }
    const Image clear = withAlpha(many);
    const struct {
        const char *how;
        const Image &picture;
    } saves[] = {
        {"PNG24:", many},
        {"PNG32:", clear},
        {"PNG48:", many},
        {"PNG64:", clear},
        {"PNG8:", many},
        {"-type Bilevel PNG:", many},
        {"-type Grayscale -depth 2 PNG:", many},
        {"-type Grayscale -depth 4 PNG:", many},
        {"-type Grayscale PNG:", many},
        {"-type Grayscale -depth 16 PNG:", many},
        {"-type GrayscaleAlpha PNG:", clear},
        {"-type GrayscaleAlpha -depth 16 PNG:", clear},
        {"-colors 2 -type Palette PNG:", few},
        {"-type Palette PNG:", few},
        {"-colors 14 -type Palette PNG:", many},
        {"-type Palette PNG:", many},
        {"PNG8:", keyed},
        {"-define png:color-type=2 PNG:", keyed},
        {"-define png:color-type=2 -define png:bit-depth=16 PNG:", keyed},
        {"-colorspace Gray -define png:color-type=0 PNG:", keyed},
        {"-colorspace Gray -define png:color-type=0 -define png:bit-depth=16 PNG:", keyed},
    };
    const Scratch scratch;
    for (const auto &save : saves) {
        // The option must stand before save.how, which ends in the format prefix the file name is
        // joined to; its trailing space keeps the two apart.
        for (const std::string interlace : {"", "-interlace PNG "}) {
            const std::string how = interlace + save.how;
            const std::string png = (scratch / "saved.png").string();
            writeAll(scratch / "picture.png", pngOf(save.picture));
            const std::string command = "convert " + (scratch / "picture.png").string() + " " + how + png;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            const std::string rgba = (scratch / "theirs.rgba").string();
            // With the most significant byte first, each sample is two bytes, the upper at the
            // even offset, whatever the machine's own byte order.
            ASSERT_EQ(std::system(("convert " + png + " -depth 16 -endian MSB RGBA:" + rgba).c_str()), 0)
                << how;
            const std::string file = readAll(png);
            const std::string theirs = readAll(rgba);
            std::string why;
            const Image ours = pngDecoded(file, &why);
            ASSERT_EQ(why, "") << how;
            ASSERT_EQ(ours.width, save.picture.width) << how;
            ASSERT_EQ(ours.height, save.picture.height) << how;
            // Two bytes of theirs for each one of ours, which also keeps 2 * i in range below.
            ASSERT_EQ(theirs.size(), ours.rgba.size() * 2) << how;
            for (std::size_t i = 0; i < ours.rgba.size(); i++) {
                // A sample of 0xABCD is stored as AB CD, so 2 * i picks AB: a 16-bit sample is
                // expected cut to its upper byte, not rounded. An 8-bit 0x80 widened to 0x8080
                // gives 0x80 again.
                ASSERT_EQ(ours.rgba[i], static_cast<unsigned char>(theirs[2 * i]))
                    << how << ": pixel " << i / 4 % ours.width << "," << i / 4 / ours.width << ", channel "
                    << i % 4;
            }
        }
    }
}

// ImageMagick's 16-bit saves of a picture in the standard colours (it scales a channel down and
// truncates: 128 becomes 15 of 31) pack into the same bitmap as the picture itself.
TEST(ImageMagick, ItsSixteenBitSavesOfStandardColoursPackBackToTheSameBitmap) {
    NEEDS_IMAGEMAGICK();
    const Image picture = randomPicture(std::vector<Rgb>(windowsColours, windowsColours + 16), 45);
    // Gives the packed bitmap's bytes as a string, so that two can be compared whole, palette and
    // pixels alike, or an empty string when the picture is refused, with the reason in why.
    const auto bitmapOf = [](const std::string &file, std::string *why) {
        // 118 bytes of headers and palette and 16 rows of 8 bytes: 118 + 128 = 246.
        unsigned char bitmap[246];
        const bool ok = pictureToBitmap(reinterpret_cast<const unsigned char *>(file.data()),
                                        static_cast<int>(file.size()), bitmap, why);
        return ok ? std::string(bitmap, bitmap + sizeof bitmap) : std::string();
    };
    std::string why;
    const std::string png = pngOf(picture);
    const std::string own = bitmapOf(png, &why);
    // Checked before the loop, because a refused picture gives an empty string, and an empty own
    // would equal a refused save's result.
    ASSERT_EQ(why, "");
    const Scratch scratch;
    writeAll(scratch / "picture.png", png);
    for (const char *subtype : {"RGB565", "RGB555", "ARGB1555", "ARGB4444"}) {
        const std::string bmp = (scratch / "saved.bmp").string();
        const std::string command = "convert " + (scratch / "picture.png").string() +
                                    " -type TrueColorAlpha -define bmp:subtype=" + subtype + " BMP:" + bmp;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // EXPECT, so that one subtype's difference does not hide the results of those after it.
        EXPECT_EQ(bitmapOf(readAll(bmp), &why), own) << subtype << ": " << why;
    }
}

}  // namespace
