#include "inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "bitmapname.h"
#include "datafile.h"
#include "diagnostic.h"
#include "errorreason.h"
#include "formatted.h"
#include "messages.h"

namespace fs = std::filesystem;

namespace {

bool allDigits(const std::string &text) { return std::all_of(text.begin(), text.end(), isDecimalDigit); }

// comesBefore is the sorting key: the number's value, then its length ("7" < "07" < "007");
// "" comes first.
bool comesBefore(const Input &a, const Input &b) {
    const long valueA = a.number.empty() ? -1 : std::stol(a.number);
    const long valueB = b.number.empty() ? -1 : std::stol(b.number);
    if (valueA != valueB) {
        return valueA < valueB;
    }
    if (a.number.size() != b.number.size()) {
        return a.number.size() < b.number.size();
    }
    return a.path < b.path;  // only names differing in case, where case does not count
}

}  // namespace

bool parseOperand(const std::string &operand, Input *input, std::string *why) {
    // NUMBER=FILE when all before the first = is digits; any other operand is a path.
    const auto equals = operand.find('=');
    if (equals != std::string::npos && allDigits(operand.substr(0, equals))) {
        if (equals > numberMaxChars) {
            *why = formatted(_("record number is longer than %d digits"), numberMaxChars);
            return false;
        }
        if (equals + 1 == operand.size()) {
            *why = _("no file after '='");
            return false;
        }
        *input = {operand.substr(0, equals), operand.substr(equals + 1), operand};
        return true;
    }
    char cntStr[cntStrSize];
    if (operand.empty() || !parseNumberedName(fileNameStart(operand.c_str()), namesCaseless, cntStr)) {
        *why = formatted(
            _("its name gives no record number: name the file %s<number>.bmp, .png or .gif (0 to %d "
              "digits) or give the number as NUMBER=%s"),
            bitmapPrefixStr, numberMaxChars, operand.c_str());
        return false;
    }
    *input = {cntStr, operand, operand};
    return true;
}

namespace {

// FolderFile is a file in the bitmaps' folder, as it is there: a symbolic link is one, whatever
// it points to. Sub-folders are left out, as no bitmap is one.
struct FolderFile {
    std::string name;
    fs::file_type type;
};

// listFolder gives the files of the bitmaps' folder, in the order it lists them.
bool listFolder(std::vector<FolderFile> *files, std::string *why) {
    std::error_code error;
    for (fs::directory_iterator entry(bitmapFolderStr, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code unknown;  // a type that cannot be told counts as no folder and no file
        const fs::file_type type = entry->symlink_status(unknown).type();
        if (type != fs::file_type::directory) {
            files->push_back({entry->path().filename().u8string(), type});
        }
    }
    if (error) {
        *why = reasonOf(error);
    }
    return !error;
}

// whySkipped says why a file of the folder is not packed; empty for a bitmap, and for a name
// nothing like one, which is left out without a word.
std::string whySkipped(const FolderFile &file, BitmapName kind) {
    if (kind == lookalikeName) {
        return formatted(_("not %s, 0 to %d digits and .bmp, so not a name qjbmp-unpack writes"),
                         bitmapPrefixStr, numberMaxChars);
    }
    if (kind != bitmapName || file.type == fs::file_type::regular) {
        return "";
    }
    // The folder's files are what the unpacker wrote: a link there is never read through, as
    // it may lead to any file; named as an operand, it is.
    return file.type == fs::file_type::symlink
               ? _("a symbolic link; read only when named on the command line")
               : _("not a regular file");
}

}  // namespace

bool listBitmapFolder(std::vector<Input> *inputs, std::string *why) {
    std::vector<FolderFile> files;
    if (!listFolder(&files, why)) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> skipped;
    for (const FolderFile &file : files) {
        // Only names the unpacker writes are opened: plain ASCII, so the narrow path is exact.
        const std::string path = std::string(bitmapFolderStr) + pathSeparator + file.name;
        char cntStr[cntStrSize];
        const BitmapName kind = parseBitmapName(file.name.c_str(), namesCaseless, cntStr);
        if (const std::string reason = whySkipped(file, kind); !reason.empty()) {
            skipped.emplace_back(path, reason);
        } else if (kind == bitmapName) {
            inputs->push_back({cntStr, path, path});
        }
    }
    std::sort(skipped.begin(), skipped.end());  // told in name order, as the records
    for (const auto &[path, reason] : skipped) {
        complainAbout(path.c_str(), _("skipped: %s"), reason.c_str());
    }
    std::sort(inputs->begin(), inputs->end(), comesBefore);
    return true;
}
