// qjbmp-pack end to end with pictures: files of any size but 246 bytes are decoded, reduced,
// given their palette and packed; the bitmaps that qjbmp-unpack makes of them hold the same
// pixels. Every refusal names the file, writes nothing and exits 2.
#include <gtest/gtest.h>

#include "bmps.h"
#include "e2e.h"
#include "records.h"

namespace {

// Five colours stay well under the limit of 16, so pictures made from them are never refused for
// their number of colours.
const std::vector<Rgb> someColours = {{12, 34, 56}, {255, 255, 255}, {0, 0, 0}, {200, 10, 90}, {0, 128, 0}};

// asItStandsWarning is what the packer says of 246 bytes it packs as they stand that are no
// 16-colour bitmap.
const std::string asItStandsWarning = "packed as it stands: not a 16x16 16-colour bitmap";

// recordsOf gives the records of a data file: number and bytes.
std::vector<std::pair<std::string, std::string>> recordsOf(const std::string &text) {
    // Each line becomes one pair in file order. An empty line would also give a pair, with empty
    // number and bytes, so the callers' checks on the number of records notice stray lines.
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // The first space ends the number. In "12 424D" it is at 2, so the digits start at 3 and
        // give the two bytes 0x42 and 0x4D.
        const std::size_t space = line.find(' ');
        std::string bytes;
        // The test on i + 1 keeps to whole digit pairs: a single character left at the end, such
        // as the carriage return of a Windows line end, is ignored.
        for (std::size_t i = space + 1; i + 1 < line.size(); i += 2) {
            // A pair that does not start with a hex digit makes stoi throw, which fails the test
            // instead of yielding a wrong byte.
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        }
        // The number stays text, so leading zeros survive and "012" is not equal to "12".
        found.emplace_back(line.substr(0, space), bytes);
    }
    return found;
}

// Compares colours pixel by pixel, not alpha or the order of the palette. A failed ASSERT here
// returns from this helper alone: the calling test is marked failed but runs on.
void expectSamePixels(const Image &got, const Image &picture, const std::string &name) {
    // The size is checked before the loops, because they read 16x16 pixels whatever the image
    // holds.
    ASSERT_EQ(got.width, 16) << name;
    ASSERT_EQ(got.height, 16) << name;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            ASSERT_TRUE(got.rgbAt(x, y) == picture.rgbAt(x, y)) << name << ": pixel " << x << "," << y;
        }
    }
}

TEST(PackPictures, TheDefaultRunTakesPicturesOfAnySizeAndUnpacksIntoTheSamePixels) {
    const Folder folder;
    const struct {
        const char *number;
        std::string file;  // empty: a 246-byte file, packed as it stands
        // The 16x16 picture expected back, before any enlargement. It comes from a second call
        // with the same colours and seed, so the comparison relies on randomPicture giving equal
        // pictures for equal arguments. It is left empty for the record without a file.
        Image picture;
    } inputs[] = {
        {"1", bmpOf(randomPicture(someColours, 11), false), randomPicture(someColours, 11)},
        {"2", pngOf(enlarged(randomPicture(someColours, 12), 4)), randomPicture(someColours, 12)},
        {"3", "", {}},
        {"4", bmpOf(enlarged(randomPicture(someColours, 14), 8), true), randomPicture(someColours, 14)},
        {"5", gifOf(enlarged(randomPicture(someColours, 15), 2)), randomPicture(someColours, 15)},
    };
    for (const auto &input : inputs) {
        // Each file gets a .bmp name, also the PNG and the GIF, so the packer has to tell the
        // format from the content.
        folder.write(std::string("qjimg/qjbmp") + input.number + ".bmp",
                     input.file.empty() ? asText(countingBytes(3)) : input.file);
    }
    const Result packed = folder.run(packTool);
    ASSERT_EQ(packed.status, 0) << packed.err;
    // The whole error output is compared, so a warning about one of the four converted pictures
    // would fail here too.
    EXPECT_EQ(packed.err,
              lines("qjbmp-pack: " + shownInQjimg("qjbmp3.bmp") + ": " + asItStandsWarning + "\n"));
    const auto records = recordsOf(folder.read("QJbmp.dat"));
    // This has to stop the test on a mismatch, since the loop below uses the record's index for
    // inputs as well.
    ASSERT_EQ(records.size(), 5u);

    // Unpacking happens in a second folder that receives nothing but the data file. In the first
    // one the input files have the same names as the unpacked bitmaps and could be mistaken for
    // them.
    const Folder unpacking;
    unpacking.write("QJbmp.dat", folder.read("QJbmp.dat"));
    ASSERT_EQ(unpacking.run(unpackTool).status, 0);
    for (std::size_t i = 0; i < records.size(); i++) {
        const auto &input = inputs[i];
        EXPECT_EQ(records[i].first, input.number);
        const std::string bitmap = unpacking.read(std::string("qjimg/qjbmp") + input.number + ".bmp");
        // The unpacked file must equal the record byte for byte; what the pixels look like is
        // checked separately below.
        EXPECT_EQ(bitmap, records[i].second) << input.number;
        if (input.file.empty()) {
            EXPECT_EQ(bitmap, asText(countingBytes(3))) << "a 246-byte file is packed as it stands";
        } else {
            expectSamePixels(decoded(bitmap), input.picture, std::string("record ") + input.number);
        }
    }
}

// Unpack, edit a bitmap in an editor that saves it as a 24-bit BMP or as a PNG at 8x, pack:
// the data file comes back as it was.
TEST(PackPictures, UnpackEditPackGivesTheSameDataFile) {
    const std::string example = readFile(QJBMP_EXAMPLE_DATA);
    for (const bool png : {false, true}) {
        const Folder folder;
        folder.write("QJbmp.dat", example);
        ASSERT_EQ(folder.run(unpackTool).status, 0);
        for (const std::string number : {"1", "2", "4"}) {
            const Image picture = decoded(folder.read("qjimg/qjbmp" + number + ".bmp"));
            ASSERT_EQ(picture.width, 16);
            // The edited picture replaces the unpacked bitmap under the same name. Records not
            // listed in the loop keep the file that the unpacker wrote.
            folder.write("qjimg/qjbmp" + number + ".bmp",
                         png ? pngOf(enlarged(picture, 8), 3) : bmpOf(picture, false));
        }
        // Guards the test itself: a BMP of 246 bytes would be packed as it stands and the
        // conversion would go untested. A 24-bit one of 16x16 has 54 + 16 * 48 = 822 bytes.
        EXPECT_NE(folder.read("qjimg/qjbmp1.bmp").size(), 246u);
        // Unlike in the other tests, QJbmp.dat is already in the folder when the packer runs,
        // hence the -f.
        const Result packed = folder.run(packTool, {"-f"});
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(folder.read("QJbmp.dat"), example) << (png ? "PNG" : "24-bit BMP");
    }
}

// Files of 246 bytes: a PNG or GIF is a picture and converted; 246 bytes of anything else, and
// a BMP whatever its palette's order, are packed as they stand. Unpacked, every record is a BMP
// again, never a PNG under a .bmp name.
TEST(PackPictures, A246BytePngOrGifIsConvertedAnyOther246BytesAreKept) {
    const std::vector<Rgb> windows(windowsColours, windowsColours + 16);
    const Image picture = checkered({windows[1], windows[14], {1, 2, 3}});
    std::vector<int> indexes;
    for (int i = 0; i < 256; i++) {
        // 5 and 16 share no factor, so each run of 16 pixels goes through all 16 indexes: 0, 5,
        // 10, 15, 4 and so on. Every palette entry is in use, and a changed palette order would
        // show in the bytes.
        indexes.push_back(i * 5 % 16);
    }
    // Two of these reach 246 bytes by their format alone. A 16-colour 16x16 BMP has 54 bytes of
    // headers, 64 of palette and 128 of pixels; an 8x8 one of 24 bits has 54 and 8 rows of 24.
    const struct {
        const char *number;
        std::string file;
        bool asItStands;
    } inputs[] = {
        {"1", paddedTo(pngOf(picture, 3), 246), false},
        {"2", paddedTo(gifOf(picture), 246), false},
        {"3", asText(countingBytes(7)), true},
        {"4", bmp4Of(std::vector<Rgb>(windows.rbegin(), windows.rend()), indexes), true},
        {"5", pngOf(randomPicture(windows, 40), 3).substr(0, 246), true},  // a PNG cut short
        {"6", bmpOf(Image{8, 8, std::vector<unsigned char>(8 * 8 * 4, 200)}, false), true},  // 8x8, 24 bits
    };
    const Folder folder;
    for (const auto &input : inputs) {
        // The size decides which path the packer takes, so an input of another length would test
        // something else. It also catches a PNG too short for substr to cut at 246.
        ASSERT_EQ(input.file.size(), 246u) << input.number << ": the test's own file";
        folder.write(std::string("qjimg/qjbmp") + input.number + ".bmp", input.file);
    }
    const Result packed = folder.run(packTool);
    ASSERT_EQ(packed.status, 0) << packed.err;
    // The warnings are joined in the order of the numbers and compared as one text, so the
    // converted files 1 and 2 must be silent as well.
    std::string warnings;
    for (const char *name : {"qjbmp3.bmp", "qjbmp5.bmp", "qjbmp6.bmp"}) {
        warnings += "qjbmp-pack: " + shownInQjimg(name) + ": " + asItStandsWarning + "\n";
    }
    EXPECT_EQ(packed.err, lines(warnings)) << "the 16-colour bitmap goes without a word";
    const auto records = recordsOf(folder.read("QJbmp.dat"));
    ASSERT_EQ(records.size(), 6u);
    for (std::size_t i = 0; i < records.size(); i++) {
        const auto &input = inputs[i];
        EXPECT_EQ(records[i].first, input.number);
        if (input.asItStands) {
            EXPECT_EQ(records[i].second, input.file) << input.number << ": as it stands";
        } else {
            // BM is the signature of a BMP file; a PNG or GIF stored unconverted would start with
            // other bytes.
            EXPECT_EQ(records[i].second.substr(0, 2), "BM") << input.number << ": converted into a bitmap";
            expectSamePixels(decoded(records[i].second), picture, std::string("record ") + input.number);
        }
    }
}

// A PNG or GIF named qjbmp<number> on the command line takes its number from its name, as a
// bitmap does; the default run packs only the bitmaps of qjimg.
TEST(PackPictures, APngOrGifNamedForANumberTakesIt) {
    const Folder folder;
    const Image nine = randomPicture(someColours, 41);
    const Image twelve = randomPicture(someColours, 42);
    std::filesystem::create_directory(folder.path("art"));
    folder.write("art/qjbmp9.png", pngOf(nine));
    folder.write("art/qjbmp012.gif", gifOf(enlarged(twelve, 2)));
    // The content is a valid PNG, so the refusal below can come from the extension alone.
    folder.write("art/qjbmp3.jpg", pngOf(nine));
    // With -o - the data is read from standard output. The files are given as 012 and then 9, and
    // the records are expected in that order, not sorted by value.
    const Result packed = folder.run(packTool, {"-o", "-", "art/qjbmp012.gif", "art/qjbmp9.png"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const auto records = recordsOf(packed.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, "012");
    expectSamePixels(decoded(records[0].second), twelve, "qjbmp012.gif");
    EXPECT_EQ(records[1].first, "9");
    expectSamePixels(decoded(records[1].second), nine, "qjbmp9.png");

    const Result other = folder.run(packTool, {"-o", "-", "art/qjbmp3.jpg"});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, lines("qjbmp-pack: art/qjbmp3.jpg: its name gives no record number: name the file "
                               "qjbmp<number>.bmp, .png or .gif (0 to 7 digits) or give the number as "
                               "NUMBER=art/qjbmp3.jpg\n"));

    folder.write("qjimg/qjbmp9.png", pngOf(nine));  // not a name qjbmp-unpack writes
    // With no files named, the run looks in qjimg, where the PNG just written is the sole picture;
    // those in art do not count.
    const Result folderRun = folder.run(packTool, {"-o", "-"});
    EXPECT_EQ(folderRun.status, 2);
    EXPECT_EQ(folderRun.err, lines("qjbmp-pack: " + std::string(onWindows ? ".\\qjimg" : "./qjimg") +
                                   ": no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data "
                                   "file\n"));
}

TEST(PackPictures, RefusesWithTheReasonAndWritesNothing) {
    const Image picture = randomPicture(someColours, 16);
    Image seventeen = randomPicture(std::vector<Rgb>(windowsColours, windowsColours + 16), 17);
    // One pixel is overwritten, so the count reaches 17 only if the colour that stood there also
    // occurs elsewhere in the picture.
    seventeen.at(0, 0)[0] = 1;  // a colour of its own, the 17th
    Image transparent = picture;
    // Index 3 is alpha; a single transparent pixel is enough for a refusal.
    transparent.at(4, 4)[3] = 0;
    const std::string notAPicture = "not a PNG, BMP or GIF picture, and not 246 bytes";
    // Each case holds a name for failure messages, the file's bytes, and the reason expected after
    // the file's name. Sizes sit next to limits where there is one: 245 bytes is one short of the
    // size packed as it stands, and 8 * 1024 * 1024 + 1 is one past the largest file read.
    std::vector<DamagedPng> cases = {
        {"32x40", pngOf(Image{32, 40, std::vector<unsigned char>(32 * 40 * 4, 255)}),
         "32x40, not 16x16 or an exact enlargement of it"},
        {"not an exact enlargement", pngOf([&] {
             Image i = enlarged(picture, 4);
             // Flips one bit of green in the last pixel. At 4x that pixel belongs to the block
             // covering 60 to 63 both ways, so the message has to name x 60, y 60.
             i.at(63, 63)[1] ^= 1;
             return i;
         }()),
         "64x64, not an exact 4x enlargement of 16x16: the 4x4 block at x 60, y 60 holds 2 colours"},
        {"17 colours", bmpOf(seventeen, false), "17 colours, at most 16"},
        {"transparent", pngOf(transparent), "transparent pixels: a bitmap here has no transparency"},
        {"a BMP cut short", bmpOf(picture, false).substr(0, 400),
         "BMP cut short: its pixels, 16 rows of 48 bytes from byte 54, end past the file's 400 bytes"},
        {"a BMP with an index past its palette", bmp4Of({{1, 2, 3}, {4, 5, 6}}, std::vector<int>(256, 9)),
         "BMP whose pixel at x 0, y 15 is colour 9 of a palette of 2"},
        {"a BMP of a kind not read", bmpFile(direct(124, 64, 0)),
         "BMP of 64 bits, which this tool does not read"},
        {"text", std::string(300, 't'), notAPicture},
        {"245 bytes", std::string(245, 'x'), notAPicture},
        {"100 megapixels", pngSizeOnly(10000, 10000),
         "10000x10000, larger than the 1024x1024 of the largest enlargement read"},
        {"more than a picture file", std::string(8 * 1024 * 1024 + 1, '\0'),
         "more than 8388608 bytes, too large for a picture this tool reads"},
        {"a GIF cut inside its image data", gifOf(picture).substr(0, 60),
         "GIF cut short: the file ends after 60 bytes, inside its first image's data"},
        {"a GIF whose data ends early", gifOf(picture, {false, false, 100}),
         "GIF cut short: its image data ends after 100 of its 256 pixels"},
        {"a GIF whose image lies outside its screen",
         [&] {
             std::string gif = gifOf(picture);
             // Byte 8 is the low byte of the screen height, after the 6-byte signature and the
             // 2-byte width.
             gif[8] = 15;  // the screen one row shorter than the image
             return gif;
         }(),
         "GIF whose first image, 16x16 at x 0, y 0, lies outside its 16x15 screen"},
        {"a PNG cut short", pngOf(picture).substr(0, 100),
         "PNG cut short: the file ends after 100 bytes, inside its IDAT chunk at byte 33"},
        {"a PNG whose IHDR fails its checksum",
         [&] {
             std::string png = pngOf(picture);
             // The IHDR data ends at byte 28 and its checksum takes bytes 29 to 32. Changing byte
             // 30 therefore damages the checksum and leaves the size and colour type intact.
             png[30] = static_cast<char>(png[30] ^ 0x10);
             return png;
         }(),
         "PNG whose IHDR chunk at byte 8 fails its checksum"},
        {"two colours snapped into one",
         [] {
             BmpFields fields = direct(40, 16, 0, {});  // 5-5-5
             std::vector<std::uint32_t> values(256, 0x7fff);
             // Level 15 of 31 widens to 15 * 255 / 31, about 123 or 0x7b, and level 16 to about
             // 132 or 0x84. They lie on either side of 0x80, near enough for both to be taken as
             // that standard grey. Indexes 1 and 2 are x 1 and x 2 of the row reported as y 0.
             values[1] = 15u << 10 | 15u << 5 | 15u;
             values[2] = 16u << 10 | 16u << 5 | 16u;
             fields.pixels = rowsOf(values, 16, 16, 16, false);
             return bmpFile(fields);
         }(),
         "colours #7b7b7b at x 1, y 0 and #848484 at x 2, y 0 differ in the file, but at 5-5-5 bits both "
         "stand "
         "for the standard colour #808080: the bitmap would make them one"},
        {"overlapping colour masks",
         [] {
             // The red mask covers bits 11 to 15 and the green one bits 5 to 11, so they share bit
             // 11.
             BmpFields fields = direct(40, 16, 3, {0xf800, 0x0fe0, 0x001f});
             // 16 rows of 16 two-byte pixels make 512 bytes. With the pixels complete, the masks
             // are what is left to refuse.
             fields.pixels = std::string(512, '\0');
             return bmpFile(fields);
         }(),
         "BMP whose red mask 0x0000f800 and green mask 0x00000fe0 overlap"},
    };
    for (const DamagedPng &damaged : damagedPngs()) {
        cases.push_back(damaged);
    }
    for (const auto &c : cases) {
        // A new folder for each case keeps files of an earlier one out of the comparison of
        // contents.
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", c.file);
        const auto before = folder.contents();
        // Each file is refused twice, once found by the default run and once given as NUMBER=file,
        // because the two ways show its name differently.
        for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"9=qjimg/qjbmp1.bmp"}}) {
            const Result result = folder.run(packTool, args);
            EXPECT_EQ(result.status, 2) << c.name;
            EXPECT_EQ(result.out, "") << c.name;
            // For a file given as an argument the message repeats the whole argument, including
            // the "9=".
            const std::string given = args.empty() ? shownInQjimg("qjbmp1.bmp") : args[0];
            EXPECT_EQ(result.err, lines("qjbmp-pack: " + given + ": " + c.why + "\n")) << c.name;
            // Equal contents show that no data file appeared, not even a partial one, and that the
            // input was left alone.
            EXPECT_EQ(folder.contents(), before) << c.name;
        }
    }
}

}  // namespace
