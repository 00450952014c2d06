// qjbmp-sheet end to end: the PNG it writes is read back, each record's enlarged picture is
// looked for in it and must stand in its place in the grid; options, refusals (the unpacker's
// own), a record that is not a picture, and faults while writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "e2e.h"
#include "pictures.h"
#include "records.h"

namespace {

const std::string sheetHelp = "Try 'qjbmp-sheet --help' for more information.\n";

Bytes bitmapOf(const Image &picture) {
    const std::string png = pngOf(picture);
    Bytes bitmap(246);
    std::string why;
    EXPECT_TRUE(pictureToBitmap(reinterpret_cast<const unsigned char *>(png.data()),
                                static_cast<int>(png.size()), bitmap.data(), &why))
        << why;
    return bitmap;
}

// pictureNumber is record i's picture: its own colours, so that no two records' pictures look
// alike.
Image pictureNumber(int i) {
    const auto c = static_cast<unsigned char>(i * 7);
    return randomPicture({{c, 0, 0}, {0, c, 255}, {255, 255, c}, {40, 40, 40}}, 100 + i);
}

// find is where the picture stands in the sheet enlarged by scale: every top-left corner at which
// it is found whole.
std::vector<std::pair<int, int>> find(const Image &sheet, const Image &picture, int scale) {
    std::vector<std::pair<int, int>> found;
    const int side = 16 * scale;
    for (int top = 0; top + side <= sheet.height; top++) {
        for (int left = 0; left + side <= sheet.width; left++) {
            bool whole = true;
            for (int y = 0; y < side && whole; y++) {
                for (int x = 0; x < side && whole; x++) {
                    whole = sheet.rgbAt(left + x, top + y) == picture.rgbAt(x / scale, y / scale);
                }
            }
            if (whole) {
                found.emplace_back(left, top);
            }
        }
    }
    return found;
}

// region is the pixels of a rectangle, for comparing labels.
std::vector<unsigned char> region(const Image &image, int left, int top, int width, int height) {
    std::vector<unsigned char> pixels;
    for (int y = top; y < top + height && y < image.height; y++) {
        for (int x = left; x < left + width && x < image.width; x++) {
            pixels.insert(pixels.end(), image.at(x, y), image.at(x, y) + 3);
        }
    }
    return pixels;
}

TEST(Sheet, EachPictureStandsInItsPlaceInTheGrid) {
    const std::vector<std::string> numbers = {"1", "", "1234567", "42", "7", "42", "0"};
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); i++) {
        text += record(numbers[i], bitmapOf(pictureNumber(static_cast<int>(i))));
    }
    const struct {
        std::vector<std::string> args;
        int scale;
        int columns;
    } cases[] = {
        {{}, 4, 8},
        {{"--scale=1", "--columns=3"}, 1, 3},
        {{"--scale", "3", "--columns", "2"}, 3, 2},
        {{"--scale=16", "--columns=33"}, 16, 33},
        {{"--columns=1"}, 4, 1},
    };
    for (const auto &c : cases) {
        std::string name;
        for (const auto &arg : c.args) {
            name += arg + " ";
        }
        const Folder folder;
        folder.write("QJbmp.dat", text);
        const Result result = folder.run(sheetTool, c.args);
        ASSERT_EQ(result.status, 0) << name << result.err;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_EQ(result.err, "") << name;
        const Image sheet = decoded(folder.read("QJbmp.png"));
        ASSERT_GT(sheet.width, 0) << name << ": not a PNG the decoder reads";

        const int count = static_cast<int>(numbers.size());
        const int columns = std::min(c.columns, count);
        std::vector<std::pair<int, int>> at;
        for (int i = 0; i < count; i++) {
            const auto found = find(sheet, pictureNumber(i), c.scale);
            ASSERT_EQ(found.size(), 1u) << name << ": record " << i << " found " << found.size() << " times";
            at.push_back(found[0]);
        }
        // A grid: the first at the same distance from both edges; a constant step across and down
        // (the pictures apart); file order left to right, then top to bottom.
        const int stepX = columns > 1 ? at[1].first - at[0].first : 0;
        const int stepY = count > columns ? at[columns].second - at[0].second : 0;
        EXPECT_GT(at[0].first, 0) << name;
        EXPECT_EQ(at[0].first, at[0].second) << name;
        if (columns > 1) {
            EXPECT_GT(stepX, 16 * c.scale) << name;
        }
        if (count > columns) {
            EXPECT_GT(stepY, 16 * c.scale) << name << ": room for a label";
        }
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(at[i].first, at[0].first + i % columns * stepX) << name << ": record " << i;
            EXPECT_EQ(at[i].second, at[0].second + i / columns * stepY) << name << ": record " << i;
        }
        const int rows = (count + columns - 1) / columns;
        const int lastRight = at[columns - 1].first + 16 * c.scale;
        EXPECT_GE(sheet.width, lastRight + at[0].first) << name << ": a margin on the right";
        EXPECT_LT(sheet.width, lastRight + at[0].first + 16 * c.scale * 2) << name;
        EXPECT_GT(sheet.height, at[(rows - 1) * columns].second + 16 * c.scale)
            << name << ": the last labels";

        // A neutral background; labels below each picture, the same for the same number.
        const Rgb corner = sheet.rgbAt(0, 0);
        EXPECT_TRUE(corner.red == corner.green && corner.green == corner.blue) << name;
        const int labelTop = 16 * c.scale;
        const int labelHeight = (stepY > 0 ? stepY : sheet.height - at[0].second) - labelTop - at[0].first;
        const int labelWidth = columns > 1 ? stepX - at[0].first : sheet.width - 2 * at[0].first;
        std::vector<std::vector<unsigned char>> labels;
        for (int i = 0; i < count; i++) {
            labels.push_back(region(sheet, at[i].first, at[i].second + labelTop, labelWidth, labelHeight));
            const std::vector<unsigned char> blank(labels[i].size(), corner.red);
            EXPECT_NE(labels[i], blank) << name << ": record " << i << " has a label";
        }
        EXPECT_EQ(labels[3], labels[5]) << name << ": both 42";
        for (int i = 0; i < count; i++) {
            for (int j = i + 1; j < count; j++) {
                if (numbers[i] != numbers[j]) {
                    EXPECT_NE(labels[i], labels[j]) << name << ": records " << i << " and " << j;
                }
            }
        }
    }
}

// Each label reads as its record's number ("" for none) in the sheet's digits of 3x5 dots, a
// blank dot between two, below its picture; at scale 6 a dot is 3x3 pixels.
TEST(Sheet, EachLabelReadsAsItsNumber) {
    const std::map<char, std::vector<std::string>> glyphs = {
        {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
        {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
        {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
        {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", ".#.", ".#."}},
        {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
        {'"', {"#.#", "#.#", "...", "...", "..."}},
    };
    const std::vector<std::string> numbers = {"0123456", "789", ""};
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); i++) {
        text += record(numbers[i], bitmapOf(pictureNumber(static_cast<int>(i))));
    }
    for (const int scale : {2, 6}) {
        const int dot = scale / 2;
        const Folder folder;
        folder.write("QJbmp.dat", text);
        ASSERT_EQ(folder.run(sheetTool, {"--scale=" + std::to_string(scale)}).status, 0);
        const Image sheet = decoded(folder.read("QJbmp.png"));
        const Rgb background = sheet.rgbAt(0, 0);
        for (std::size_t i = 0; i < numbers.size(); i++) {
            const std::string label = numbers[i].empty() ? "\"\"" : numbers[i];
            std::vector<std::string> expected(5);
            for (std::size_t c = 0; c < label.size(); c++) {
                for (int row = 0; row < 5; row++) {
                    expected[row] += (c > 0 ? "." : "") + glyphs.at(label[c])[row];
                }
            }
            const auto at = find(sheet, pictureNumber(static_cast<int>(i)), scale);
            ASSERT_EQ(at.size(), 1u);
            const int left = at[0].first;
            int top = at[0].second + 16 * scale + 1;  // below the frame, down to the label's first ink
            const int width = static_cast<int>(expected[0].size());
            const auto ink = [&](int column, int row) {
                return !(sheet.rgbAt(left + column * dot, top + row * dot) == background);
            };
            const auto inkInFirstRow = [&] {
                for (int column = 0; column < width; column++) {
                    if (ink(column, 0)) {
                        return true;
                    }
                }
                return false;
            };
            while (top + 5 * dot < sheet.height && !inkInFirstRow()) {
                top++;
            }
            std::vector<std::string> read(5);
            for (int row = 0; row < 5; row++) {
                for (int column = 0; column < width; column++) {
                    read[row] += ink(column, row) ? '#' : '.';
                }
            }
            EXPECT_EQ(read, expected) << "scale " << scale << ": " << label;
        }
    }
}

// White and silver pictures stand out: the background is far from every standard colour, and
// each picture's square has a frame of one colour around it, neither background nor picture.
TEST(Sheet, EachPictureIsFramedOnABackgroundFarFromEveryStandardColour) {
    const Image white = randomPicture({windowsColours[15]}, 1);
    const Image silver = randomPicture({windowsColours[7]}, 1);
    const Folder folder;
    folder.write("QJbmp.dat", record("1", bitmapOf(white)) + record("2", bitmapOf(silver)));
    ASSERT_EQ(folder.run(sheetTool, {"--scale=2"}).status, 0);
    const Image sheet = decoded(folder.read("QJbmp.png"));
    const Rgb background = sheet.rgbAt(0, 0);
    for (const Rgb &c : windowsColours) {
        const int dr = c.red - background.red;
        const int dg = c.green - background.green;
        const int db = c.blue - background.blue;
        EXPECT_GE(dr * dr + dg * dg + db * db, 100 * 100)
            << "the background is close to " << +c.red << "," << +c.green << "," << +c.blue;
    }
    for (const Image *picture : {&white, &silver}) {
        const auto at = find(sheet, *picture, 2);
        ASSERT_EQ(at.size(), 1u);
        const int left = at[0].first;
        const int top = at[0].second;
        const Rgb frame = sheet.rgbAt(left - 1, top - 1);
        EXPECT_FALSE(frame == background);
        EXPECT_FALSE(frame == picture->rgbAt(0, 0));
        for (int d = -1; d <= 32; d++) {
            for (const auto &[x, y] : {std::pair{left + d, top - 1},
                                       {left + d, top + 32},
                                       {left - 1, top + d},
                                       {left + 32, top + d}}) {
                ASSERT_TRUE(sheet.rgbAt(x, y) == frame) << "the frame at " << x << "," << y;
            }
        }
        EXPECT_TRUE(sheet.rgbAt(left - 2, top - 2) == background) << "a pixel wide";
    }
}

// PngForm is a PNG's form: its bit depth and colour type (IHDR), and its palette's entries
// (PLTE, 0 without one).
struct PngForm {
    int depth;
    int colourType;
    int paletteEntries;
};

// formOf is the form of a PNG.
PngForm formOf(const std::string &png) {
    PngForm form{png[24], png[25], 0};
    const auto *file = reinterpret_cast<const unsigned char *>(png.data());
    (void)forEachPngChunk(file, png.size(), [&](std::size_t at, std::uint32_t length) {
        if (pngIsType(file + at, "PLTE")) {
            form.paletteEntries = static_cast<int>(length / pngPaletteEntryBytes);
        }
        return true;
    });
    return form;
}

// The sheet is written with a palette of just the colours it shows, at the smallest depth that
// holds them, and in true colour past 256 of them; every picture in its place, whatever the form
// (as many pictures stand in the same places in every form).
// (A sheet shows at least three colours, its background, frames and labels, so never 1 bit.)
TEST(Sheet, IsIndexedAtTheSmallestDepthThatHoldsItsColours) {
    const struct {
        int records;
        int coloursEach;  // of a picture, none of them the sheet's own
        bool white;       // a white picture too: the labels' colour
        int depth;
        int colourType;
        int fewerInLast;  // colours fewer in the last picture than in each other one
    } cases[] = {
        {0, 0, true, 2, 3, 0},    {1, 1, false, 2, 3, 0},   {1, 2, false, 4, 3, 0},
        {1, 13, false, 4, 3, 0},  {1, 14, false, 8, 3, 0},  {2, 16, true, 8, 3, 0},
        {15, 16, false, 8, 3, 0}, {16, 16, false, 8, 3, 3}, {16, 16, false, 8, 2, 2},
        {16, 16, false, 8, 2, 0},
    };
    // Where each picture stood, by the count of pictures and the scale.
    std::map<std::pair<std::size_t, std::string>, std::vector<std::vector<std::pair<int, int>>>> places;
    for (const auto &c : cases) {
        const std::string name =
            std::to_string(c.records) + " pictures of " + std::to_string(c.coloursEach) + " colours" +
            (c.fewerInLast > 0 ? ", the last " + std::to_string(c.fewerInLast) + " fewer" : "") +
            (c.white ? " and a white one" : "");
        std::vector<Image> pictures;
        for (int r = 0; r < c.records; r++) {
            std::vector<Rgb> colours;
            for (int i = 0; i < c.coloursEach - (r == c.records - 1 ? c.fewerInLast : 0); i++) {
                colours.push_back({static_cast<unsigned char>(10 + r * 15),
                                   static_cast<unsigned char>(i * 16), static_cast<unsigned char>(200 - i)});
            }
            pictures.push_back(
                pictureOf([&](int x, int y) { return colours[(x + y * 3) % colours.size()]; }));
        }
        if (c.white) {
            pictures.push_back(pictureOf([](int, int) { return windowsColours[15]; }));
        }
        std::string text;
        for (std::size_t i = 0; i < pictures.size(); i++) {
            text += record(std::to_string(i), bitmapOf(pictures[i]));
        }
        for (const std::string scale : {"1", "16"}) {
            const Folder folder;
            folder.write("QJbmp.dat", text);
            ASSERT_EQ(folder.run(sheetTool, {"--scale=" + scale}).status, 0) << name;
            const std::string png = folder.read("QJbmp.png");
            const Image sheet = decoded(png);
            ASSERT_GT(sheet.width, 0) << name << ": not a PNG the decoder reads";
            std::set<std::vector<unsigned char>> colours;
            for (int y = 0; y < sheet.height; y++) {
                for (int x = 0; x < sheet.width; x++) {
                    colours.insert({sheet.at(x, y), sheet.at(x, y) + 3});
                }
            }
            const PngForm form = formOf(png);
            EXPECT_EQ(form.colourType, c.colourType) << name << " at " << scale;
            EXPECT_EQ(form.depth, c.depth) << name << " at " << scale << ", " << colours.size() << " colours";
            EXPECT_EQ(form.paletteEntries, c.colourType == 3 ? static_cast<int>(colours.size()) : 0) << name;
            std::vector<std::vector<std::pair<int, int>>> found;
            for (const Image &picture : pictures) {
                found.push_back(find(sheet, picture, std::stoi(scale)));
                EXPECT_EQ(found.back().size(), 1u) << name << " at " << scale;
            }
            const auto earlier = places.emplace(std::make_pair(pictures.size(), scale), found).first;
            EXPECT_EQ(earlier->second, found)
                << name << " at " << scale << ": not where the same count stood";
        }
    }
}

TEST(Sheet, DrawsTheDataFileItIsGiven) {
    const std::string text =
        record("1", bitmapOf(pictureNumber(1))) + record("2", bitmapOf(pictureNumber(2)));
    const Folder reference(false);
    reference.write("QJbmp.dat", text);
    ASSERT_EQ(reference.run(sheetTool).status, 0);
    const std::string png = reference.read("QJbmp.png");
    ASSERT_EQ(png.substr(0, pngSignatureBytes), pngSignatureText());

    const Folder folder(false);
    const std::string notDrawn = record("3", bitmapOf(pictureNumber(3)));
    folder.write("QJbmp.dat", notDrawn);
    folder.write("other.dat", text);
    const Result result = folder.run(sheetTool, {"-o", "other.png", "other.dat"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::map<std::string, std::string> expected = {
        {"QJbmp.dat", notDrawn}, {"other.dat", text}, {"other.png", png}};
    EXPECT_EQ(folder.contents(), expected);
}

// The counts of --scale and --columns, and the one operand (the options they share with the
// packer are tested in command_e2e_test.cpp).
TEST(Sheet, RefusesABadCountOrASecondDataFile) {
    const std::string scaleRange = " takes a whole number from 1 to 16, not '";
    const std::string columnsRange = " takes a whole number from 1 to 33, not '";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--scale=0"}, "qjbmp-sheet: --scale" + scaleRange + "0'\n" + sheetHelp},
        {{"--scale=17"}, "qjbmp-sheet: --scale" + scaleRange + "17'\n" + sheetHelp},
        {{"--scale=4x"}, "qjbmp-sheet: --scale" + scaleRange + "4x'\n" + sheetHelp},
        {{"--scale="}, "qjbmp-sheet: --scale" + scaleRange + "'\n" + sheetHelp},
        {{"--scale=99999999999999999999"},
         "qjbmp-sheet: --scale" + scaleRange + "99999999999999999999'\n" + sheetHelp},
        {{"--sc", "-1"}, "qjbmp-sheet: --scale" + scaleRange + "-1'\n" + sheetHelp},
        {{"--columns=0"}, "qjbmp-sheet: --columns" + columnsRange + "0'\n" + sheetHelp},
        {{"--columns=34"}, "qjbmp-sheet: --columns" + columnsRange + "34'\n" + sheetHelp},
        {{"--scale"}, "qjbmp-sheet: option '--scale' needs a number\n" + sheetHelp},
        {{"a.dat", "b.dat"}, "qjbmp-sheet: one data file at most; 'b.dat' is one too many\n" + sheetHelp},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", record("1", bitmapOf(pictureNumber(1))));
        const auto before = folder.contents();
        const Result result = folder.run(sheetTool, c.args);
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.out, "") << c.err;
        EXPECT_EQ(result.err, lines(c.err));
        EXPECT_EQ(folder.contents(), before) << c.err;
    }
}

// A data file the unpacker refuses, the sheet refuses with the same diagnostic.
TEST(Sheet, RefusesWhatTheUnpackerRefusesTheSameWay) {
    const std::string good = record("1", bitmapOf(pictureNumber(1)));
    std::string upper = good;
    upper[10] = 'A';
    std::string full;
    for (int i = 0; i < 34; i++) {
        full += good;
    }
    const std::string texts[] = {good + "\n", upper, good.substr(0, 100), full, "1 zz\n"};
    for (const std::string &text : texts) {
        const Folder folder;
        folder.write("QJbmp.dat", text);
        const Result unpacked = folder.run(unpackTool);
        ASSERT_EQ(unpacked.status, 2);
        const auto before = folder.contents();
        const Result result = folder.run(sheetTool);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "qjbmp-sheet" + unpacked.err.substr(std::string("qjbmp-unpack").size()));
        EXPECT_NE(result.err.find("QJbmp.dat"), std::string::npos) << result.err;
        EXPECT_EQ(folder.contents(), before);
    }

    const Folder empty;
    empty.write("QJbmp.dat", "");
    const Result result = empty.run(sheetTool);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, lines("qjbmp-sheet: QJbmp.dat: no records; refusing to draw an empty sheet\n"));
    EXPECT_FALSE(fs::exists(empty.path("QJbmp.png")));
}

// A refusal of a data file whose name is too long for the line keeps the place and the reason
// whole, and shortens the name in its middle.
TEST(Sheet, ARefusalOfALongDataFileNameKeepsThePlaceAndTheReason) {
    if (onWindows) {
        GTEST_SKIP() << "a path this long is past what the exes open under wine";
    }
    const Folder folder;
    std::string path;
    while (path.size() < 2100) {
        path += "folder/";
    }
    fs::create_directories(folder.path(path));
    path += "QJbmp.dat";
    folder.write(path, "\n");
    const Result result = folder.run(sheetTool, {path});
    EXPECT_EQ(result.status, 2);
    const std::string place = "/QJbmp.dat:1:1: blank line\n";
    ASSERT_GT(result.err.size(), place.size());
    EXPECT_EQ(result.err.rfind("qjbmp-sheet: folder/folder/", 0), 0u) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - place.size()), place) << result.err;
    EXPECT_NE(result.err.find("..."), std::string::npos) << result.err;
    EXPECT_LE(result.err.size(), 2048u);
}

// The null device as the data file is refused for what it is, not drawn as an empty file: a
// file that is not a regular file is not read (the unpacker's tests have the FIFO and the rest).
TEST(Sheet, TheNullDeviceIsNoDataFile) {
    const Folder folder;
    const std::string device = onWindows ? "NUL" : "/dev/null";
    const Result result = folder.run(sheetTool, {device}, endingAfterTenSeconds());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, lines("qjbmp-sheet: " + device + ": not a regular file (a device)\n"));
    EXPECT_EQ(folder.contents().size(), 1u) << "nothing written";
}

TEST(Sheet, AMissingDataFileIsStatusOneInPlainWords) {
    for (const std::string name : {"", "other.dat"}) {
        const Folder folder;
        const Result result =
            folder.run(sheetTool, name.empty() ? std::vector<std::string>{} : std::vector{name});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.out, "") << name << ": the Japanese message is the unpacker's alone";
        EXPECT_EQ(result.err, lines("qjbmp-sheet: " + (name.empty() ? std::string("QJbmp.dat") : name) +
                                    ": No such file or directory\n"));
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
        EXPECT_EQ(folder.contents().size(), 1u) << name << ": nothing written";
    }
}

TEST(Sheet, ARecordThatIsNoPictureIsAMarkedEmptyCell) {
    const Folder folder;
    folder.write("QJbmp.dat", record("5", bitmapOf(pictureNumber(5))) + record("7", countingBytes(0)) +
                                  record("", countingBytes(9)) + record("6", bitmapOf(pictureNumber(6))));
    const Result result = folder.run(sheetTool, {"--columns=4"});
    EXPECT_EQ(result.status, 0);
    const std::string drawn = " is not a 16x16 picture this tool reads; drawn as a marked empty cell\n";
    EXPECT_EQ(result.err, lines("qjbmp-sheet: QJbmp.dat:2: record 7" + drawn +
                                "qjbmp-sheet: QJbmp.dat:3: record \"\"" + drawn));
    const Image sheet = decoded(folder.read("QJbmp.png"));
    const auto first = find(sheet, pictureNumber(5), 4);
    const auto last = find(sheet, pictureNumber(6), 4);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // The two empty cells keep their places between them, and are marked: neither blank nor background.
    const int step = (last[0].first - first[0].first) / 3;
    EXPECT_EQ(last[0].second, first[0].second);
    EXPECT_GT(step, 64);
    for (const int cell : {1, 2}) {
        std::map<std::vector<unsigned char>, int> colours;
        for (int y = 0; y < 64; y++) {
            for (int x = 0; x < 64; x++) {
                const Rgb c = sheet.rgbAt(first[0].first + cell * step + x, first[0].second + y);
                colours[{c.red, c.green, c.blue}]++;
            }
        }
        EXPECT_GE(colours.size(), 2u) << "cell " << cell << ": a mark on it";
        const Rgb corner = sheet.rgbAt(0, 0);
        const std::vector<unsigned char> background = {corner.red, corner.green, corner.blue};
        EXPECT_LT(colours[background], 64 * 64) << "cell " << cell;
    }
}

// A record is drawn when its 246 bytes are a 16x16 BMP the reader reads, whatever its palette's
// order; a PNG of 246 bytes in a record is not a bitmap and gets the marked cell.
TEST(Sheet, OnlyABmpInARecordIsDrawn) {
    const Image picture = pictureNumber(3);
    std::vector<Rgb> palette;
    std::vector<int> indexes;
    for (int i = 0; i < 256; i++) {
        const Rgb c = picture.rgbAt(i % 16, i / 16);
        auto at = std::find(palette.begin(), palette.end(), c);
        if (at == palette.end()) {
            at = palette.insert(palette.begin(), c);  // the colours in reverse order of first appearance
            for (int &index : indexes) {
                index++;
            }
        }
        indexes.push_back(static_cast<int>(at - palette.begin()));
    }
    palette.resize(16, Rgb{0, 0, 0});
    const std::string bmp = bmp4Of(palette, indexes);
    const Image other = checkered({{1, 2, 3}, {200, 100, 0}});
    const std::string png = paddedTo(pngOf(other, 3), 246);
    ASSERT_EQ(bmp.size(), 246u);
    ASSERT_EQ(png.size(), 246u);
    const Folder folder;
    folder.write("QJbmp.dat",
                 record("3", Bytes(bmp.begin(), bmp.end())) + record("4", Bytes(png.begin(), png.end())));
    const Result result = folder.run(sheetTool);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.err,
        lines("qjbmp-sheet: QJbmp.dat:2: record 4 is not a 16x16 picture this tool reads; drawn as a marked "
              "empty cell\n"));
    const Image sheet = decoded(folder.read("QJbmp.png"));
    EXPECT_EQ(find(sheet, picture, 4).size(), 1u) << "the BMP of another palette order";
    EXPECT_EQ(find(sheet, other, 4).size(), 0u) << "the PNG";
}

TEST(Sheet, AFailedWriteLeavesTheOldSheetWhole) {
    NEEDS_STRACE();
    expectEveryWriteFaultKeepsTheOldFile(sheetTool, "qjbmp-sheet", "QJbmp.png", [](const Folder &folder) {
        folder.write("QJbmp.dat", record("1", bitmapOf(pictureNumber(1))));
    });
}

}  // namespace
