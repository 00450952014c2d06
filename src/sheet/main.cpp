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
#include "output.h"
#include "picture.h"
#include "sheet.h"
#include "sheetpng.h"

const char programName[] = "qjbmp-sheet";

namespace {

// Divides by the size of a record with an empty number; this is also the limit given for
// --columns.
constexpr int maxRecords = strDataSize / recordChars(0);  // the most records a data file holds

// Starting at 256 keeps these keys above every single-byte character value, so neither can equal
// an option letter.
enum { scaleOption = 256, columnsOption };

// The two numbers after a count option's text are its maximum and default, in the order of the
// %d's in that text.
constexpr OptionSpec optionSpecs[] = {
    {outputOption, "output", Argument::file, N_("write FILE instead of QJbmp.png; - for standard output")},
    {forceOption, "force", Argument::none, N_("replace the output file if it exists")},
    {scaleOption, "scale", Argument::count, N_("enlarge each picture N times (1 to %d; default %d)"),
     sheetScaleMax, sheetScaleDefault},
    {columnsOption, "columns", Argument::count, N_("put N pictures in a row (1 to %d; default %d)"),
     maxRecords, sheetColumnsDefault},
};

// The statuses promised here must match the stop calls below: an empty data file ends with
// exitRefused, a failed encoder with exitWriteFailed.
constexpr Help help = {N_("Usage: qjbmp-sheet [OPTION]... [DATAFILE]\n"
                          "Draw every picture of a data file (QJbmp.dat, or DATAFILE) into one PNG,\n"
                          "in file order, left to right and top to bottom, each labelled with its\n"
                          "record number.\n"
                          "\n"),
                       N_("\n"
                          "Exit status: 0 written; 1 the data file cannot be opened; 2 refused,\n"
                          "nothing written; 3 the output could not be written (an earlier file stays\n"
                          "as it was).\n")};

struct Options {
    std::string dataFile = dataFileName;
    Output output{sheetFileName};
    int scale = sheetScaleDefault;
    int columns = sheetColumnsDefault;
};

// Starts from the defaults in Options and overwrites only what the command line gives. The lambda
// stores the two counts; options.output is handed to readOptions directly.
Options readCommandLine(int argc, char **argv) {
    Options options;
    const auto operands =
        readOptions(argc, argv, optionSpecs, help, &options.output, [&](const TakenOption &option) {
            switch (option.key) {
            case scaleOption:
                options.scale = option.count;
                break;
            case columnsOption:
                options.columns = option.count;
                break;
            default:
                break;
            }
        });
    // With operands a and b, the message names b, the first one too many.
    if (operands.size() > 1) {
        badUsage(_("one data file at most; '%s' is one too many"), operands[1].c_str());
    }
    if (operands.size() == 1) {
        options.dataFile = operands[0];
    }
    return options;
}

// loadCells loads and checks the data file as the unpacker does, with its diagnostics, and gives
// its records as cells to draw.
std::vector<SheetCell> loadCells(const std::string &path) {
    std::vector<SheetCell> cells;
    // Static keeps this large buffer off the stack; a second call would overwrite it.
    static char strData[strDataSize];
    const DataLoad load = loadDataFileAt(path.c_str(), strData);
    if (load.status != loaded) {
        stop(complainLoad(path.c_str(), load));
    }
    // layOutSheet needs at least one record, so an empty file must end here.
    if (load.recordCount == 0) {
        complainAbout(path.c_str(), "%s", _("no records; refusing to draw an empty sheet"));
        stop(exitRefused);
    }
    // The count ends the loop, while pos carries the offset that each readRecord returns into the
    // next call; line starts at 1 for the diagnostics.
    for (int line = 1, pos = 0; line <= load.recordCount; line++) {
        SheetCell cell{};
        char cntStr[cntStrSize];
        unsigned char bytes[bitmapBytes];
        pos = readRecord(strData, load.length, pos, cntStr, bytes);
        // Copied into a std::string, as cntStr lasts for only one turn of the loop.
        cell.number = cntStr;
        // A failure here is not fatal: the cell is still appended, so later records keep their
        // places in the grid.
        cell.isPicture = readPicture(bytes, bitmapBytes, &cell.pixels);
        if (!cell.isPicture) {
            // The outer two %s add quotes only around an empty number: 12 prints as 12, an empty
            // one as "".
            complain(_("%s:%d: record %s%s%s is not a 16x16 picture this tool reads; drawn as a marked empty "
                       "cell"),
                     path.c_str(), line, cell.number.empty() ? "\"" : "", cell.number.c_str(),
                     cell.number.empty() ? "\"" : "");
        }
        cells.push_back(cell);
    }
    return cells;
}

// The output is touched last, after loading, drawing and encoding have succeeded, so an earlier
// failure leaves an existing file alone.
void run(const Options &options) {
    const std::vector<SheetCell> cells = loadCells(options.dataFile);
    // The cast loses nothing: there is one cell for each of load.recordCount records.
    const SheetLayout layout = layOutSheet(static_cast<int>(cells.size()), options.scale, options.columns);
    std::vector<unsigned char> png;
    if (!encodeSheetPng(drawSheet(layout, cells), layout.width, layout.height, &png)) {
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
