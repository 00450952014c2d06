// qjbmp-pack end to end: the built program run in fresh temporary folders, its exit status,
// both output streams and the files it leaves compared byte for byte, and round trips
// through qjbmp-unpack.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <thread>

#include "e2e.h"
#include "records.h"

namespace {

// Ends the refusals of a wrongly written option; refusals of an operand or of the bitmaps
// themselves come without it.
const std::string tryHelp = "Try 'qjbmp-pack --help' for more information.\n";
const std::string notAPicture = "not a PNG, BMP or GIF picture, and not 246 bytes\n";

// putBitmaps fills the folder's qjimg with bitmaps of these numbers, each of
// countingBitmap(its index).
void putBitmaps(const Folder &folder, const std::vector<std::string> &numbers) {
    for (std::size_t i = 0; i < numbers.size(); i++) {
        // The contents come from the position in the list, not from the number, so a record paired
        // with the wrong file shows up in the comparison.
        folder.write("qjimg/qjbmp" + numbers[i] + ".bmp", asText(countingBitmap(static_cast<int>(i))));
    }
}

TEST(Pack, PacksTheFolderByNumberAndSaysWhatItSkips) {
    const Folder folder;
    // Written out of order, so that no listing order can pass for the sorted one.
    putBitmaps(folder, {"10", "007", "", "2", "7", "07", "0"});
    // Neither this file nor the dot file after it is named in the expected messages: a notice is
    // for a name that looks like a bitmap's but isn't one, as the two bad names below.
    folder.write("qjimg/notes.txt", "not a bitmap");
    folder.write("qjimg/.qjbmp-1-1.tmp", "a killed run's leftover");
    // A folder with a proper bitmap name is passed over without a word; opening it as a bitmap
    // would end the run with an error instead of status 0.
    fs::create_directory(folder.path("qjimg/qjbmp3.bmp"));
    // Eight digits, one more than a record number may have.
    folder.write("qjimg/qjbmp12345678.bmp", asText(countingBitmap(1)));
    folder.write("qjimg/qjbmpx.bmp", asText(countingBitmap(1)));
    const auto before = folder.contents();

    const Result result = folder.run(packTool);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    const std::string skipped =
        ": skipped: not qjbmp, 0 to 7 digits and .bmp, so not a name qjbmp-unpack writes\n";
    EXPECT_EQ(result.err, lines("qjbmp-pack: " + shownInQjimg("qjbmp12345678.bmp") + skipped +
                                "qjbmp-pack: " + shownInQjimg("qjbmpx.bmp") + skipped));
    auto expected = before;
    // Records go by value, and equal values by fewer digits first: 7, 07, 007. The empty number
    // comes before 0. The argument of countingBitmap is the place in the list above, so "10",
    // written first, has bitmap 0 and stands last.
    expected["QJbmp.dat"] = record("", countingBitmap(2)) + record("0", countingBitmap(6)) +
                            record("2", countingBitmap(3)) + record("7", countingBitmap(4)) +
                            record("07", countingBitmap(5)) + record("007", countingBitmap(1)) +
                            record("10", countingBitmap(0));
    EXPECT_EQ(folder.contents(), expected);
}

TEST(Pack, OperandsGiveNumbersAndOrder) {
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {"bitmap names",
         {"qjimg/qjbmp5.bmp", "art/qjbmp007.bmp"},
         record("5", countingBitmap(5)) + record("007", countingBitmap(7))},
        {"operands' order",
         {"art/qjbmp007.bmp", "qjimg/qjbmp5.bmp"},
         record("007", countingBitmap(7)) + record("5", countingBitmap(5))},
        {"NUMBER=FILE",
         {"12=art/icon.bin", "=qjimg/qjbmp5.bmp"},
         record("12", countingBitmap(9)) + record("", countingBitmap(5))},
        {"NUMBER=FILE, the most digits", {"1234567=art/icon.bin"}, record("1234567", countingBitmap(9))},
        {"a path with =", {"3=art/a=b.bin"}, record("3", countingBitmap(11))},
        {"options after operands", {"qjimg/qjbmp5.bmp", "--crlf"}, withCrLf(record("5", countingBitmap(5)))},
        {"-- ends the options", {"--", "1=-o"}, record("1", countingBitmap(13))},
    };
    // Each case needs a fresh folder: without -f the packer refuses to replace a QJbmp.dat left by
    // the case before.
    for (const auto &c : cases) {
        const Folder folder;
        fs::create_directory(folder.path("art"));
        // In "=qjimg/qjbmp5.bmp" the empty number before the '=' wins over the 5 in the file's
        // name, so the same bitmap is expected once under "5" and once under the empty number.
        folder.write("qjimg/qjbmp5.bmp", asText(countingBitmap(5)));
        folder.write("qjimg/qjbmp6.bmp", asText(countingBitmap(6)));  // not named, so not packed
        folder.write("art/qjbmp007.bmp", asText(countingBitmap(7)));
        folder.write("art/icon.bin", asText(countingBitmap(9)));
        // The operand is cut at its first '=': "3=art/a=b.bin" is number 3 and file art/a=b.bin.
        // Cut at the last one, the number would be "3=art/a".
        folder.write("art/a=b.bin", asText(countingBitmap(11)));
        folder.write("-o", asText(countingBitmap(13)));
        const Result result = folder.run(packTool, c.args);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(folder.read("QJbmp.dat"), c.text) << c.name;
    }
}

// A backslash and a drive's colon end the folder part of an operand on Windows only; on Linux
// they are part of the file's name, which is then no bitmap's.
TEST(Pack, ABackslashSeparatesFoldersOnWindowsOnly) {
    const Folder folder;
    fs::create_directory(folder.path("art"));
    folder.write("art/qjbmp7.bmp", asText(countingBitmap(7)));
    const Result result = folder.run(packTool, {"art\\qjbmp7.bmp"});
    if (onWindows) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(folder.read("QJbmp.dat"), record("7", countingBitmap(7)));
    } else {
        // Status 2, not the 1 of an input that can't be read: no file of this name exists here, so
        // the name must be judged before anything is opened.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "qjbmp-pack: art\\qjbmp7.bmp: its name gives no record number: name the file "
                              "qjbmp<number>.bmp, .png or .gif (0 to 7 digits) or give the number as "
                              "NUMBER=art\\qjbmp7.bmp\n");
        EXPECT_FALSE(fs::exists(folder.path("QJbmp.dat")));
    }
}

TEST(Pack, NamesCompareWithoutCaseOnWindowsOnly) {
    const Folder folder;
    folder.write("qjimg/QJBMP4.BMP", asText(countingBitmap(4)));
    const Result result = folder.run(packTool);
    if (onWindows) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(folder.read("QJbmp.dat"), record("4", countingBitmap(4)));
    } else {
        // Not a bitmap's name, so not even skipped with a word: nothing at all to pack.
        EXPECT_EQ(result.status, 2);
        // This branch runs away from Windows only, so the folder's name and the line ends are
        // written out plainly instead of through shownQjimg and lines().
        EXPECT_EQ(result.err,
                  "qjbmp-pack: ./qjimg: no bitmap to pack (qjbmp<number>.bmp); refusing to write an "
                  "empty data file\n");
        EXPECT_FALSE(fs::exists(folder.path("QJbmp.dat")));
    }
}

TEST(Pack, ALongNameIsShortenedAndTheReasonKept) {
    const struct {
        std::size_t length;
        bool shortened;
        const char *reason;
    } cases[] = {{1100, false, "No such file or directory"}, {6000, true, "File name too long"}};
    for (const auto &c : cases) {
        const Folder folder;
        std::string path;
        // Whole "folder/" parts of 7 characters are added until the length is reached, so the
        // paths end up a little longer: 158 parts and the name make 1116 characters, 858 parts and
        // the name 6016. The first is under Linux's limit of 4,095 and fails as missing; the
        // second is over it and fails as too long.
        while (path.size() < c.length) {
            path += "folder/";
        }
        path += "qjbmp1.bmp";
        const Result result = folder.run(packTool, {path});
        EXPECT_EQ(result.status, 1) << c.length;
        const std::string reason = ": " + std::string(c.reason) + "\n";
        EXPECT_EQ(result.err.rfind(lines("qjbmp-pack: folder/folder/"), 0), 0u) << result.err;
        if (!onWindows) {
            // The reason must be the very end of the message: shortening may take from the path
            // but not from what follows it. The wording is the system's own, so it is compared on
            // Linux only.
            EXPECT_EQ(result.err.substr(result.err.size() - reason.size()), reason) << c.length;
            EXPECT_LE(result.err.size(), 2048u) << c.length;
        }
        // The dots and the whole path exclude each other: the path of 1116 characters fits in a
        // message of 2048 and must appear uncut, while the one of 6016 can't fit.
        EXPECT_EQ(result.err.find("...") != std::string::npos, c.shortened) << c.length;
        EXPECT_EQ(result.err.find(path) != std::string::npos, !c.shortened) << c.length;
    }
}

// Judged by what it reads, never by the size the file system gives it: /proc/self/environ's is
// 0, so a packer that read no more than the size would take these 246 bytes (the environment
// env -i leaves it, the one variable and its terminating zero) for an empty file.
TEST(Pack, AFileThatReadsLongerThanItsSizeIsJudgedByWhatItReads) {
    if (onWindows) {
        GTEST_SKIP() << "/proc is Linux's";
    }
    const std::string variable = "Q=" + std::string(243, 'x');
    const Folder folder;
    const Result result = folder.run(packTool, {"1=/proc/self/environ"}, {{"env", "-i", variable}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "qjbmp-pack: 1=/proc/self/environ: packed as it stands: not a 16x16 16-colour bitmap\n");
    const std::string bytes = variable + '\0';
    ASSERT_EQ(bytes.size(), 246u);
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", Bytes(bytes.begin(), bytes.end())));
}

// An operand that is there but is not a regular file is refused at once and not read (a FIFO
// would wait for a writer), and nothing is written; the null device, which every system has,
// is one on Windows too.
TEST(Pack, AnOperandThatIsNotARegularFileIsRefusedAtOnce) {
    const Folder nul;
    putBitmaps(nul, {"1"});
    const std::string device = onWindows ? "NUL" : "/dev/null";
    const Result result = nul.run(packTool, {"qjimg/qjbmp1.bmp", "2=" + device}, endingAfterTenSeconds());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, lines("qjbmp-pack: 2=" + device + ": not a regular file (a device)\n"));
    EXPECT_FALSE(fs::exists(nul.path("QJbmp.dat")));
    if (onWindows) {
        return;  // wine shows Linux FIFOs, sockets and links as what they lead to
    }
    for (const NotRegularFile &file : notRegularFiles) {
        const Folder folder;
        ASSERT_TRUE(makeNotRegular(folder.path("qjbmp2.bmp"), file.kind));
        const Result refused = folder.run(packTool, {"qjbmp2.bmp"}, endingAfterTenSeconds());
        EXPECT_EQ(refused.status, 2) << file.kind;
        EXPECT_EQ(refused.out, "") << file.kind;
        EXPECT_EQ(refused.err, "qjbmp-pack: qjbmp2.bmp: " + std::string(file.reason) + "\n") << file.kind;
        EXPECT_FALSE(fs::exists(folder.path("QJbmp.dat"))) << file.kind;
    }
}

// Without operands, a symbolic link in qjimg is not read through, wherever it leads (it might
// be any file of the user's): it is skipped, saying so. Named as an operand, it is read.
TEST(Pack, ALinkInTheFolderIsSkippedAndReadOnlyWhenNamed) {
    if (onWindows) {
        GTEST_SKIP() << "wine shows Linux links as what they lead to";
    }
    const Folder folder;
    putBitmaps(folder, {"1"});
    writeFile(folder.outside("elsewhere.bmp"), asText(countingBitmap(5)));
    fs::create_symlink(folder.outside("elsewhere.bmp"), folder.path("qjimg/qjbmp2.bmp"));
    fs::create_symlink(folder.outside(""), folder.path("qjimg/qjbmp3.bmp"));  // a folder, also skipped
    fs::create_symlink("qjbmp1.bmp", folder.path("qjimg/qjbmp4.bmp"));        // one in the folder too
    const Result result = folder.run(packTool);
    EXPECT_EQ(result.status, 0);
    const std::string skipped = ": skipped: a symbolic link; read only when named on the command line\n";
    EXPECT_EQ(result.err, "qjbmp-pack: ./qjimg/qjbmp2.bmp" + skipped + "qjbmp-pack: ./qjimg/qjbmp3.bmp" +
                              skipped + "qjbmp-pack: ./qjimg/qjbmp4.bmp" + skipped);
    EXPECT_EQ(folder.read("QJbmp.dat"), record("1", countingBitmap(0)));

    const Result named = folder.run(packTool, {"-f", "qjimg/qjbmp2.bmp", "qjimg/qjbmp4.bmp"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "");
    EXPECT_EQ(folder.read("QJbmp.dat"), record("2", countingBitmap(5)) + record("4", countingBitmap(0)));
}

// fullNumbers gives the numbers of 33 bitmaps whose records take exactly 16384 characters:
// 10..26 and 100..115.
std::vector<std::string> fullNumbers() {
    // A record takes 494 characters besides its digits: a space, two for each of the 246 bytes and
    // the line end. So 17 numbers of two digits take 17 * 496 = 8432, 16 of three digits take 16 *
    // 497 = 7952, and together that is 16384. Changing either range breaks the tests that rely on
    // the exact fill.
    std::vector<std::string> numbers;
    for (int n = 10; n <= 26; n++) {
        numbers.push_back(std::to_string(n));
    }
    for (int n = 100; n <= 115; n++) {
        numbers.push_back(std::to_string(n));
    }
    return numbers;
}

TEST(Pack, FillsADataFileToTheLastCharacter) {
    for (const bool crlf : {false, true}) {
        const Folder folder;
        putBitmaps(folder, fullNumbers());
        const Result result =
            folder.run(packTool, crlf ? std::vector<std::string>{"--crlf"} : std::vector<std::string>{});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::string text = folder.read("QJbmp.dat");
        // The limit counts a line end as one character even when it is written as two, so with
        // --crlf the full file has 33 bytes more, 16417, and is still accepted.
        EXPECT_EQ(text.size(), crlf ? 16384u + 33u : 16384u);
        EXPECT_EQ(text.substr(0, 3), "10 ");
    }
}

// Each refusal writes nothing and leaves every file as it was.
TEST(Pack, RefusesWithoutWritingAnything) {
    const std::string tooLong =
        ": the 33 records take 16385 characters, more than the 16384 of a data file; the first 32 fit\n";
    // In "same number twice" the operands give "1", "01" and "1". Numbers are compared as text, so
    // 01 doesn't clash with 1, and the message names the first and the third operand.
    const struct {
        const char *name;
        std::vector<std::string> bitmaps;  // in qjimg
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"no number in the name",
         {},
         {"photo.bmp"},
         "qjbmp-pack: photo.bmp: its name gives no record number: name the file qjbmp<number>.bmp, .png or "
         ".gif (0 to 7 digits) or give the number as NUMBER=photo.bmp\n"},
        {"eight digits",
         {},
         {"12345678=x.bin"},
         "qjbmp-pack: 12345678=x.bin: record number is longer than 7 digits\n"},
        {"no file after =", {}, {"1="}, "qjbmp-pack: 1=: no file after '='\n"},
        {"same number twice",
         {"1"},
         {"qjimg/qjbmp1.bmp", "01=x.bin", "1=x.bin"},
         "qjbmp-pack: qjimg/qjbmp1.bmp and 1=x.bin both give record number '1'; unpacked, the second would "
         "replace the first\n"},
        {"bitmap too short", {}, {"1=short.bin"}, "qjbmp-pack: 1=short.bin: " + notAPicture},
        {"bitmap too long", {}, {"1=long.bin"}, "qjbmp-pack: 1=long.bin: " + notAPicture},
        {"empty bitmap", {}, {"1=empty.bin"}, "qjbmp-pack: 1=empty.bin: " + notAPicture},
        {"nothing to pack",
         {},
         {},
         "qjbmp-pack: " + shownQjimg +
             ": no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data file\n"},
        {"one character too many",
         [] {
             // 1150 in place of 115 adds a single digit, which makes 16385 characters. It still
             // sorts last, so the 32 records before it are the ones that fit.
             auto n = fullNumbers();
             n.back() = "1150";
             return n;
         }(),
         {},
         "qjbmp-pack" + tooLong},
        {"one record past a first 33 that fill the file exactly",
         [] {
             // 116 sorts last and its record takes 3 + 494 = 497 characters: 16384 + 497 = 16881.
             auto n = fullNumbers();
             n.push_back("116");
             return n;
         }(),
         {},
         "qjbmp-pack: the 34 records take 16881 characters, more than the 16384 of a data file; the first 33 "
         "fit\n"},
        {"--crlf=1",
         {"1"},
         {"--crlf=1"},
         "qjbmp-pack: option '--crlf' doesn't allow an argument\n" + tryHelp},
        {"an abbreviation with an argument",
         {"1"},
         {"--cr=1"},
         "qjbmp-pack: option '--crlf' doesn't allow an argument\n" + tryHelp},
    };
    for (const auto &c : cases) {
        const Folder folder;
        putBitmaps(folder, c.bitmaps);
        // One byte short of a bitmap. A run of x's begins like none of the picture formats either,
        // so the length alone decides.
        folder.write("short.bin", std::string(245, 'x'));
        folder.write("long.bin", std::string(1000, 'x'));
        folder.write("empty.bin", "");
        // A proper bitmap, so the cases that name it can fail only because of their number. There
        // is no photo.bmp: its name has to be refused before the file is looked for.
        folder.write("x.bin", asText(countingBitmap(0)));
        const auto before = folder.contents();
        const Result result = folder.run(packTool, c.args);
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, lines(c.err)) << c.name;
        EXPECT_EQ(folder.contents(), before) << c.name;
    }
}

TEST(Pack, NeverReplacesALinkOrAFifo) {
    if (onWindows) {
        GTEST_SKIP() << "wine shows Linux links and FIFOs as what they lead to";
    }
    const Folder folder;
    putBitmaps(folder, {"1"});
    writeFile(folder.outside("target.dat"), "the target");
    fs::create_symlink(folder.outside("target.dat"), folder.path("link.dat"));
    ASSERT_EQ(mkfifo(folder.path("fifo.dat").c_str(), 0644), 0);
    const auto before = folder.contents();
    // With -f, so the refusal comes from the kind of file and not from the output being there
    // already.
    for (const std::string name : {"link.dat", "fifo.dat"}) {
        const Result result = folder.run(packTool, {"-f", "-o", name});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, "qjbmp-pack: " + name +
                                  ": not a regular file; only a data file is ever replaced (-o - writes to "
                                  "standard output)\n");
        EXPECT_EQ(folder.contents(), before) << name;
        // is_symlink looks at the link itself. A rename over it would leave a regular file here; a
        // write through it would change the target, which the next check compares.
        EXPECT_TRUE(fs::is_symlink(folder.path("link.dat")));
        EXPECT_EQ(readFile(folder.outside("target.dat")), "the target");
    }
}

TEST(Pack, AnInputThatCannotBeReadIsStatusOne) {
    const struct {
        const char *name;
        bool withQjimg;
        std::vector<std::string> args;
        std::string errStart;
    } cases[] = {
        {"no qjimg", false, {}, "qjbmp-pack: " + shownQjimg + ": "},
        {"missing bitmap", true, {"1=missing.bin"}, "qjbmp-pack: 1=missing.bin: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        // Without the argument's true there is no qjimg folder, which the first case needs. That
        // case gives only the start of its message, as the system's reason follows it.
        const Folder folder(c.withQjimg);
        const Result result = folder.run(packTool, c.args);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err.rfind(lines(c.errStart), 0), 0u) << c.name << ": " << result.err;
        // The first line end is also the last character, so the message is one line. For an empty
        // message both sides would be npos and agree; the check before this one rules that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.name << ": one line";
        EXPECT_FALSE(fs::exists(folder.path("QJbmp.dat"))) << c.name;
    }
}

TEST(Pack, AFailedWriteLeavesTheOldDataFileWhole) {
    NEEDS_STRACE();
    expectEveryWriteFaultKeepsTheOldFile(packTool, "qjbmp-pack", "QJbmp.dat", [](const Folder &folder) {
        putBitmaps(folder, {"1", "2"});
    });
}

// random is pseudo-random, but the same every run: a failure can be run again.
std::mt19937 &random() {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): a fixed seed, for the same sequence every run
    static std::mt19937 generator(20261222);
    // One generator serves both round trip tests, so what a test gets depends on the draws made
    // before it: run alone, the second test has other data than after the first. To repeat a
    // failure, run the same tests in the same order.
    return generator;
}

Bytes randomBytes() {
    Bytes bytes(246);
    std::generate(bytes.begin(), bytes.end(), [] { return static_cast<unsigned char>(random()() & 0xff); });
    return bytes;
}

// randomNumbers gives distinct record numbers of 0 to 7 digits, in the order the packer lists
// them in.
std::vector<std::string> randomNumbers(int count) {
    std::vector<std::string> numbers;
    while (static_cast<int>(numbers.size()) < count) {
        // 0 to 7 digits, each length as likely as the next; length 0 gives the empty number.
        std::string number(random()() % 8, '0');
        for (char &digit : number) {
            // Numbers of one or two digits use all ten digits, longer ones just 0 and 1. That
            // makes equal values with different leading zeros likely, such as 11 and 011, which
            // try the order of ties. It still leaves 359 different numbers, far more than the 32
            // at most asked for, so the loop ends.
            digit = static_cast<char>('0' + random()() % (number.size() < 3 ? 10 : 2));
        }
        // Compared as text: 7 and 07 are different records and may both stay.
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            numbers.push_back(number);
        }
    }
    // Must match the packer's own order, as one test compares whole data files. The empty number
    // counts as -1 to come before 0, and equal values go by length: 1, 01, 001. Seven digits fit
    // in a long on every platform.
    std::sort(numbers.begin(), numbers.end(), [](const std::string &a, const std::string &b) {
        const long valueA = a.empty() ? -1 : std::stol(a);
        const long valueB = b.empty() ? -1 : std::stol(b);
        return valueA != valueB ? valueA < valueB : a.size() < b.size();
    });
    return numbers;
}

TEST(RoundTrip, PackThenUnpackGivesEveryBitmapBack) {
    for (int trial = 0; trial < 8; trial++) {
        const Folder packing;
        std::map<std::string, std::string> bitmaps;
        // At most 32 records, so the data file never overflows: even with seven digits each they
        // take 32 * 501 = 16032 of the 16384 characters.
        for (const std::string &number : randomNumbers(1 + static_cast<int>(random()() % 32))) {
            bitmaps["qjimg/qjbmp" + number + ".bmp"] = asText(randomBytes());
            packing.write("qjimg/qjbmp" + number + ".bmp", bitmaps["qjimg/qjbmp" + number + ".bmp"]);
        }
        // Even trials end lines with a line feed, odd ones with --crlf, so the unpacker has to
        // read both.
        const Result packed = packing.run(packTool, trial % 2 == 0 ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{"--crlf"});
        ASSERT_EQ(packed.status, 0) << packed.err;

        // A second folder, so that the bitmaps compared below can only have come from the data
        // file.
        const Folder unpacking;
        unpacking.write("QJbmp.dat", packing.read("QJbmp.dat"));
        const Result unpacked = unpacking.run(unpackTool);
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        auto files = unpacking.contents();
        // contents() lists the data file and the folder itself too; without them just the bitmaps
        // are left to compare.
        files.erase("QJbmp.dat");
        files.erase("qjimg");
        EXPECT_EQ(files, bitmaps) << "trial " << trial;
    }
}

TEST(RoundTrip, UnpackThenPackGivesTheSameDataFile) {
    std::vector<std::string> texts = {readFile(QJBMP_EXAMPLE_DATA)};
    for (int trial = 0; trial < 8; trial++) {
        std::string text;
        // The numbers come sorted, and they have to: the packer writes in that order whatever the
        // order was in the data file, so unsorted records would not come back the same.
        for (const std::string &number : randomNumbers(1 + static_cast<int>(random()() % 32))) {
            text += record(number, randomBytes());
        }
        texts.push_back(text);
    }
    for (std::size_t i = 0; i < texts.size(); i++) {
        const Folder folder;
        folder.write("QJbmp.dat", texts[i]);
        ASSERT_EQ(folder.run(unpackTool).status, 0);
        // Without -f the packer would refuse to replace the data file; removing it also means that
        // the text read below is newly packed.
        fs::remove(folder.path("QJbmp.dat"));
        const Result packed = folder.run(packTool);
        ASSERT_EQ(packed.status, 0) << packed.err;
        // The example is at index 0, so the generated texts have indexes 1 to 8 and their trial is
        // shown counted from 1.
        EXPECT_EQ(folder.read("QJbmp.dat"), texts[i])
            << (i == 0 ? "the example" : "trial " + std::to_string(i));
    }
}

}  // namespace
