// qjbmp-sheet: draws every picture of a data file into one PNG, a contact sheet.
//
// One run: load the data file and check it with the unpacker's own code, read each record's
// bytes as a picture, lay the cells out, draw them, and write the PNG whole.
#include <string>
#include <vector>

#include "command.h"
#include "datafile.h"
#include "diagnostic.h"
#include "messages.h"
#include "picture.h"
#include "sheet.h"

const char programName[] = "qjbmp-sheet";

namespace {

constexpr int maxRecords = strDataSize / recordChars(0);  // the most records a data file holds

enum { scaleOption = 256, columnsOption };

constexpr OptionSpec optionSpecs[] = {
    {'o', "output", "FILE", N_("option '%s' needs a file name"),
     N_("write FILE instead of QJbmp.png; - writes to standard output")},
    {'f', "force", nullptr, nullptr, N_("replace the output file if it exists")},
    {scaleOption, "scale", "N", N_("option '%s' needs a number"),
     N_("enlarge each picture N times (1 to 16; default 4)")},
    {columnsOption, "columns", "N", N_("option '%s' needs a number"),
     N_("put N pictures in a row (1 to 33; default 8)")},
};

constexpr Help help = {
    N_("Usage: qjbmp-sheet [OPTION]... [DATAFILE]\n"
       "Draw every picture of a data file (QJbmp.dat, or DATAFILE) into one PNG, in file order,\n"
       "left to right and top to bottom, each labelled with its record number.\n"
       "\n"),
    N_("\n"
       "Exit status: 0 written; 1 the data file cannot be opened; 2 refused, nothing written;\n"
       "3 the output could not be written (an earlier file stays as it was).\n")};

struct Options {
    std::string dataFile = dataFileName;
    Output output{sheetFileName};
    int scale = sheetScaleDefault;
    int columns = sheetColumnsDefault;
};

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

Options readCommandLine(int argc, char **argv) {
    Options options;
    const auto operands = readOptions(argc, argv, optionSpecs, help, [&](int key, const char *argument) {
        if (takeOutputOption(key, argument, &options.output)) {
            return;
        }
        const bool scale = key == scaleOption;
        const int most = scale ? sheetScaleMax : maxRecords;
        const int value = countOf(argument, most);
        if (value == 0) {
            badUsage(_("%s takes a whole number from 1 to %d, not '%s'"), scale ? "--scale" : "--columns",
                     most, argument);
        }
        (scale ? options.scale : options.columns) = value;
    });
    if (operands.size() > 1) {
        badUsage(_("one data file at most; '%s' is one too many"), operands[1].c_str());
    }
    if (operands.size() == 1) {
        options.dataFile = operands[0];
    }
    return options;
}

// Loads and checks the data file as the unpacker does, with its diagnostics, and gives its
// records as cells to draw.
std::vector<SheetCell> loadCells(const std::string &path) {
    std::vector<SheetCell> cells;
    static char strData[strDataSize];
    int length = 0;
    switch (loadDataFileAt(path.c_str(), strData, &length)) {
    case noDataFile:
        complainErrno(path.c_str());
        stop(exitUnreadable);
    case tooLarge:
        complainAbout(path.c_str(), _("longer than %d characters"), strDataSize);
        stop(exitRefused);
    case readFailed:
        complainErrno(path.c_str());
        stop(exitRefused);
    case loaded:
        break;
    }
    Refusal refusal{};
    const int recordCount = checkRecords(strData, length, &refusal);
    if (recordCount < 0) {
        complain("%s:%d:%d: %s", path.c_str(), refusal.line, refusal.column, refusal.what);
        stop(exitRefused);
    }
    if (recordCount == 0) {
        complainAbout(path.c_str(), "%s", _("no records; refusing to draw an empty sheet"));
        stop(exitRefused);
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
            complain(_("%s:%d: record %s%s%s is not a 16x16 picture this tool reads; drawn as a marked empty "
                       "cell"),
                     path.c_str(), line, cell.number.empty() ? "\"" : "", cell.number.c_str(),
                     cell.number.empty() ? "\"" : "");
        }
        cells.push_back(cell);
        pos = span.next;
    }
    return cells;
}

void run(const Options &options) {
    const std::vector<SheetCell> cells = loadCells(options.dataFile);
    const SheetLayout layout = layOutSheet(static_cast<int>(cells.size()), options.scale, options.columns);
    std::vector<unsigned char> png;
    if (!writePng(drawSheet(layout, cells), layout.width, layout.height, &png)) {
        complainAbout(options.output.name.c_str(), "%s", _("the PNG encoder failed"));
        stop(exitWriteFailed);
    }
    writeOutput(options.output, png.data(), png.size(),
                N_("not a regular file; only a sheet is ever replaced (-o - writes to standard output)"));
}

}  // namespace

int main(int argc, char **argv) {
    return runProgram([&] { run(readCommandLine(argc, argv)); });
}
