// qjbmp-unpack end to end: the built program run in fresh temporary folders, its exit
// status, both output streams and the files it leaves compared byte for byte.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"
#include "records.h"

namespace {

// shownPath is the path of a bitmap file as the tool names it in a diagnostic.
std::string shownPath(const std::string &number) { return shownInQjimg("qjbmp" + number + ".bmp"); }

// The bytes are given as escapes so that the test does not depend on the encoding of this source
// file. They are 40 bytes and a line feed, 41 in all, which is the size the first test below
// counts.
const std::string noDataFileMessage =
    "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x5e\x83\x74"
    "\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";

// first, second and third are three records' bitmaps whose bytes hold every byte value, with
// 0x00 0x0a 0x0d 0x1a 0xff close together.
const Bytes first = countingBitmap(0);
// The packer takes this bitmap and the one before it for pictures, while the third draws its
// "packed as it stands" note; the test of a killed run relies on that difference.
const Bytes second = countingBitmap(246);
// Repeats the seven awkward bytes over the whole bitmap, so that line ends, Ctrl-Z and zero bytes
// stand at the start, at the end and across most offsets. There is no bitmap header in it, so it
// is data the tools must carry unchanged and not a picture.
const Bytes third = [] {
    const unsigned char awkward[] = {0x0d, 0x0a, 0x1a, 0x00, 0xff, 0x0a, 0x0d};
    Bytes bytes(246);
    for (int i = 0; i < 246; i++) {
        // The array holds single bytes, so its sizeof is its element count, 7. The pattern runs 35
        // times and once more: index 245 gives 245 % 7 = 0, so the last byte is 0x0d.
        bytes[i] = awkward[i % sizeof awkward];
    }
    return bytes;
}();
// Must stay below the three bitmaps: objects at namespace scope in one file are initialised in the
// order they are defined. Each record is a number, a space, 492 digits and a line feed, here 495
// characters, so the text is 1485 long.
const std::string threeRecords = record("1", first) + record("2", second) + record("3", third);

TEST(MissingDataFile, PrintsTheMessageAndCreatesNothing) {
    const struct {
        const char *name;
        bool withQjimg;
        std::vector<std::string> args;
    } cases[] = {
        {"with qjimg", true, {}},
        {"without qjimg", false, {}},
        {"arguments are ignored", true, {"QJbmp.dat", "--help"}},
    };
    for (const auto &c : cases) {
        const Folder folder(c.withQjimg);
        // A snapshot taken before the run and compared after it catches a created, changed or
        // removed file alike, and also a qjimg folder made where there was none.
        const auto before = folder.contents();
        const Result result = folder.run(unpackTool, c.args);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, lines(noDataFileMessage)) << c.name;
        // Counts the bytes apart from the comparison above, which goes through lines() on the
        // expected side. On Windows the line feed goes out as CR LF, hence one byte more.
        EXPECT_EQ(result.out.size(), onWindows ? 42u : 41u) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(folder.contents(), before) << c.name;
    }
}

// A request for the help or the version, standing alone, is answered and nothing else done:
// the user's edited bitmaps stay as they are, and the data file is not even read (a bad one
// would be refused). With anything beside it, it is an ignored argument like any other.
TEST(HelpAndVersion, AnsweredAloneBesideEditedBitmaps) {
    // Must differ from the bitmap of record 1 in the data file, since the second half of this test
    // tells an unpacked file from an untouched one by its contents.
    const std::string edited = asText(countingBitmap(7));
    for (const std::string &data : {threeRecords, std::string("A\n")}) {
        const Folder folder;
        folder.write("QJbmp.dat", data);
        folder.write("qjimg/qjbmp1.bmp", edited);
        const auto before = folder.contents();
        std::vector<std::string> helps = {"--help", "-h"};
        // This spelling is a request for help on Windows alone, so it is tried there only.
        if (onWindows) {
            helps.push_back("/?");
        }
        // This output becomes the expected text for each help word in the loop below, so all
        // spellings must print the same. The status is checked there too, as --help is run again
        // as one of the words.
        const Result help = folder.run(unpackTool, {"--help"});
        // Searching backwards from position 0 can match at position 0 only, so this asks whether
        // the output starts with the usage line.
        EXPECT_EQ(help.out.rfind(lines("Usage: qjbmp-unpack\n"), 0), 0u) << help.out;
        EXPECT_NE(help.out.find(shownPath("<number>")), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(lines("  -V, --version      show the version and exit\n")), std::string::npos)
            << help.out;
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // second can then be given in plain braces.
        for (const auto &[words, out] :
             {std::pair{helps, help.out}, {{"--version", "-V"}, lines(versionText("qjbmp-unpack"))}}) {
            for (const std::string &word : words) {
                const Result result = folder.run(unpackTool, {word});
                EXPECT_EQ(result.status, 0) << word;
                EXPECT_EQ(result.out, out) << word;
                EXPECT_EQ(result.err, "") << word;
                EXPECT_EQ(folder.contents(), before) << word;
            }
        }
    }
    // A request given twice, one with another word beside it, a shortened one and two letters run
    // together: none counts as a request standing alone. Each is ignored and the unpacking goes
    // ahead, which shows as record 1 replacing the edited bitmap.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help", "--help"}, {"-V", "x"}, {"--he"}, {"-hV"}}) {
        const Folder folder;
        folder.write("QJbmp.dat", threeRecords);
        folder.write("qjimg/qjbmp1.bmp", edited);
        const Result result = folder.run(unpackTool, args);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first)) << args[0];
    }
}

TEST(HelpAndVersion, ThatCannotBeShownAreStatusThree) {
    for (const std::string word : {"--help", "--version"}) {
        // The folder has no data file, and a run that went on to look for it would end with status
        // 1 even if its message could not be shown. Status 3 therefore shows that the word itself
        // was answered.
        const Folder folder;
        RunOptions options;
        options.out = RunOptions::devFull;
        const Result result = folder.run(unpackTool, {word}, options);
        EXPECT_EQ(result.status, 3) << word;
        EXPECT_EQ(result.err, lines("qjbmp-unpack: standard output: No space left on device\n")) << word;
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg"))) << word;
        if (!onWindows) {
            // Into a file past a file-size limit (ulimit -f 0): a failed write too, not SIGXFSZ.
            // Standard error is such a file as well, so the reason is lost with it.
            const Result limited = folder.run(unpackTool, {word}, {{}, RunOptions::captured, {}, [] {
                                                                       // Set in the child before the tool starts, so the
                                                                       // limit binds that process and not the test. With a
                                                                       // limit of 0, any write that would lengthen a
                                                                       // regular file raises SIGXFSZ, which by default ends
                                                                       // the process; the write returns an error instead
                                                                       // only if the signal is ignored or handled. A killed
                                                                       // tool would show a status of 128 plus the signal
                                                                       // number, not 3.
                                                                       const rlimit none = {0, 0};
                                                                       (void)setrlimit(RLIMIT_FSIZE, &none);
                                                                   }});
            EXPECT_EQ(limited.status, 3) << word << " past a file-size limit";
            EXPECT_TRUE(fs::is_empty(folder.path("qjimg"))) << word;
        }
    }
}

// A folder of that name is answered as soon as a missing file: the waits for a file that another
// program holds open (about 2 s in all on Windows) are not for a folder.
TEST(MissingDataFile, AFolderOfThatNameCannotBeOpenedAndIsAnsweredAtOnce) {
    // The quicker of two runs, so that a slow start of one (wine's, say) is not taken for a wait.
    const auto timed = [](const Folder &folder) {
        Result result{};
        // The largest duration there is, so the first run's time replaces it whatever it is.
        auto quickest = std::chrono::steady_clock::duration::max();
        for (int run = 0; run < 2; run++) {
            // The steady clock does not jump when the system time is set, which could otherwise
            // pass for a wait or hide one.
            const auto start = std::chrono::steady_clock::now();
            result = folder.run(unpackTool);
            quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
        }
        // The result is that of the last run, while the time may come from either.
        return std::make_pair(result, quickest);
    };
    const Folder missing;
    // The baseline: starting the tool and finding no file costs this much on the machine at hand.
    // Subtracting it below leaves the extra time that a folder costs.
    const auto [missingResult, missingTime] = timed(missing);
    EXPECT_EQ(missingResult.status, 1);
    const Folder folder;
    fs::create_directory(folder.path("QJbmp.dat"));
    const auto [result, time] = timed(folder);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, lines(noDataFileMessage));
    EXPECT_EQ(result.err, "");
    // Half a second lies well below the waits of about two seconds, yet leaves room for noise. The
    // difference may be negative, which passes, as durations are signed.
    EXPECT_LT(time - missingTime, std::chrono::milliseconds(500));
}

TEST(ReadError, IsReportedNotTakenForTheEnd) {
    if (onWindows) {
        GTEST_SKIP() << "uses /proc/self/mem, which only Linux has";
    }
    // Opening succeeds here and the first read fails, so the fault must be told apart from two
    // neighbours: a missing file, which is status 1, and an empty one, which is status 0 with
    // nothing written.
    const Folder folder;
    fs::create_symlink("/proc/self/mem", folder.path("QJbmp.dat"));  // reading at offset 0 fails with EIO
    const Result result = folder.run(unpackTool);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qjbmp-unpack: QJbmp.dat: Input/output error\n");
    EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
}

// A data file that is there but is not a regular file is refused at once, and not read: a FIFO
// would wait for a writer, and a device never end (or, as /dev/null, pass for an empty file).
// The sheet refuses it in the same words.
TEST(NotARegularFile, IsRefusedAtOnceAndNotRead) {
    if (onWindows) {
        GTEST_SKIP() << "wine shows Linux FIFOs, sockets and links as what they lead to";
    }
    for (const NotRegularFile &file : notRegularFiles) {
        const Folder folder;
        ASSERT_TRUE(makeNotRegular(folder.path("QJbmp.dat"), file.kind));
        for (const std::string &program : {unpackTool, sheetTool}) {
            const std::string name = fs::path(program).filename().string();
            const Result result = folder.run(program, {}, endingAfterTenSeconds());
            EXPECT_EQ(result.status, 2) << file.kind << ", " << name;
            EXPECT_EQ(result.out, "") << file.kind << ", " << name;
            EXPECT_EQ(result.err, name + ": QJbmp.dat: " + file.reason + "\n") << file.kind;
            EXPECT_TRUE(fs::is_empty(folder.path("qjimg"))) << file.kind << ", " << name;
            EXPECT_FALSE(fs::exists(folder.path("QJbmp.png"))) << file.kind << ", " << name;
        }
    }
}

TEST(Conversion, WritesEachRecordByteForByte) {
    // Four spellings of the same three records, so one expected result serves for all. What
    // follows the Ctrl-Z would be refused if it were read. The Ctrl-Z stands in a literal of its
    // own because a hex escape takes in every hex digit after it, and the 4 would become part of
    // it.
    const struct {
        const char *name;
        std::string data;
    } cases[] = {
        {"LF line ends", threeRecords},
        {"CR LF line ends", withCrLf(threeRecords)},
        {"Ctrl-Z ends the text", threeRecords + "\x1a" + "4 not a record\n\xff\n"},
        {"last line feed missing", threeRecords.substr(0, threeRecords.size() - 1)},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", c.data);
        const Result result = folder.run(unpackTool);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        // Comparing the whole folder, and not just the bitmaps, also shows that the data file is
        // unchanged and that no temporary file is left.
        const std::map<std::string, std::string> expected = {
            {"QJbmp.dat", c.data},
            {"qjimg", "<folder>"},
            {"qjimg/qjbmp1.bmp", asText(first)},
            {"qjimg/qjbmp2.bmp", asText(second)},
            {"qjimg/qjbmp3.bmp", asText(third)},
        };
        EXPECT_EQ(folder.contents(), expected) << c.name;
    }
}

TEST(Conversion, NamesFilesAfterTheNumberAsWritten) {
    const Folder folder;
    writeFile(folder.path("qjimg/qjbmp007.bmp"), std::string(1000, 'x'));  // replaced, not appended to
    // The number is used as text: 007 keeps its zeros, and an empty number gives qjbmp.bmp. Number
    // 5 comes twice, with the second bitmap last, so that the order of writing shows in the
    // result.
    folder.write("QJbmp.dat", record("007", first) + record("", second) + record("123", third) +
                                  record("5", first) + record("5", second));
    const Result result = folder.run(unpackTool);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    auto files = folder.contents();
    files.erase("QJbmp.dat");
    const std::map<std::string, std::string> expected = {
        {"qjimg", "<folder>"},
        {"qjimg/qjbmp007.bmp", asText(first)},
        {"qjimg/qjbmp.bmp", asText(second)},
        {"qjimg/qjbmp123.bmp", asText(third)},
        {"qjimg/qjbmp5.bmp", asText(second)},  // the later record of the same number wins
    };
    EXPECT_EQ(files, expected);
}

TEST(Conversion, EmptyTextWritesNothingAndSucceeds) {
    // An empty file is a valid one with no records, status 0, unlike a missing file, status 1. In
    // the second text the records start after the Ctrl-Z and so do not count. Its literal is split
    // so that the 1 is not taken into the hex escape.
    for (const std::string data : {"", "\x1a"
                                       "1 abc\n"}) {
        const Folder folder;
        folder.write("QJbmp.dat", data);
        const Result result = folder.run(unpackTool);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
    }
}

// fullDataFile is 33 records of exactly 16384 characters: numbers 10..26 and 100..115.
std::string fullDataFile() {
    std::string data;
    // The two ranges are chosen to hit the limit exactly. A record with a two-digit number has 2 +
    // 1 + 492 + 1 = 496 characters and one with three digits 497, so 17 * 496 + 16 * 497 = 8432 +
    // 7952 = 16384.
    for (int n = 10; n <= 26; n++) {
        data += record(std::to_string(n), countingBitmap(n));
    }
    for (int n = 100; n <= 115; n++) {
        data += record(std::to_string(n), countingBitmap(n));
    }
    return data;
}

TEST(Size, A16384CharacterFileLoadsWhole) {
    const std::string full = fullDataFile();
    // Stops the test if the arithmetic of the records ever changes, since the cases below mean
    // nothing unless the text is exactly at the limit.
    ASSERT_EQ(full.size(), 16384u);
    // The limit counts characters as read, not bytes on disk. With CR LF the file has 33 bytes
    // more, 16417, and still fits; in the last case the 100000 line feeds after the Ctrl-Z do not
    // count.
    for (const std::string &data : {full, withCrLf(full), full + "\x1a" + std::string(100000, '\n')}) {
        const Folder folder;
        folder.write("QJbmp.dat", data);
        const Result result = folder.run(unpackTool);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder.read("qjimg/qjbmp26.bmp"), asText(countingBitmap(26)));
        EXPECT_EQ(folder.read("qjimg/qjbmp115.bmp"), asText(countingBitmap(115)));
        // The data file and the qjimg folder, then one bitmap for each of the 33 records.
        EXPECT_EQ(folder.contents().size(), 2u + 33u);
    }
}

TEST(Size, ALongerFileIsRefusedWhole) {
    // Each CR LF pair reads as one character, so this text is 32768 bytes but exactly 16384
    // characters.
    std::string blankLines;
    for (int i = 0; i < 16384; i++) {
        blankLines += "\r\n";
    }
    // The leading 9 turns the first record's number from 10 into 910, which is still valid, so the
    // length of 16385 is the only fault. In the second case blank lines are a fault too, but the
    // length is reported, as it is checked first.
    const struct {
        std::string data;
        std::string err;
    } cases[] = {
        {"9" + fullDataFile(), "qjbmp-unpack: QJbmp.dat: longer than 16384 characters\n"},
        {blankLines + "\r\n", "qjbmp-unpack: QJbmp.dat: longer than 16384 characters\n"},
        // 32768 bytes that read as 16384 characters fit, and are then checked.
        {blankLines, "qjbmp-unpack: QJbmp.dat:1:1: blank line\n"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        folder.write("QJbmp.dat", c.data);
        const Result result = folder.run(unpackTool);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(c.err));
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
    }
}

TEST(Refusal, NamesLineAndColumnAndTouchesNothing) {
    std::string upper = record("2", first);
    upper[100] = 'A';
    struct Case {
        std::string data;
        std::string err;
    };
    std::vector<Case> cases = {
        {record("1", first) + upper,
         "qjbmp-unpack: QJbmp.dat:2:101: 'A' is not a hexadecimal digit (0-9, a-f)\n"},
        {record("../1", first), "qjbmp-unpack: QJbmp.dat:1:1: '.' is not a decimal digit (0-9)\n"},
        {record("1", first) + "2 00",
         "qjbmp-unpack: QJbmp.dat:2:5: file ends after 2 of 492 bitmap digits\n"},
        {withCrLf(record("1", first)) + "\r\r\n",
         "qjbmp-unpack: QJbmp.dat:2:1: byte 0x0d is not a decimal digit (0-9)\n"},
        // The byte order mark an editor on Windows may put before the first record.
        {"\xef\xbb\xbf" + withCrLf(record("1", first)),
         "qjbmp-unpack: QJbmp.dat:1:1: byte 0xef is not a decimal digit (0-9)\n"},
    };
    // One character past the last record's digits, with its line feed or without one.
    const std::string last = record("2", second).substr(0, record("2", second).size() - 1);
    for (const auto &[past, why] :
         {std::pair<std::string, std::string>{"0", "bitmap is longer than 492 digits"},
          {" ", "' ' where the line should end"}}) {
        for (const char *ending : {"\n", "\r\n", ""}) {
            cases.push_back(
                {record("1", first) + last + past + ending, "qjbmp-unpack: QJbmp.dat:2:495: " + why + "\n"});
        }
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data.substr(c.data.size() - 3)));
        const Folder folder;
        writeFile(folder.path("qjimg/qjbmp1.bmp"), "old");
        folder.write("QJbmp.dat", c.data);
        const auto before = folder.contents();
        const Result result = folder.run(unpackTool);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(c.err));
        EXPECT_EQ(folder.contents(), before);
    }
}

TEST(OutputFault, MissingQjimgFolderIsNamed) {
    // The argument leaves qjimg out. The tool is expected to report the missing folder and not to
    // create it, which the last check confirms.
    const Folder folder(false);
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run(unpackTool);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, lines("qjbmp-unpack: " + shownPath("1") +
                                ": No such file or directory (the folder qjimg must exist here)\n"));
    EXPECT_FALSE(fs::exists(folder.path("qjimg")));
}

TEST(OutputFault, StopsAtABitmapNameTakenByAFolder) {
    const Folder folder;
    fs::create_directory(folder.path("qjimg/qjbmp2.bmp"));
    // Something inside the folder shows afterwards that the folder was neither emptied nor removed
    // to make way for the bitmap.
    writeFile(folder.path("qjimg/qjbmp2.bmp/keep"), "kept");
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run(unpackTool);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    // Windows refuses to replace a folder as it refuses a busy file: the replacement is tried
    // again for about two seconds, then given up, said as Linux says it.
    EXPECT_EQ(result.err, lines("qjbmp-unpack: " + shownPath("2") + ": Is a directory\n"));
    // Records are written in order and the first failure ends the run: what was written before it
    // stays, and nothing after it is tried.
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first));
    EXPECT_EQ(folder.read("qjimg/qjbmp2.bmp/keep"), "kept");
    EXPECT_FALSE(fs::exists(folder.path("qjimg/qjbmp3.bmp")));
    EXPECT_TRUE(noTemporaryFile(folder));
}

// holdTool is a Windows program that holds a file open, sharing it with no one
// (tests/holdfile.c); set for the Windows legs alone, as a Linux file has no such lock.
const std::string holdTool = environment("QJBMP_HOLD", "");

// holdOpen holds the file (a path in the folder) for milliseconds; it returns once it is held.
Folder::Running holdOpen(const Folder &folder, const std::string &file, int milliseconds) {
    // The holder gets the path as seen from the folder, while the loop below looks for the same
    // file through outside(). Outside the folder, the marker cannot show up in a comparison of the
    // contents. The milliseconds in its name keep the markers of different holds apart.
    const std::string marker = "held-" + std::to_string(milliseconds);
    Folder::Running holder =
        folder.start(holdTool, {file, "../" + marker, std::to_string(milliseconds)}, {}, "-holder");
    // Looks every 10 ms, for at most 20 seconds of sleep. Without this wait the tool could run
    // before the file is held, and the test would pass or fail by chance.
    for (int waited = 0; waited < 20000 && !fs::exists(folder.outside(marker)); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one. The caller goes on and still has to finish the holder.
    EXPECT_TRUE(fs::exists(folder.outside(marker))) << "the holder did not open " << file;
    return holder;
}

// While another program has a file open, Windows refuses to open or replace it: each step is
// tried again for about two seconds, then given up, the old file kept, and said as "in use by
// another program", whether Windows says a sharing violation (opening it) or "access denied"
// (replacing it). A data file held open gets the unpacker's one message on standard output and
// status 1, as any data file it cannot open, and the reason on standard error.
TEST(Busy, AFileHeldOpenIsWaitedForThenGivenUp) {
    if (holdTool.empty()) {
        GTEST_SKIP() << "Windows alone refuses a file that another program holds open";
    }
    for (const int held : {1000, 4000}) {
        const bool waitedFor = held == 1000;  // well inside the two seconds of tries
        const std::string name = std::to_string(held) + " ms";
        {  // the packer reading a bitmap that is held
            const Folder folder;
            folder.write("qjimg/qjbmp1.bmp", asText(first));
            const Folder::Running holder = holdOpen(folder, "qjimg/qjbmp1.bmp", held);
            const Result result = folder.run(packTool, {"-o", "-"});
            EXPECT_EQ(Folder::finish(holder).status, 0) << name;
            EXPECT_EQ(result.status, waitedFor ? 0 : 1) << name << ": " << result.err;
            EXPECT_EQ(result.out, waitedFor ? record("1", first) : "") << name;
            EXPECT_EQ(result.err,
                      waitedFor ? ""
                                : lines("qjbmp-pack: " + shownPath("1") + ": In use by another program\n"))
                << name;
        }
        {  // the unpacker replacing a bitmap that is held
            const Folder folder;
            folder.write("qjimg/qjbmp1.bmp", "old");
            folder.write("QJbmp.dat", threeRecords);
            const Folder::Running holder = holdOpen(folder, "qjimg/qjbmp1.bmp", held);
            const Result result = folder.run(unpackTool);
            EXPECT_EQ(Folder::finish(holder).status, 0) << name;
            EXPECT_EQ(result.status, waitedFor ? 0 : 3) << name << ": " << result.err;
            EXPECT_EQ(result.err,
                      waitedFor ? ""
                                : lines("qjbmp-unpack: " + shownPath("1") + ": In use by another program\n"))
                << name;
            EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), waitedFor ? asText(first) : "old") << name;
            EXPECT_EQ(fs::exists(folder.path("qjimg/qjbmp3.bmp")), waitedFor) << name;
            EXPECT_TRUE(noTemporaryFile(folder)) << name;
        }
        {  // the unpacker reading a data file that is held
            const Folder folder;
            folder.write("QJbmp.dat", threeRecords);
            const Folder::Running holder = holdOpen(folder, "QJbmp.dat", held);
            const Result result = folder.run(unpackTool);
            EXPECT_EQ(Folder::finish(holder).status, 0) << name;
            EXPECT_EQ(result.status, waitedFor ? 0 : 1) << name << ": " << result.err;
            EXPECT_EQ(result.out, waitedFor ? "" : lines(noDataFileMessage)) << name;
            EXPECT_EQ(result.err,
                      waitedFor ? "" : lines("qjbmp-unpack: QJbmp.dat: In use by another program\n"))
                << name;
            EXPECT_EQ(fs::exists(folder.path("qjimg/qjbmp3.bmp")), waitedFor) << name;
        }
    }
}

TEST(OutputFault, ALeftoverTemporaryFileIsNeverWrittenThroughOrRemoved) {
    // Leftovers of other runs, and (on Linux, where the test knows the process id the
    // program will have) the names an earlier version gave this run's first files, without a
    // random part: a link to a file outside, and a folder.
    const Folder folder;
    writeFile(folder.outside("victim"), "victim");
    folder.write("qjimg/.qjbmp-1-1.tmp", "half a bitmap");
    folder.write("qjimg/.qjbmp-99999-2.tmp", "half a bitmap");
    folder.write("QJbmp.dat", threeRecords);
    // Taken before the run and edited below into what must be there after it. The two obstacles
    // set by the child are not in it yet and are added by hand.
    auto expected = folder.contents();
    const std::string qjimg = folder.path("qjimg").string();
    const std::string victim = folder.outside("victim").string();
    const std::string pidFile = folder.outside("pid").string();
    RunOptions taken;
    if (!onWindows) {
        taken.inChild = [&] {
            // Starting the tool in this process keeps the process id, so the names made here carry
            // the same number that the tool itself will see.
            const std::string own = qjimg + "/.qjbmp-" + std::to_string(getpid());
            // The child has its own copy of memory, so the number reaches the test through a file.
            // That file lies outside the folder and does not disturb the comparison.
            writeFile(pidFile, std::to_string(getpid()));
            if (symlink(victim.c_str(), (own + "-1.tmp").c_str()) != 0 ||
                mkdir((own + "-2.tmp").c_str(), 0755) != 0) {
                // Leaves at once, without running exit handlers or flushing buffers copied from
                // the test process. The status 126 then fails the check for 0 below.
                _exit(126);
            }
        };
    }
    const Result result = folder.run(unpackTool, {}, taken);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(folder.outside("victim")), "victim");
    if (!onWindows) {
        const std::string own = "qjimg/.qjbmp-" + readFile(pidFile);
        expected[own + "-1.tmp"] = "<link>";
        expected[own + "-2.tmp"] = "<folder>";
    }
    expected["qjimg/qjbmp1.bmp"] = asText(first);
    expected["qjimg/qjbmp2.bmp"] = asText(second);
    expected["qjimg/qjbmp3.bmp"] = asText(third);
    EXPECT_EQ(folder.contents(), expected) << "every leftover as it was, and no temporary file of this run";
}

TEST(OutputFault, ASymbolicLinkAtABitmapNameIsReplacedNotFollowed) {
    if (onWindows) {
        GTEST_SKIP() << "wine shows a Linux link as a plain file";
    }
    const Folder folder;
    writeFile(folder.outside("icon.bmp"), "the icon");
    // Opening this name for writing would follow the link and overwrite the file outside. The
    // checks below ask for both halves: the target keeps its text, and the name now holds a plain
    // file.
    fs::create_symlink(folder.outside("icon.bmp"), folder.path("qjimg/qjbmp1.bmp"));
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run(unpackTool);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(folder.outside("icon.bmp")), "the icon");
    EXPECT_FALSE(fs::is_symlink(folder.path("qjimg/qjbmp1.bmp")));
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first));
}

TEST(OutputFault, AFailureAtAnyStepKeepsTheOldBitmap) {
    NEEDS_STRACE();
    for (const auto &c : writeFaults) {
        for (const bool existed : {true, false}) {
            const std::string name =
                std::string(c.syscall) + " " + c.error + (existed ? ", old bitmaps" : "");
            const Folder folder;
            if (existed) {
                folder.write("qjimg/qjbmp1.bmp", "old one");
                folder.write("qjimg/qjbmp2.bmp", "old two");
                folder.write("qjimg/qjbmp3.bmp", "old three");
            }
            folder.write("QJbmp.dat", threeRecords);
            // A first, undisturbed run is traced to learn which call of this kind, counted from
            // the start, concerns the second bitmap. The run below then has just that call fail.
            // The count holds only if both runs meet the same files, which is why the folder is
            // put back in between.
            const int ordinal = ordinalOf(folder, unpackTool, {}, c.syscall,
                                          c.onTemporary ? temporaryFragment(2) : "qjbmp2.bmp");
            // Without a matching call there is nothing to make fail, and the second run would
            // simply succeed.
            ASSERT_GT(ordinal, 0) << name << ": no such call traced";
            if (existed) {  // the traced run wrote the bitmaps: put the old ones back
                folder.write("qjimg/qjbmp1.bmp", "old one");
                folder.write("qjimg/qjbmp2.bmp", "old two");
                folder.write("qjimg/qjbmp3.bmp", "old three");
            } else {
                fs::remove_all(folder.path("qjimg"));
                fs::create_directory(folder.path("qjimg"));
            }

            const Result result =
                folder.run(unpackTool, {}, failing(c.syscall, std::string("error=") + c.error, ordinal));
            EXPECT_EQ(result.status, 3) << name;
            // The path and line end are written out plainly, with no help from shownPath() or
            // lines(), as strace exists on Linux only.
            EXPECT_EQ(result.err, "qjbmp-unpack: ./qjimg/qjbmp2.bmp: " + std::string(c.reason) + "\n")
                << name;
            // Starts from what the run left, so this comparison settles that bitmap 1 was written
            // and, where none existed, that 2 and 3 are absent. The old text of bitmap 2 and the
            // absence of temporary files are settled by the checks after it.
            auto expected = folder.contents();
            expected["qjimg/qjbmp1.bmp"] = asText(first);
            if (!existed) {
                expected.erase("qjimg/qjbmp2.bmp");
                expected.erase("qjimg/qjbmp3.bmp");
            }
            EXPECT_EQ(folder.contents(), expected) << name;
            // Where no bitmap existed, the empty text stands for a file that is not there.
            EXPECT_EQ(folder.read("qjimg/qjbmp2.bmp"), existed ? "old two" : "") << name;
            EXPECT_EQ(fs::exists(folder.path("qjimg/qjbmp3.bmp")), existed) << name;
            EXPECT_TRUE(noTemporaryFile(folder)) << name;
        }
    }
}

TEST(OutputFault, AFailedWriteDoesNotReachALinkedFile) {
    NEEDS_STRACE();
    const Folder folder;
    writeFile(folder.outside("icon.bmp"), "the icon");
    fs::create_symlink(folder.outside("icon.bmp"), folder.path("qjimg/qjbmp1.bmp"));
    folder.write("QJbmp.dat", threeRecords);
    // The first write of the run belongs to the first bitmap, whose name is the link. As the name
    // is replaced only once the new file is complete, a failed write leaves both the link and its
    // target as they were.
    const Result result = folder.run(unpackTool, {}, failing("write", "error=ENOSPC", 1));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "qjbmp-unpack: ./qjimg/qjbmp1.bmp: No space left on device\n");
    EXPECT_EQ(readFile(folder.outside("icon.bmp")), "the icon");
    EXPECT_TRUE(fs::is_symlink(folder.path("qjimg/qjbmp1.bmp")));
    EXPECT_TRUE(noTemporaryFile(folder));
}

TEST(OutputFault, AKilledRunLeavesTheOldBitmapAndNothingThatStopsTheNextRun) {
    NEEDS_STRACE();
    const Folder folder;
    folder.write("qjimg/qjbmp2.bmp", "old two");
    folder.write("QJbmp.dat", threeRecords);
    // Each bitmap takes one write, so the second write is that of bitmap 2: bitmap 1 is complete
    // by then and bitmap 2 has not yet been replaced. A killed process cannot clean up, so its
    // temporary file stays.
    const Result killed = folder.run(unpackTool, {}, failing("write", "signal=KILL", 2));
    // A run ended by a signal is reported as the shell does it, 128 plus the signal number, and
    // KILL is 9.
    EXPECT_EQ(killed.status, 128 + 9);
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first));
    EXPECT_EQ(folder.read("qjimg/qjbmp2.bmp"), "old two");
    const auto leftovers = temporaryFiles(folder);
    // Also guards the calls of front() below, which need at least one element.
    ASSERT_EQ(leftovers.size(), 1u) << "the killed run had created its temporary file";
    const std::string leftover = folder.read(leftovers.front());

    const Result again = folder.run(unpackTool);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(folder.read("qjimg/qjbmp2.bmp"), asText(second));
    EXPECT_EQ(temporaryFiles(folder), leftovers) << "a leftover that may be a live run's is not removed";
    EXPECT_EQ(folder.read(leftovers.front()), leftover);
    const Result packed = folder.run(packTool, {"-o", "-"});
    EXPECT_EQ(packed.status, 0) << "the leftover passes for no bitmap";
    EXPECT_EQ(packed.err, lines("qjbmp-pack: " + shownInQjimg("qjbmp3.bmp") +
                                ": packed as it stands: not a 16x16 16-colour bitmap\n"))
        << "the third record's bytes are no picture";
    // The whole way round: unpacked and packed again, the text is the same byte for byte, the
    // third record included, although it is no picture.
    EXPECT_EQ(packed.out, threeRecords);
}

TEST(MissingDataFile, AMessageThatCannotBeShownIsToldOnStandardError) {
    // The status stays 1, as for a missing file whose message was shown; a help text that cannot
    // be shown ends with 3 instead. Standard error is the one place left to say what went wrong.
    const struct {
        const char *name;
        RunOptions options;
        std::string err;
    } cases[] = {
        {"full", {{}, RunOptions::devFull}, "qjbmp-unpack: standard output: No space left on device\n"},
        {"closed", {{}, RunOptions::closed}, "qjbmp-unpack: standard output: Bad file descriptor\n"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        const Result result = folder.run(unpackTool, {}, c.options);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, lines(c.err)) << c.name;
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg"))) << c.name;
    }
}

TEST(Example, UnpacksIntoReal16ColourBitmaps) {
    const Folder folder;
    folder.write("QJbmp.dat", readFile(QJBMP_EXAMPLE_DATA));
    const Result result = folder.run(unpackTool);
    ASSERT_EQ(result.status, 0);
    const auto files = folder.contents();
    // The data file and the qjimg folder, then the five bitmaps.
    EXPECT_EQ(files.size(), 2u + 5u);
    for (int n = 1; n <= 5; n++) {
        const std::string bmp = folder.read("qjimg/qjbmp" + std::to_string(n) + ".bmp");
        // Ends the test on a wrong size, as the checks below read at fixed offsets. The size is
        // that of a 16x16 picture with 16 colours: 14 + 40 bytes of headers, 16 * 4 of palette and
        // 16 * 8 of pixels make 246.
        ASSERT_EQ(bmp.size(), 246u);
        // The length 6 is given because the text holds zero bytes, at the first of which a plain
        // literal would end. The size is stored low byte first, and 0xf6 is 246.
        EXPECT_EQ(bmp.substr(0, 6), std::string("BM\xf6\0\0\0", 6));  // signature and file size 246
        // The field is two bytes, low byte first, at offset 14 of the info header, which itself
        // follows the 14-byte file header: 14 + 14 = 28.
        EXPECT_EQ(bmp[28], 4) << "bits per pixel";
    }
}

}  // namespace
