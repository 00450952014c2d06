// qjbmp-sheet: draws every picture of a data file into one PNG, a contact sheet.
//
// One run: load the data file and check it with the unpacker's own code, read each record's
// bytes as a picture, lay the cells out, draw them, and write the PNG whole.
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

#include "datafile.h"
#include "diagnostic.h"
#include "picture.h"
#include "sheet.h"
#include "wholefile.h"

const char programName[] = "qjbmp-sheet";

namespace {

enum ExitStatus {
    exitDone = 0,
    exitUnreadable = 1,   // the data file cannot be opened
    exitRefused = 2,      // bad usage or a refused data file; nothing written
    exitWriteFailed = 3,  // the output could not be written; an earlier file is as it was
};

constexpr char sheetFileName[] = "QJbmp.png";
constexpr int maxRecords = strDataSize / recordChars(0);  // the most records a data file holds

constexpr char usageStr[] =
    "Usage: qjbmp-sheet [OPTION]... [DATAFILE]\n"
    "Draw every picture of a data file (QJbmp.dat, or DATAFILE) into one PNG, in file order,\n"
    "left to right and top to bottom, each labelled with its record number.\n"
    "\n"
    "  -o, --output=FILE  write FILE instead of QJbmp.png; - writes to standard output\n"
    "  -f, --force        replace the output file if it exists\n"
    "      --scale=N      enlarge each picture N times (1 to 16; default 4)\n"
    "      --columns=N    put N pictures in a row (1 to 33; default 8)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 the data file cannot be opened; 2 refused, nothing written;\n"
    "3 the output could not be written (an earlier file stays as it was).\n";

struct Options {
    std::string dataFile = dataFileName;
    std::string output = sheetFileName;
    bool force = false;
    int scale = sheetScaleDefault;
    int columns = sheetColumnsDefault;
};

int badUsage(const std::string &what) {
    complain("%s", what.c_str());
    (void)std::fprintf(stderr, "Try 'qjbmp-sheet --help' for more information.\n");
    return exitRefused;
}

// A whole number from 1 to most, written in decimal digits alone; else 0.
int countOf(const char *text, int most) {
    long value = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9' || value > most) {
            return 0;
        }
        value = value * 10 + (*c - '0');
    }
    return value <= most ? static_cast<int>(value) : 0;
}

// Reads the options; returns -1 to go on, or the status to exit with at once.
int parseOptions(int argc, char **argv, Options *options) {
    enum { scaleOption = 1000, columnsOption };
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, 'f'},
        {"scale", required_argument, nullptr, scaleOption},
        {"columns", required_argument, nullptr, columnsOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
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
        case scaleOption:
        case columnsOption: {
            const bool scale = c == scaleOption;
            const int most = scale ? sheetScaleMax : maxRecords;
            const int value = countOf(optarg, most);
            if (value == 0) {
                return badUsage(std::string("--") + (scale ? "scale" : "columns") +
                                " takes a whole number from 1 to " + std::to_string(most) + ", not '" +
                                optarg + "'");
            }
            (scale ? options->scale : options->columns) = value;
            break;
        }
        case 'h':
            return std::fputs(usageStr, stdout) < 0 || std::fflush(stdout) != 0 ? exitWriteFailed : exitDone;
        case 'V':
            return std::printf("qjbmp-sheet %s\n", QJBMP_VERSION) < 0 || std::fflush(stdout) != 0
                       ? exitWriteFailed
                       : exitDone;
        case ':':
            return badUsage(std::string("option '") + argv[optind - 1] + "' needs " +
                            (optopt == 'o' ? "a file name" : "a number"));
        default:
            return badUsage(std::string("unknown option '") +
                            (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]) +
                            "'");
        }
    }
    if (argc - optind > 1) {
        return badUsage(std::string("one data file at most; '") + argv[optind + 1] + "' is one too many");
    }
    if (argc - optind == 1) {
        options->dataFile = argv[optind];
    }
    return -1;
}

// Loads and checks the data file as the unpacker does, with its diagnostics. Returns the
// status to exit with when it cannot be drawn, else -1 with the records in cells.
int loadCells(const std::string &path, std::vector<SheetCell> *cells) {
    static char strData[strDataSize];
    int length = 0;
    switch (loadDataFileAt(path.c_str(), strData, &length)) {
    case noDataFile:
        complain("%s: %s", path.c_str(), std::strerror(errno));
        return exitUnreadable;
    case tooLarge:
        complain("%s: longer than %d characters", path.c_str(), strDataSize);
        return exitRefused;
    case readFailed:
        complain("%s: %s", path.c_str(), std::strerror(errno));
        return exitRefused;
    case loaded:
        break;
    }
    Refusal refusal{};
    const int recordCount = checkRecords(strData, length, &refusal);
    if (recordCount < 0) {
        complain("%s:%d:%d: %s", path.c_str(), refusal.line, refusal.column, refusal.what);
        return exitRefused;
    }
    if (recordCount == 0) {
        complain("%s: no records; refusing to draw an empty sheet", path.c_str());
        return exitRefused;
    }
    int pos = 0;
    for (int line = 1; line <= recordCount; line++) {
        SheetCell cell{};
        const RecordSpan span = recordAt(strData, length, pos);
        cell.number.assign(strData + span.number, span.numberLength);
        unsigned char bytes[bitmapBytes];
        decodeBitmap(strData + span.digits, bytes);
        cell.isPicture = readPicture(bytes, bitmapBytes, &cell.pixels);
        if (!cell.isPicture) {
            complain(
                "%s:%d: record %s%s%s is not a 16x16 picture this tool reads; drawn as a marked empty cell",
                path.c_str(), line, cell.number.empty() ? "\"" : "", cell.number.c_str(),
                cell.number.empty() ? "\"" : "");
        }
        cells->push_back(cell);
        pos = span.next;
    }
    return -1;
}

// Refuses an output name that exists as anything but a regular file, or at all without -f.
int checkOutput(const Options &options) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(options.output, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return -1;
    }
    if (error) {  // a failed look fails the output: the file may well be there
        complainAbout(options.output.c_str(), "%s", error.message().c_str());
        return exitWriteFailed;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        complain("%s: not a regular file; only a sheet is ever replaced (-o - writes to standard output)",
                 options.output.c_str());
        return exitRefused;
    }
    if (!options.force) {
        complain("%s: already exists (-f replaces it)", options.output.c_str());
        return exitRefused;
    }
    return -1;
}

int writeOutput(const Options &options, const std::vector<unsigned char> &png) {
    if (options.output == "-") {
#ifdef _WIN32
        (void)_setmode(_fileno(stdout), _O_BINARY);  // a PNG: no byte may change on its way out
#endif
        if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() || std::fflush(stdout) != 0) {
            complain("standard output: %s", std::strerror(errno));
            return exitWriteFailed;
        }
        return exitDone;
    }
    if (const int status = checkOutput(options); status >= 0) {
        return status;
    }
    if (replaceFile(options.output.c_str(), png.data(), static_cast<int>(png.size()),
                    options.force ? replaceExisting : keepExisting) != 0) {
        complain("%s: %s", options.output.c_str(), std::strerror(errno));
        return exitWriteFailed;
    }
    return exitDone;
}

int run(const Options &options) {
    std::vector<SheetCell> cells;
    if (const int status = loadCells(options.dataFile, &cells); status >= 0) {
        return status;
    }
    const SheetLayout layout = layOutSheet(static_cast<int>(cells.size()), options.scale, options.columns);
    std::vector<unsigned char> png;
    if (!writePng(drawSheet(layout, cells), layout.width, layout.height, &png)) {
        complain("%s: the PNG encoder failed", options.output.c_str());
        return exitWriteFailed;
    }
    return writeOutput(options, png);
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, &options); status >= 0) {
        return status;
    }
    return run(options);
}
