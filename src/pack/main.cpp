// qjbmp-pack: the inverse of qjbmp-unpack. Packs 246-byte bitmaps, and pictures converted
// into them, into a data file that qjbmp-unpack turns back into the same bitmaps.
//
// One run: take the operands (or, with none, every bitmap in qjimg), read each bitmap
// (converting a picture), build the data file's text, check it as the unpacker would, and
// write it whole.
#include <cstring>
#include <string>
#include <vector>

#include "bitmapname.h"
#include "command.h"
#include "datafile.h"
#include "diagnostic.h"
#include "formatted.h"
#include "inputs.h"
#include "messages.h"
#include "picture.h"
#include "wholefile.h"

const char programName[] = "qjbmp-pack";

namespace {

enum { crlfOption = 256 };

constexpr OptionSpec optionSpecs[] = {
    {'o', "output", "FILE", N_("option '%s' needs a file name"),
     N_("write FILE instead of QJbmp.dat; - writes to standard output")},
    {'f', "force", nullptr, nullptr, N_("replace the output file if it exists")},
    {crlfOption, "crlf", nullptr, nullptr, N_("end each record with CR LF instead of LF")},
};

// The %s is the bitmaps' folder and prefix as this platform writes paths.
constexpr Help help = {
    N_("Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...\n"
       "Pack 246-byte bitmaps into a data file that qjbmp-unpack unpacks into the same files.\n"
       "\n"
       "With no BITMAP, packs every %s<number>.bmp, ordered by number. A BITMAP\n"
       "named qjbmp<number>.bmp gives its record that number; NUMBER=BITMAP gives NUMBER\n"
       "(0 to 7 digits, possibly none) to a file of any name. Records follow the operands' order.\n"
       "\n"),
    N_("\n"
       "Exit status: 0 written; 1 an input cannot be read; 2 refused, nothing written;\n"
       "3 the output could not be written (an earlier file stays as it was).\n")};

struct Options {
    Output output{dataFileName};
    bool crlf = false;
    std::vector<std::string> operands;
};

Options readCommandLine(int argc, char **argv) {
    Options options;
    options.operands = readOptions(argc, argv, optionSpecs, help, [&](int key, const char *argument) {
        if (!takeOutputOption(key, argument, &options.output)) {
            options.crlf = true;
        }
    });
    return options;
}

// The operands as inputs, or with none every bitmap in qjimg; refused when two give one number.
std::vector<Input> collectInputs(const std::vector<std::string> &operands) {
    std::vector<Input> inputs;
    for (const std::string &operand : operands) {
        Input input;
        std::string why;
        if (!parseOperand(operand, &input, &why)) {
            complainAbout(operand.c_str(), "%s", why.c_str());
            stop(exitRefused);
        }
        inputs.push_back(input);
    }
    if (operands.empty()) {
        std::string why;
        if (!listBitmapFolder(&inputs, &why)) {
            complainAbout(bitmapFolderStr, "%s", why.c_str());
            stop(exitUnreadable);
        }
        if (inputs.empty()) {
            complainAbout(bitmapFolderStr, "%s",
                          _("no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data file"));
            stop(exitRefused);
        }
    }
    int first = 0;
    const int repeated = findRepeatedNumber(inputs, &first);
    if (repeated >= 0) {
        complain(_("%s and %s both give record number '%s'; unpacked, the second would replace the first"),
                 inputs[first].given.c_str(), inputs[repeated].given.c_str(),
                 inputs[repeated].number.c_str());
        stop(exitRefused);
    }
    return inputs;
}

// Reads one bitmap into bytes: a file of 246 bytes is packed as it stands unless it is a PNG
// or GIF picture (takenAsItStands says which), any other is a picture to convert.
void readBitmap(const Input &input, unsigned char *bytes) {
    static unsigned char file[pictureFileMax + 1];  // a byte more, to tell a longer file
    int got = 0;
    if (readFileStart(input.path.c_str(), file, sizeof file, &got) != readDone) {
        complainErrno(input.given.c_str());
        stop(exitUnreadable);
    }
    if (takenAsItStands(file, got)) {
        std::memcpy(bytes, file, bitmapBytes);
        return;
    }
    std::string why;
    if (got > pictureFileMax) {
        why = formatted(_("more than %d bytes, too large for a picture this tool reads"), pictureFileMax);
    } else if (pictureToBitmap(file, got, bytes, &why)) {
        return;
    }
    complainAbout(input.given.c_str(), "%s", why.c_str());
    stop(exitRefused);
}

// Refuses records that take more characters than the unpacker reads.
void checkSize(const std::vector<Input> &inputs) {
    long long characters = 0;  // no overflow, however many operands
    int fitting = 0;
    for (const Input &input : inputs) {
        characters += recordChars(static_cast<int>(input.number.size()));
        fitting += characters <= strDataSize ? 1 : 0;
    }
    if (characters > strDataSize) {
        complain(_("the %s records take %s characters, more than the %d of a data file; the first %d fit"),
                 std::to_string(inputs.size()).c_str(), std::to_string(characters).c_str(), strDataSize,
                 fitting);
        stop(exitRefused);
    }
}

std::string encodeText(const std::vector<Input> &inputs, const std::vector<unsigned char> &bytes, bool crlf) {
    std::string text;
    char line[recordLineMax];
    for (std::size_t i = 0; i < inputs.size(); i++) {
        text.append(line, encodeRecord(inputs[i].number.c_str(), &bytes[i * bitmapBytes], crlf, line));
    }
    return text;
}

// Checks the text with the unpacker's own code before it leaves the program.
void checkAsTheUnpackerWould(const std::string &text, int recordCount) {
    static char strData[strDataSize];
    Refusal refusal{};
    const int length = readText(text.data(), static_cast<int>(text.size()), strData);
    if (length < 0 || checkRecords(strData, length, &refusal) != recordCount) {
        complain(_("internal error: the data file made would be refused at %d:%d: %s"), refusal.line,
                 refusal.column, refusal.what);
        stop(exitRefused);
    }
}

void run(const Options &options) {
    const std::vector<Input> inputs = collectInputs(options.operands);
    std::vector<unsigned char> bytes(inputs.size() * bitmapBytes);
    for (std::size_t i = 0; i < inputs.size(); i++) {
        readBitmap(inputs[i], &bytes[i * bitmapBytes]);
    }
    checkSize(inputs);
    const std::string text = encodeText(inputs, bytes, options.crlf);
    checkAsTheUnpackerWould(text, static_cast<int>(inputs.size()));
    writeOutput(options.output, text.data(), text.size(),
                N_("not a regular file; only a data file is ever replaced (-o - writes to standard output)"));
}

}  // namespace

int main(int argc, char **argv) {
    return runProgram([&] { run(readCommandLine(argc, argv)); });
}
