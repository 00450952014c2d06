// qjbmp-pack: the inverse of qjbmp-unpack. Packs 246-byte bitmaps into a data file that
// qjbmp-unpack turns back into the same bitmaps.
//
// One run: take the operands (or, with none, every bitmap in qjimg), read each bitmap,
// build the data file's text, check it as the unpacker would, and write it whole.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "bitmapname.h"
#include "datafile.h"
#include "diagnostic.h"
#include "inputs.h"
#include "version.h"
#include "wholefile.h"

const char programName[] = "qjbmp-pack";

namespace {

enum ExitStatus {
    exitDone = 0,
    exitUnreadable = 1,   // an input cannot be opened or read
    exitRefused = 2,      // bad usage or input; nothing written
    exitWriteFailed = 3,  // the output could not be written; an earlier file is as it was
};

// The help, in two parts around the bitmaps' folder and prefix, written as this platform
// writes paths.
constexpr char usageStr[] =
    "Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...\n"
    "Pack 246-byte bitmaps into a data file that qjbmp-unpack unpacks into the same files.\n"
    "\n"
    "With no BITMAP, packs every ";
constexpr char usageStr2[] =
    "<number>.bmp, ordered by number. A BITMAP\n"
    "named qjbmp<number>.bmp gives its record that number; NUMBER=BITMAP gives NUMBER\n"
    "(0 to 7 digits, possibly none) to a file of any name. Records follow the operands' order.\n"
    "\n"
    "  -o, --output=FILE  write FILE instead of QJbmp.dat; - writes to standard output\n"
    "  -f, --force        replace the output file if it exists\n"
    "      --crlf         end each record with CR LF instead of LF\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 an input cannot be read; 2 refused, nothing written;\n"
    "3 the output could not be written (an earlier file stays as it was).\n";

struct Options {
    std::string output = dataFileName;
    bool force = false;
    bool crlf = false;
    std::vector<std::string> operands;
};

// Tells a usage error, with the way to help, and gives the status to exit with.
int badUsage(const std::string &what) {
    complain("%s", what.c_str());
    (void)std::fprintf(stderr, "Try 'qjbmp-pack --help' for more information.\n");
    return exitRefused;
}

int showHelp() {
    return std::printf("%s%s%s", usageStr, fileStr1, usageStr2) < 0 || std::fflush(stdout) != 0
               ? exitWriteFailed
               : exitDone;
}

// Reads the options; returns -1 to go on, or the status to exit with at once.
int parseOptions(int argc, char **argv, Options *options) {
#ifdef _WIN32
    // /? asks for the help, as with the programs that come with Windows.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "/?") == 0) {
            return showHelp();
        }
    }
#endif
    enum { crlfOption = 1000 };
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'}, {"force", no_argument, nullptr, 'f'},
        {"crlf", no_argument, nullptr, crlfOption},  {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages are ours
    for (int c; (c = getopt_long(argc, argv, ":o:fhV", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            options->output = optarg;
            break;
        case 'f':
            options->force = true;
            break;
        case crlfOption:
            options->crlf = true;
            break;
        case 'h':
            return showHelp();
        case 'V':
            return showVersion() != 0 ? exitWriteFailed : exitDone;
        case ':':
            return badUsage(std::string("option '") + argv[optind - 1] + "' needs a file name");
        default:
            return badUsage(std::string("unknown option '") +
                            (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]) +
                            "'");
        }
    }
    options->operands.assign(argv + optind, argv + argc);
    return -1;
}

// Reads one bitmap. Returns the status to exit with when it cannot be packed, else -1.
int readBitmap(const Input &input, unsigned char *bytes) {
    unsigned char spare[bitmapBytes + 1];  // a byte more, to tell a longer file
    int got = 0;
    if (readFileStart(input.path.c_str(), spare, sizeof spare, &got) != readDone) {
        complain("%s: %s", input.given.c_str(), std::strerror(errno));
        return exitUnreadable;
    }
    if (got != bitmapBytes) {
        // A longer file was read only in part: its size comes from the file system.
        std::error_code error;
        const auto size = got < static_cast<int>(sizeof spare)
                              ? static_cast<std::uintmax_t>(got)
                              : std::filesystem::file_size(input.path, error);
        const std::string shown = error ? "more than " + std::to_string(bitmapBytes) : std::to_string(size);
        complain("%s: %s bytes, not the %d of a bitmap", input.given.c_str(), shown.c_str(), bitmapBytes);
        return exitRefused;
    }
    std::memcpy(bytes, spare, bitmapBytes);
    return -1;
}

// Refuses an output name that exists as anything but a regular file, or at all without -f.
int checkOutput(const Options &options) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(options.output, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        return -1;  // absent, or nothing to tell yet: writing it will say what is wrong
    }
    if (status.type() != std::filesystem::file_type::regular) {
        complain("%s: not a regular file; only a data file is ever replaced (-o - writes to standard output)",
                 options.output.c_str());
        return exitRefused;
    }
    if (!options.force) {
        complain("%s: already exists (-f replaces it)", options.output.c_str());
        return exitRefused;
    }
    return -1;
}

// The data file's text, refused when longer than the unpacker reads, and checked with the
// unpacker's own code before it leaves the program.
int buildText(const std::vector<Input> &inputs, const std::vector<unsigned char> &bytes, bool crlf,
              std::string *text) {
    long long characters = 0;  // no overflow, however many operands
    int fitting = 0;
    for (const Input &input : inputs) {
        characters += recordChars(static_cast<int>(input.number.size()));
        fitting += characters <= strDataSize ? 1 : 0;
    }
    if (characters > strDataSize) {
        complain("the %s records take %s characters, more than the %d of a data file; the first %d fit",
                 std::to_string(inputs.size()).c_str(), std::to_string(characters).c_str(), strDataSize,
                 fitting);
        return exitRefused;
    }
    char line[recordLineMax];
    for (std::size_t i = 0; i < inputs.size(); i++) {
        text->append(line, encodeRecord(inputs[i].number.c_str(), &bytes[i * bitmapBytes], crlf, line));
    }

    static char strData[strDataSize];
    Refusal refusal{};
    const int length = readText(text->data(), static_cast<int>(text->size()), strData);
    if (length < 0 || checkRecords(strData, length, &refusal) != static_cast<int>(inputs.size())) {
        complain("internal error: the data file made would be refused at %d:%d: %s", refusal.line,
                 refusal.column, refusal.what);
        return exitRefused;
    }
    return -1;
}

int writeOutput(const Options &options, const std::string &text) {
    if (options.output == "-") {
#ifdef _WIN32
        (void)_setmode(_fileno(stdout), _O_BINARY);  // the bytes as built: CR LF only with --crlf
#endif
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            complain("standard output: %s", std::strerror(errno));
            return exitWriteFailed;
        }
        return exitDone;
    }
    if (replaceFile(options.output.c_str(), text.data(), static_cast<int>(text.size())) != 0) {
        complain("%s: %s", options.output.c_str(), std::strerror(errno));
        return exitWriteFailed;
    }
    return exitDone;
}

int run(const Options &options) {
    std::vector<Input> inputs;
    for (const std::string &operand : options.operands) {
        Input input;
        std::string why;
        if (!parseOperand(operand, &input, &why)) {
            complain("%s: %s", operand.c_str(), why.c_str());
            return exitRefused;
        }
        inputs.push_back(input);
    }
    if (options.operands.empty()) {
        std::string why;
        if (!listBitmapFolder(&inputs, &why)) {
            complain("%s: %s", bitmapFolderStr, why.c_str());
            return exitUnreadable;
        }
        if (inputs.empty()) {
            complain("%s: no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data file",
                     bitmapFolderStr);
            return exitRefused;
        }
    }
    int first = 0;
    const int repeated = findRepeatedNumber(inputs, &first);
    if (repeated >= 0) {
        complain("%s and %s both give record number '%s'; unpacked, the second would replace the first",
                 inputs[first].given.c_str(), inputs[repeated].given.c_str(),
                 inputs[repeated].number.c_str());
        return exitRefused;
    }

    std::vector<unsigned char> bytes(inputs.size() * bitmapBytes);
    for (std::size_t i = 0; i < inputs.size(); i++) {
        if (const int status = readBitmap(inputs[i], &bytes[i * bitmapBytes]); status >= 0) {
            return status;
        }
    }
    std::string text;
    if (const int status = buildText(inputs, bytes, options.crlf, &text); status >= 0) {
        return status;
    }
    if (options.output != "-") {
        if (const int status = checkOutput(options); status >= 0) {
            return status;
        }
    }
    return writeOutput(options, text);
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, &options); status >= 0) {
        return status;
    }
    return run(options);
}
