// Runs the built tool in fresh temporary folders and compares its exit status, both
// output streams and the files it leaves behind.
//
// QJBMP_TOOL names the program to run (the Linux build by default); QJBMP_WRAPPER, when
// set, runs it through another program (wine64 for the Windows exe); QJBMP_PLATFORM=windows
// expects what Windows itself changes: CR LF line ends on both streams and backslashes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so QJBMP_WRAPPER= runs the tool directly. The
// result is a copy, so a later change of the environment does not reach it.
std::string environment(const char *name, const char *fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// These are read once, before the tests start. Folder::run() hands the first word to execv, which
// does not search PATH, after changing into the working folder, so a relative path would be looked
// up from there: give absolute paths.
const std::string tool = environment("QJBMP_TOOL", QJBMP_TOOL_PATH);
const std::string wrapper = environment("QJBMP_WRAPPER", "");
const bool onWindows = environment("QJBMP_PLATFORM", "") == "windows";

// Puts a CR before each LF without looking at what precedes it, so text that already holds CR LF
// comes out as CR CR LF. It serves both for expected output and for building CR LF data files.
std::string withCrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// Standard output and standard error are text streams on Windows: LF leaves as CR LF.
std::string lines(const std::string &text) { return onWindows ? withCrLf(text) : text; }

// The path of a bitmap file as the tool names it in a diagnostic.
std::string shownPath(const std::string &number) {
    // The number is text and goes in unchanged, so leading zeros stay: "007" gives
    // ./qjimg/qjbmp007.bmp.
    return (onWindows ? ".\\qjimg\\qjbmp" : "./qjimg/qjbmp") + number + ".bmp";
}

// Written as byte escapes so that the encoding of this source file cannot alter what is compared:
// 40 bytes and a line feed.
const std::string noDataFileMessage =
    "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x5e\x83\x74"
    "\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";

// Binary mode keeps CR, LF and 0x1a as they are. A file that cannot be opened reads as an empty
// string, so a missing bitmap shows up as a mismatch with its expected bytes.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are on disk before the tool is started.
void writeFile(const fs::path &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

struct Result {
    // The exit status, or 128 plus the signal number when a signal ended the program: an abort
    // (signal 6) gives 134 and so cannot pass for one of the tool's own statuses 0 to 3.
    int status;
    std::string out;
    std::string err;
};

// A fresh working folder (with an empty qjimg/ unless asked not to), removed afterwards.
// The tool's output is captured in files beside it, not in pipes (see the README on wine).
class Folder {
public:
    explicit Folder(bool withQjimg = true) {
        std::string pattern = (fs::temp_directory_path() / "qjbmp-e2e-XXXXXX").string();
        // mkdtemp writes the unique name over the six X characters in place, which is why the
        // pattern is a modifiable string. The tool gets the subfolder "work", so the captured
        // stdout and stderr files next to it stay out of contents().
        base_ = mkdtemp(pattern.data());
        fs::create_directory(base_ / "work");
        if (withQjimg) {
            fs::create_directory(path("qjimg"));
        }
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the tests that
    // link to /proc/self/mem or /dev/full leave those alone.
    ~Folder() { fs::remove_all(base_); }
    // A copy would own the same folder, and the first of the two to go would delete it under the
    // other.
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    fs::path path(const std::string &name) const { return base_ / "work" / name; }
    void write(const std::string &name, const std::string &content) const { writeFile(path(name), content); }
    std::string read(const std::string &name) const { return readFile(path(name)); }

    // Every file below the working folder with its contents ("<folder>" for a folder).
    std::map<std::string, std::string> contents() const {
        // The map is ordered by name, so two snapshots compare equal whatever order the file
        // system lists its entries in.
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(base_ / "work")) {
            const std::string name = fs::relative(entry.path(), base_ / "work").generic_string();
            // The link check has to come first, since is_directory and readFile both follow links:
            // a link to /dev/full would yield zero bytes without end.
            found[name] = entry.is_symlink()     ? "<link>"
                          : entry.is_directory() ? "<folder>"
                                                 : readFile(entry.path());
        }
        return found;
    }

    // Starts the tool in a child process whose streams go to files, waits for it to end, then
    // reads those files back. Each call truncates the captures of the one before, while the
    // working folder keeps what earlier runs left in it.
    Result run(const std::vector<std::string> &args = {}) const {
        std::vector<std::string> command;
        // With a wrapper, the wrapper is the program started and the tool's path becomes its first
        // argument, ahead of the test's own arguments.
        if (!wrapper.empty()) {
            command.push_back(wrapper);
        }
        command.push_back(tool);
        command.insert(command.end(), args.begin(), args.end());
        // The pointers lead into the strings of command, which must therefore not change or go
        // away before execv. The closing null pointer is how execv finds the end of the list.
        std::vector<char *> argv;
        for (auto &word : command) {
            argv.push_back(const_cast<char *>(word.c_str()));
        }
        argv.push_back(nullptr);
        // The paths are built before the fork, which leaves the child with little more than system
        // calls to make.
        const std::string out = (base_ / "stdout").string();
        const std::string err = (base_ / "stderr").string();
        const std::string work = (base_ / "work").string();

        const pid_t child = fork();
        if (child == 0) {
            // An empty standard input keeps the tool from waiting on the terminal or eating input
            // meant for the test program.
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || chdir(work.c_str()) != 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
                dup2(e, 2) < 0) {
                // _exit skips the exit handlers and the flushing of stdio buffers copied from the
                // parent, which would print pending test output twice. 126 means the set-up failed
                // and 127 that the program could not be started; no test expects either.
                _exit(126);
            }
            // execv returns only when it fails, so reaching the next line is itself the error.
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        // The capture files are read after this wait, when the tool has finished writing to them.
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out),
                readFile(err)};
    }

private:
    fs::path base_;
};

// Three records whose bytes hold every byte value, with 0x00 0x0a 0x0d 0x1a 0xff close together.
const Bytes first = countingBytes(0);
const Bytes second = countingBytes(246);
// The seven bytes repeat through the bitmap; 246 is 35 times 7 plus 1, so it both starts and ends
// with 0x0d. Output written in text mode on Windows would gain a CR at each 0x0a and fail the
// comparison.
const Bytes third = [] {
    const unsigned char awkward[] = {0x0d, 0x0a, 0x1a, 0x00, 0xff, 0x0a, 0x0d};
    Bytes bytes(246);
    for (int i = 0; i < 246; i++) {
        bytes[i] = awkward[i % sizeof awkward];
    }
    return bytes;
}();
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
        const auto before = folder.contents();
        const Result result = folder.run(c.args);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, lines(noDataFileMessage)) << c.name;
        // A check on the expected text itself, independent of lines(): 40 bytes and LF make 41,
        // and CR LF makes 42.
        EXPECT_EQ(result.out.size(), onWindows ? 42u : 41u) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        // Comparing the whole folder also catches a qjimg created in the case that starts without
        // one.
        EXPECT_EQ(folder.contents(), before) << c.name;
    }
}

TEST(MissingDataFile, AFolderOfThatNameCannotBeOpened) {
    const Folder folder;
    // On Linux fopen can succeed on a folder, with the failure coming at the first read. The test
    // pins that this still counts as a missing data file, status 1, and not as a read error,
    // status 2.
    fs::create_directory(folder.path("QJbmp.dat"));
    const Result result = folder.run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, lines(noDataFileMessage));
    EXPECT_EQ(result.err, "");
}

TEST(ReadError, IsReportedNotTakenForTheEnd) {
    if (onWindows) {
        GTEST_SKIP() << "uses /proc/self/mem, which only Linux has";
    }
    const Folder folder;
    fs::create_symlink("/proc/self/mem", folder.path("QJbmp.dat"));  // reading at offset 0 fails with EIO
    const Result result = folder.run();
    // Were the failed read taken for the end of the file, the data would look empty and the tool
    // would succeed with status 0, as in EmptyTextWritesNothingAndSucceeds.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qjbmp-unpack: QJbmp.dat: Input/output error\n");
    EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
}

TEST(Conversion, WritesEachRecordByteForByte) {
    // Four spellings of the same three records, which must give identical bitmaps. The text after
    // Ctrl-Z is deliberately malformed, so reading past it would end in a refusal.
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
        const Result result = folder.run();
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        // The full listing shows that the data file is unchanged and that no extra file appears.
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
    // At 1000 bytes the old file is longer than a bitmap's 246, so a rewrite without truncation
    // would leave a visible tail.
    writeFile(folder.path("qjimg/qjbmp007.bmp"), std::string(1000, 'x'));  // replaced, not appended to
    folder.write("QJbmp.dat", record("007", first) + record("", second) + record("123", third) +
                                  record("5", first) + record("5", second));
    const Result result = folder.run();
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
    // The second literal is split because a hex escape takes in as many hex digits as follow:
    // "\x1a1" would be read as one escape.
    for (const std::string data : {"", "\x1a"
                                       "1 abc\n"}) {
        const Folder folder;
        folder.write("QJbmp.dat", data);
        const Result result = folder.run();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
    }
}

// 33 records of exactly 16384 characters: numbers 10..26 and 100..115.
std::string fullDataFile() {
    // A record is its number, a space, 492 digits and a line feed: 496 characters with a two-digit
    // number, 497 with three. 17 times 496 plus 16 times 497 is 16384.
    std::string data;
    for (int n = 10; n <= 26; n++) {
        data += record(std::to_string(n), countingBytes(n));
    }
    for (int n = 100; n <= 115; n++) {
        data += record(std::to_string(n), countingBytes(n));
    }
    return data;
}

TEST(Size, A16384CharacterFileLoadsWhole) {
    const std::string full = fullDataFile();
    ASSERT_EQ(full.size(), 16384u);
    // Each variant is longer in bytes but not in characters: a CR LF counts as one, and what
    // follows Ctrl-Z is not counted.
    for (const std::string &data : {full, withCrLf(full), full + "\x1a" + std::string(100000, '\n')}) {
        const Folder folder;
        folder.write("QJbmp.dat", data);
        const Result result = folder.run();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder.read("qjimg/qjbmp26.bmp"), asText(countingBytes(26)));
        // Record 115 is the last in the data, so its bitmap shows that the text was loaded to its
        // end.
        EXPECT_EQ(folder.read("qjimg/qjbmp115.bmp"), asText(countingBytes(115)));
        // The data file and the qjimg folder, then one bitmap for each record.
        EXPECT_EQ(folder.contents().size(), 2u + 33u);
    }
}

TEST(Size, ALongerFileIsRefusedWhole) {
    std::string blankLines;
    for (int i = 0; i < 16384; i++) {
        blankLines += "\r\n";
    }
    // The leading 9 merely turns record 10 into 910, leaving the data well formed, so its length
    // of 16385 characters is the one reason to refuse it. One CR LF more than 16384 blank lines
    // crosses the same limit.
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
        const Result result = folder.run();
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(c.err));
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg")));
    }
}

TEST(Refusal, NamesLineAndColumnAndTouchesNothing) {
    std::string upper = record("2", first);
    // Index 100 is column 101, as columns count from 1.
    upper[100] = 'A';
    // In three cases a good first record comes before the bad line. "2 00" has four characters, so
    // the end is reported at column 5. In "\r\r\n" the last two bytes form the line end, leaving
    // the first CR as a stray byte.
    const struct {
        std::string data;
        std::string err;
    } cases[] = {
        {record("1", first) + upper,
         "qjbmp-unpack: QJbmp.dat:2:101: 'A' is not a hexadecimal digit (0-9, a-f)\n"},
        {record("../1", first), "qjbmp-unpack: QJbmp.dat:1:1: '.' is not a decimal digit (0-9)\n"},
        {record("1", first) + "2 00",
         "qjbmp-unpack: QJbmp.dat:2:5: file ends after 2 of 492 bitmap digits\n"},
        {withCrLf(record("1", first)) + "\r\r\n",
         "qjbmp-unpack: QJbmp.dat:2:1: byte 0x0d is not a decimal digit (0-9)\n"},
    };
    for (const auto &c : cases) {
        const Folder folder;
        // An existing bitmap with other contents shows whether record 1 was written before the
        // later error was found; the whole text must be checked first.
        writeFile(folder.path("qjimg/qjbmp1.bmp"), "old");
        folder.write("QJbmp.dat", c.data);
        const auto before = folder.contents();
        const Result result = folder.run();
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(c.err));
        EXPECT_EQ(folder.contents(), before);
    }
}

TEST(OutputFault, MissingQjimgFolderIsNamed) {
    const Folder folder(false);
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run();
    // Status 3 stands for output that could not be written, while faults in the data file give 2.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, lines("qjbmp-unpack: " + shownPath("1") +
                                ": No such file or directory (the folder qjimg must exist here)\n"));
    EXPECT_FALSE(fs::exists(folder.path("qjimg")));
}

TEST(OutputFault, StopsAtABitmapThatCannotBeCreated) {
    const Folder folder;
    // A folder under the bitmap's name makes opening it for writing fail.
    fs::create_directory(folder.path("qjimg/qjbmp2.bmp"));
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run();
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    // rfind from position 0 tests for a prefix. The system's reason after it is left open, as its
    // wording depends on the platform.
    EXPECT_EQ(result.err.rfind("qjbmp-unpack: " + shownPath("2") + ": ", 0), 0u) << result.err;
    // Bitmaps are written in record order: the one before the fault stays and the one after it is
    // not attempted.
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first));
    EXPECT_FALSE(fs::exists(folder.path("qjimg/qjbmp3.bmp")));
}

TEST(OutputFault, AFailedWriteLeavesNoPartialFile) {
    if (onWindows) {
        GTEST_SKIP() << "uses a symbolic link to /dev/full, which only Linux has";
    }
    const Folder folder;
    // /dev/full can be opened, but writing to it fails for lack of space, so the fault comes after
    // the file has been opened.
    fs::create_symlink("/dev/full", folder.path("qjimg/qjbmp2.bmp"));
    folder.write("QJbmp.dat", threeRecords);
    const Result result = folder.run();
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "qjbmp-unpack: ./qjimg/qjbmp2.bmp: No space left on device\n");
    EXPECT_EQ(folder.read("qjimg/qjbmp1.bmp"), asText(first));
    // symlink_status looks at the link itself without following it, and the link is what the tool
    // must have removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path("qjimg/qjbmp2.bmp"))));
    EXPECT_FALSE(fs::exists(folder.path("qjimg/qjbmp3.bmp")));
}

TEST(Example, UnpacksIntoReal16ColourBitmaps) {
    const Folder folder;
    folder.write("QJbmp.dat", readFile(QJBMP_EXAMPLE_DATA));
    const Result result = folder.run();
    ASSERT_EQ(result.status, 0);
    const auto files = folder.contents();
    EXPECT_EQ(files.size(), 2u + 5u);
    for (int n = 1; n <= 5; n++) {
        const std::string bmp = folder.read("qjimg/qjbmp" + std::to_string(n) + ".bmp");
        // An assertion, because the checks below index into the header and need the full length.
        ASSERT_EQ(bmp.size(), 246u);
        // The length is given because the literal holds zero bytes, at which the string would
        // otherwise end. 0xf6 is 246, stored low byte first.
        EXPECT_EQ(bmp.substr(0, 6), std::string("BM\xf6\0\0\0", 6));  // signature and file size 246
        EXPECT_EQ(bmp[28], 4) << "bits per pixel";
    }
}

}  // namespace
