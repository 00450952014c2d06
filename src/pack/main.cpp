// qjbmp-pack: the inverse of qjbmp-unpack. Packs 246-byte bitmaps, and pictures converted
// into them, into a data file that qjbmp-unpack turns back into the same bitmaps.
//
// One run: take the operands (or, with none, every bitmap in qjimg), read each bitmap
// (converting a picture), build the data file's text, check it as the unpacker would, and
// write it whole.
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
#include "picture.h"
#include "wholefile.h"

const char programName[] = "qjbmp-pack";

namespace {

enum ExitStatus {
    exitDone = 0,
    exitUnreadable = 1,   // an input cannot be opened or read
    exitRefused = 2,      // bad usage or input; nothing written
    exitWriteFailed = 3,  // the output could not be written; an earlier file is as it was
};

constexpr char usageStr[] =
    "Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...\n"
    "Pack 246-byte bitmaps into a data file that qjbmp-unpack unpacks into the same files.\n"
    "\n"
    "With no BITMAP, packs every qjimg/qjbmp<number>.bmp, ordered by number. A BITMAP\n"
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
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", programName);
    return exitRefused;
}

// Writes text to standard output for --help or --version, and gives the status to exit with.
int show(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        complainErrno("standard output");
        return exitWriteFailed;
    }
    return exitDone;
}

// Reads the options; returns -1 to go on, or the status to exit with at once.
int parseOptions(int argc, char **argv, Options *options) {
    enum { crlfOption = 1000 };
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'}, {"force", no_argument, nullptr, 'f'},
        {"crlf", no_argument, nullptr, crlfOption},  {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    // The long name of an option, as a diagnostic names it.
    const auto longName = [](int value) {
        for (const option *o = longOptions; o->name != nullptr; o++) {
            if (o->val == value) {
                return std::string("--") + o->name;
            }
        }
        return std::string("-") + static_cast<char>(value);
    };
    opterr = 0;  // the messages are ours
    for (int c; (c = getopt_long(argc, argv, ":o:fhV", longOptions, nullptr)) != -1;) {
        // After an error, argv[optind - 1] is the word that held the option whenever getopt
        // has finished with that word: a long option, or a short one missing its argument.
        const std::string word = argv[optind - 1];
        const bool isLong = word.rfind("--", 0) == 0;
        switch (c) {
        case 'o':
            if (*optarg == '\0') {  // -o '', --output=, --output ''
                const char *given = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
                return badUsage("option '" + std::string(given[1] == '-' ? "--output" : "-o") +
                                "' needs a file name");
            }
            options->output = optarg;
            break;
        case 'f':
            options->force = true;
            break;
        case crlfOption:
            options->crlf = true;
            break;
        case 'h':
            return show(usageStr);
        case 'V':
            return show(std::string("qjbmp-pack ") + QJBMP_VERSION + "\n");
        case ':':  // MinGW's getopt_long says this for an argument given to a long option too
            if (isLong && word.find('=') != std::string::npos) {
                return badUsage("option '" + longName(optopt) + "' doesn't allow an argument");
            }
            return badUsage("option '" +
                            (isLong ? longName(optopt) : std::string("-") + static_cast<char>(optopt)) +
                            "' needs a file name");
        default:
            if (optopt == 0) {  // a long option that is not one of these
                return badUsage("unknown option '" + word + "'");
            }
            if (longName(optopt).rfind("--", 0) == 0 && word.find('=') != std::string::npos) {
                return badUsage("option '" + longName(optopt) + "' doesn't allow an argument");
            }
            return badUsage("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        }
    }
    options->operands.assign(argv + optind, argv + argc);
    return -1;
}

// Reads one bitmap: a file of exactly 246 bytes is packed as it stands, any other is a
// picture to convert. Returns the status to exit with when it cannot be packed, else -1.
int readBitmap(const Input &input, unsigned char *bytes) {
    static unsigned char file[pictureFileMax + 1];  // a byte more, to tell a longer file
    int got = 0;
    if (readFileStart(input.path.c_str(), file, sizeof file, &got) != readDone) {
        complainErrno(input.given.c_str());
        return exitUnreadable;
    }
    if (got == bitmapBytes) {
        std::memcpy(bytes, file, bitmapBytes);
        return -1;
    }
    std::string why;
    if (got > pictureFileMax) {
        why =
            "more than " + std::to_string(pictureFileMax) + " bytes, too large for a picture this tool reads";
    } else if (pictureToBitmap(file, got, bytes, &why)) {
        return -1;
    }
    complainAbout(input.given.c_str(), "%s", why.c_str());
    return exitRefused;
}

// Tells that the output exists and is kept, and gives the status to exit with.
int refuseExisting(const Options &options) {
    complainAbout(options.output.c_str(), "already exists (-f replaces it)");
    return exitRefused;
}

// Refuses an output name that exists as anything but a regular file, or at all without -f. A
// look that fails other than by "not found" fails the output: the file may well be there.
int checkOutput(const Options &options) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(options.output, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return -1;
    }
    if (error) {
        complainAbout(options.output.c_str(), "%s", error.message().c_str());
        return exitWriteFailed;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        complainAbout(
            options.output.c_str(),
            "not a regular file; only a data file is ever replaced (-o - writes to standard output)");
        return exitRefused;
    }
    return options.force ? -1 : refuseExisting(options);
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
            complainErrno("standard output");
            return exitWriteFailed;
        }
        return exitDone;
    }
    // Without -f the last step itself refuses an output that another program made meanwhile.
    if (replaceFile(options.output.c_str(), text.data(), static_cast<int>(text.size()),
                    options.force ? replaceExisting : keepExisting) != 0) {
        if (errno == EEXIST && !options.force) {
            return refuseExisting(options);
        }
        complainErrno(options.output.c_str());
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
            complainAbout(operand.c_str(), "%s", why.c_str());
            return exitRefused;
        }
        inputs.push_back(input);
    }
    if (options.operands.empty()) {
        std::string why;
        if (!listBitmapFolder(&inputs, &why)) {
            complainAbout(bitmapFolderStr, "%s", why.c_str());
            return exitUnreadable;
        }
        if (inputs.empty()) {
            complainAbout(bitmapFolderStr,
                          "no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data file");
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
