// What the packer and the sheet share as commands (src/tool), end to end: -o and -f,
// the help and the version, usage errors, an output that is not a regular file, and standard
// output that cannot be written. One table of cases, run for each program in turn.
#include <gtest/gtest.h>

#include <functional>

#include "e2e.h"
#include "records.h"

namespace {

// One program under test, with everything in which its expected results differ from the other's. A
// test loops over these, so a case written once is checked for each program; the program's name
// goes into the failure messages to tell the runs apart.
struct Program {
    std::string name;
    const std::string &tool;
    std::string output;                           // what it writes without -o
    std::function<void(const Folder &)> prepare;  // gives it what it reads
    std::string usage;                            // the help's first line
    std::vector<std::string> helpLines;           // lines its help holds, as this platform shows paths
    std::string notRegular;                       // why an output that is no regular file is refused
};

// The order matters: ACountWithLeadingZerosIsItsValue takes the sheet as programs[1]. QJbmp.dat is
// the packer's output but the sheet's input, so prepare must never create the program's own
// output, or the plain run in outputOf would be refused.
const Program programs[] = {
    {"qjbmp-pack",
     packTool,
     "QJbmp.dat",
     [](const Folder &folder) { folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1))); },
     "Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...",
     {"  -o, --output=FILE  write FILE instead of QJbmp.dat; - for standard output",
      "      --crlf         end each record with CR LF instead of LF",
      std::string("With no BITMAP, packs every ") + (onWindows ? ".\\qjimg\\qjbmp" : "./qjimg/qjbmp") +
          "<number>.bmp, ordered by number.",
      "number; NUMBER=BITMAP gives NUMBER (0 to 7 digits, possibly none) to a"},
     "not a regular file; only a data file is ever replaced (-o - writes to standard output)"},
    {"qjbmp-sheet",
     sheetTool,
     "QJbmp.png",
     [](const Folder &folder) { folder.write("QJbmp.dat", readFile(QJBMP_EXAMPLE_DATA)); },
     "Usage: qjbmp-sheet [OPTION]... [DATAFILE]",
     {"  -o, --output=FILE  write FILE instead of QJbmp.png; - for standard output",
      "      --scale=N      enlarge each picture N times (1 to 16; default 4)",
      "      --columns=N    put N pictures in a row (1 to 33; default 8)"},
     "not a regular file; only a sheet is ever replaced (-o - writes to standard output)"},
};

// outputOf gives what the program writes in a prepared folder, by its plain run.
std::string outputOf(const Program &program) {
    const Folder folder;
    program.prepare(folder);
    const Result result = folder.run(program.tool);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_EQ(result.status, 0) << program.name << ": " << result.err;
    return folder.read(program.output);
}

TEST(Command, OutputOptions) {
    for (const Program &program : programs) {
        // The plain run's bytes are the measure for every option below, so these cases check where
        // the output goes and not whether its content is right.
        const std::string bytes = outputOf(program);
        // Empty bytes would let the -o - cases pass for a program that writes nothing at all.
        ASSERT_FALSE(bytes.empty()) << program.name;
        const struct {
            const char *name;
            std::vector<std::string> args;
            std::string out;
            std::map<std::string, std::string> files;  // beside what the program reads
        } cases[] = {
            {"-f replaces", {"-f"}, "", {{program.output, bytes}}},
            {"--force replaces", {"--force"}, "", {{program.output, bytes}}},
            {"-o FILE", {"-o", "new.out"}, "", {{program.output, "old"}, {"new.out", bytes}}},
            {"--output=FILE", {"--output=new.out"}, "", {{program.output, "old"}, {"new.out", bytes}}},
            {"-o - writes the bytes as they are", {"-o", "-"}, bytes, {{program.output, "old"}}},
            {"-o - replaces nothing", {"-f", "-o", "-"}, bytes, {{program.output, "old"}}},
        };
        for (const auto &c : cases) {
            const std::string name = program.name + " " + c.name;
            const Folder folder;
            program.prepare(folder);
            // Taken before the old output is written, because the expected files are inserted into
            // this copy later and insert leaves a key that is already there unchanged. With "old"
            // already in it, the -f cases would expect the old content instead of the new.
            const auto prepared = folder.contents();
            folder.write(program.output, "old");
            const Result result = folder.run(program.tool, c.args);
            EXPECT_EQ(result.status, 0) << name;
            EXPECT_EQ(result.out, c.out) << name;
            EXPECT_EQ(result.err, "") << name;
            auto expected = prepared;
            expected.insert(c.files.begin(), c.files.end());
            // Compares the whole folder, so a leftover temporary file or an output written under a
            // second name fails the case as well.
            EXPECT_EQ(folder.contents(), expected) << name;
        }
    }
}

TEST(Command, HelpAndVersion) {
    for (const Program &program : programs) {
        // The folder is not prepared: help and version must work without anything to read.
        const Folder folder;
        const Result help = folder.run(program.tool, {"--help"});
        EXPECT_EQ(help.status, 0) << program.name;
        // rfind with position 0 can only match at the very start, so this asks whether the help
        // begins with the usage line.
        EXPECT_EQ(help.out.rfind(lines(program.usage + "\n"), 0), 0u) << help.out;
        for (const std::string &line : program.helpLines) {
            // The line feed is part of what is searched for, so a help line that runs on past the
            // expected words is not found.
            EXPECT_NE(help.out.find(lines(line + "\n")), std::string::npos) << program.name << ": " << line;
        }
        // On Windows /? beside --help, which it asks for too.
        for (const std::string &line :
             {std::string("  -f, --force        replace the output file if it exists"),
              std::string("  -h, --help         show this help and exit\n") +
                  (onWindows ? "  /?                 show this help and exit\n" : "") +
                  "  -V, --version      show the version and exit"}) {
            // The second string spans several lines, so finding it also proves their order with
            // nothing between them: -V comes directly after -h on Linux, and after /? on Windows.
            EXPECT_NE(help.out.find(lines(line + "\n")), std::string::npos) << program.name << ": " << line;
        }
        EXPECT_EQ(help.err, "") << program.name;
        EXPECT_EQ(folder.run(program.tool, {"-h"}).out, help.out) << program.name;
        if (onWindows) {  // /? as Windows' own programs take it, wherever it stands
            // The second list puts /? between an option and a bitmap that does not exist, and
            // still expects status 0 and the plain help: the other arguments are not acted on. The
            // list's size, 1 or 3, tells the two apart in a failure message.
            for (const std::vector<std::string> &args :
                 {std::vector<std::string>{"/?"}, {"-f", "/?", "x.bmp"}}) {
                const Result asked = folder.run(program.tool, args);
                EXPECT_EQ(asked.status, 0) << program.name << " " << args.size();
                EXPECT_EQ(asked.out, help.out) << program.name << " " << args.size();
                EXPECT_EQ(asked.err, "") << program.name << " " << args.size();
            }
        }

        const Result version = folder.run(program.tool, {"--version"});
        EXPECT_EQ(version.status, 0) << program.name;
        EXPECT_EQ(version.out, lines(versionText(program.name)));
        EXPECT_EQ(version.err, "") << program.name;
        EXPECT_EQ(folder.run(program.tool, {"-V"}).out, version.out) << program.name;
        EXPECT_TRUE(fs::is_empty(folder.path("qjimg"))) << program.name << ": nothing written";
        // The one entry is the qjimg folder, just seen to be empty.
        EXPECT_EQ(folder.contents().size(), 1u) << program.name << ": nothing written";
    }
}

TEST(Command, HelpAndVersionThatCannotBeShownAreStatusThree) {
    // The two ways of failing differ in kind: a full device takes the open but fails the write
    // with ENOSPC, while a closed descriptor fails with EBADF. The reason shown must be the
    // system's own for each.
    const struct {
        decltype(RunOptions::out) out;
        const char *reason;
    } outputs[] = {{RunOptions::devFull, "No space left on device"},
                   {RunOptions::closed, "Bad file descriptor"}};
    for (const Program &program : programs) {
        for (const auto &output : outputs) {
            for (const std::string option : {"--help", "--version"}) {
                const Folder folder;
                RunOptions options;
                options.out = output.out;
                const Result result = folder.run(program.tool, {option}, options);
                EXPECT_EQ(result.status, 3) << program.name << " " << option << ", " << output.reason;
                EXPECT_EQ(result.err,
                          lines(program.name + ": standard output: " + std::string(output.reason) + "\n"))
                    << program.name << " " << option;
            }
        }
    }
}

TEST(Command, AFailedWriteToStandardOutputIsStatusThree) {
    for (const Program &program : programs) {
        const Folder folder;
        program.prepare(folder);
        const auto before = folder.contents();
        // The braces leave the first run option at its default and set only where standard output
        // goes.
        const Result result = folder.run(program.tool, {"-o", "-"}, {{}, RunOptions::devFull});
        EXPECT_EQ(result.status, 3) << program.name;
        EXPECT_EQ(result.err, lines(program.name + ": standard output: No space left on device\n"));
        // The data goes to standard output alone, so even a failed write leaves no file behind.
        EXPECT_EQ(folder.contents(), before) << program.name;
    }
}

// A count is its decimal value, leading zeros and all, up to its limit (the sheet's counts).
TEST(Command, ACountWithLeadingZerosIsItsValue) {
    const Program &sheet = programs[1];
    // The values are chosen to catch a reading as octal, where 08 is no number and 033 is 27. They
    // also catch a limit on the count of characters: 033 and 0002 are longer than any plain value
    // allowed, yet within the range. 33 is itself the largest number of columns.
    for (const auto &[zeros, plain] : {std::pair<const char *, const char *>{"--columns=08", "--columns=8"},
                                       {"--columns=033", "--columns=33"},
                                       {"--scale=0002", "--scale=2"}}) {
        const Folder folder;
        sheet.prepare(folder);
        // Both runs read the same data in one folder and write to names of their own, so neither
        // meets the other's output and the two files can be compared byte by byte.
        const Result withZeros = folder.run(sheet.tool, {zeros, "-o", "zeros.png"});
        const Result without = folder.run(sheet.tool, {plain, "-o", "plain.png"});
        EXPECT_EQ(withZeros.status, 0) << zeros << ": " << withZeros.err;
        EXPECT_EQ(without.status, 0) << plain << ": " << without.err;
        EXPECT_EQ(folder.read("zeros.png"), folder.read("plain.png")) << zeros;
    }
}

// Each refusal writes nothing and leaves every file as it was.
TEST(Command, RefusesBadUsageAndAnOutputItMayNotReplace) {
    for (const Program &program : programs) {
        // Only mistakes in the arguments end with this hint; the last two cases, where the
        // arguments are well formed but the output may not be replaced, do not.
        const std::string tryHelp = "Try '" + program.name + " --help' for more information.\n";
        // The message names the option at fault and nothing else: -xf is reported as -x, and the
        // abbreviation --fo=1 under its full name --force. An empty file name counts as a missing
        // one, in the next argument as well as after the equals sign.
        const struct {
            const char *name;
            std::vector<std::string> args;
            std::string err;  // after the program's name and ": "
        } cases[] = {
            {"unknown long option", {"--bogus"}, "unknown option '--bogus'\n" + tryHelp},
            {"unknown short option", {"-x"}, "unknown option '-x'\n" + tryHelp},
            {"unknown short option after a long one", {"--force", "-xf"}, "unknown option '-x'\n" + tryHelp},
            {"-o without its file", {"-o"}, "option '-o' needs a file name\n" + tryHelp},
            {"-o last in a cluster", {"-fo"}, "option '-o' needs a file name\n" + tryHelp},
            {"--output without its file", {"--output"}, "option '--output' needs a file name\n" + tryHelp},
            {"-o ''", {"-o", ""}, "option '-o' needs a file name\n" + tryHelp},
            {"-fo ''", {"-fo", ""}, "option '-o' needs a file name\n" + tryHelp},
            {"--output=", {"--output="}, "option '--output' needs a file name\n" + tryHelp},
            {"--output ''", {"--output", ""}, "option '--output' needs a file name\n" + tryHelp},
            {"--force=1", {"--force=1"}, "option '--force' doesn't allow an argument\n" + tryHelp},
            {"--help=x", {"--help=x"}, "option '--help' doesn't allow an argument\n" + tryHelp},
            {"an abbreviation with an argument",
             {"--fo=1"},
             "option '--force' doesn't allow an argument\n" + tryHelp},
            {"the output exists", {}, program.output + ": already exists (-f replaces it)\n"},
            {"a folder, even with -f", {"-f", "-o", "folder"}, "folder: " + program.notRegular + "\n"},
        };
        for (const auto &c : cases) {
            const std::string name = program.name + " " + c.name;
            const Folder folder;
            program.prepare(folder);
            // Present in every case. It is what the case without arguments is refused for, and in
            // --force -xf and -fo it shows that a force option read before the mistake has not yet
            // replaced anything.
            folder.write(program.output, "old");
            fs::create_directory(folder.path("folder"));
            // Taken once the old output and the folder are in place, so that the comparison at the
            // end covers both.
            const auto before = folder.contents();
            const Result result = folder.run(program.tool, c.args);
            EXPECT_EQ(result.status, 2) << name;
            EXPECT_EQ(result.out, "") << name;
            EXPECT_EQ(result.err, lines(program.name + ": " + c.err)) << name;
            EXPECT_EQ(folder.contents(), before) << name;
        }
    }
}

}  // namespace
