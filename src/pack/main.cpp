// qjbmp-pack: the inverse of qjbmp-unpack. Packs 246-byte bitmaps, and pictures converted
// into them, into a data file that qjbmp-unpack turns back into the same bitmaps.
//
// One run: take the operands (or, with none, every bitmap in qjimg), read each bitmap
// (converting a picture), build the data file's text, check it as the unpacker would, and
// write it whole.
#include <algorithm>
#include <string>
#include <vector>

#include "bitmapname.h"
#include "command.h"
#include "datafile.h"
#include "diagnostic.h"
#include "inputs.h"
#include "messages.h"
#include "output.h"
#include "picture.h"
#include "rules.h"
#include "wholefile.h"

const char programName[] = "qjbmp-pack";

namespace {

enum { crlfOption = 256 };

constexpr OptionSpec optionSpecs[] = {
    {outputOption, "output", Argument::file, N_("write FILE instead of QJbmp.dat; - for standard output")},
    {forceOption, "force", Argument::none, N_("replace the output file if it exists")},
    {crlfOption, "crlf", Argument::none, N_("end each record with CR LF instead of LF")},
};

// help is the packer's help. Its first %s is the bitmaps' folder and prefix as this platform
// writes paths, the second the prefix alone, the %d the most digits of a record number (see
// Help).
constexpr Help help = {N_("Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...\n"
                          "Pack 246-byte bitmaps into a data file that qjbmp-unpack unpacks into the\n"
                          "same files.\n"
                          "\n"
                          "With no BITMAP, packs every %s<number>.bmp, ordered by number.\n"
                          "A BITMAP named %s<number>.bmp (or .png or .gif) gives its record that\n"
                          "number; NUMBER=BITMAP gives NUMBER (0 to %d digits, possibly none) to a\n"
                          "file of any name. Records follow the operands' order.\n"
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
    options.operands =
        readOptions(argc, argv, optionSpecs, help, &options.output, [&](const TakenOption &option) {
            if (option.key == crlfOption) {
                options.crlf = true;
            }
        });
    return options;
}

// collectInputs gives the operands as inputs, or with none every bitmap in qjimg; refused when
// two give one number.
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
            complainAbout(bitmapFolderStr, "%s", noRecordsReason().c_str());
            stop(exitRefused);
        }
    }
    std::vector<std::string> numbers(inputs.size());
    std::transform(inputs.begin(), inputs.end(), numbers.begin(),
                   [](const Input &input) { return input.number; });
    int first = 0;
    const int repeated = findRepeatedNumber(numbers, &first);
    if (repeated >= 0) {
        complain("%s",
                 repeatedNumberReason(inputs[first].given, inputs[repeated].given, inputs[repeated].number)
                     .c_str());
        stop(exitRefused);
    }
    return inputs;
}

// readBitmap reads one bitmap into bytes by the packer's rules.
void readBitmap(const Input &input, unsigned char *bytes) {
    static unsigned char file[pictureFileMax + 1];  // a byte more, to tell a longer file
    int got = 0;
    FileKind kind = otherFile;
    switch (readFileStart(input.path.c_str(), file, sizeof file, &got, &kind)) {
    case readDone:
        break;
    case notRegular:
        complainAbout(input.given.c_str(), "%s", notRegularReason(kind));
        stop(exitRefused);
    case openFailed:
    case readError:
        complainErrno(input.given.c_str());
        stop(exitUnreadable);
    }
    std::string why;
    if (!bitmapOfFile(file, got, bytes, &why)) {
        complainAbout(input.given.c_str(), "%s", why.c_str());
        stop(exitRefused);
    }
    if (const std::string warning = asItStandsWarning(file, got); !warning.empty()) {
        complainAbout(input.given.c_str(), "%s", warning.c_str());
    }
}

void run(const Options &options) {
    const std::vector<Input> inputs = collectInputs(options.operands);
    std::vector<unsigned char> bytes(inputs.size() * bitmapBytes);
    for (std::size_t i = 0; i < inputs.size(); i++) {
        readBitmap(inputs[i], &bytes[i * bitmapBytes]);
    }
    std::vector<std::string> numbers(inputs.size());
    std::transform(inputs.begin(), inputs.end(), numbers.begin(),
                   [](const Input &input) { return input.number; });
    std::string why = sizeReason(numbers);
    std::string text;
    if (!why.empty() || !packText(numbers, bytes.data(), options.crlf, &text, &why)) {
        complain("%s", why.c_str());
        stop(exitRefused);
    }
    writeOutput(options.output, text.data(), text.size(),
                N_("not a regular file; only a data file is ever replaced (-o - writes to standard output)"));
}

}  // namespace

int main(int argc, char **argv) {
    return runProgram([&] { run(readCommandLine(argc, argv)); });
}
