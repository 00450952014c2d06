// The web page's module: the programs' own code, for the page's JavaScript through a C ABI.
//
// The module holds the work: the records in file order, each its number and its 246 bytes.
// The page asks it for everything it shows and does (names, pixels, texts, messages) and
// passes the user's files in as bytes. A function that gives a string or bytes returns a
// pointer into the module's memory, valid until the next call; one that can refuse returns 0
// and leaves the reason, as the programs tell it, for qj_message.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "bitmapname.h"
#include "datafile.h"
#include "editor.h"
#include "formatted.h"
#include "gif.h"
#include "messages.h"
#include "picture.h"
#include "rules.h"
#include "sheet.h"
#include "sheetpng.h"
#include "stb.h"
#include "wholefile.h"
#include "zip.h"

#define QJBMP_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// qjIsPicture says whether the bytes are a picture the page knows the kind of (defined with the
// other exports).
extern "C" int qjIsPicture(const unsigned char *file, int size);

// readFileStart opens nothing: the page opens no file by its name, what it reads the user gave
// it as bytes.
ReadStatus readFileStart(const char * /*path*/, void * /*buffer*/, int /*most*/, int * /*got*/,
                         FileKind * /*kind*/) {
    return openFailed;
}

namespace {

// Record is one record of the work: its number and its bitmap's bytes.
struct Record {
    std::string number;
    unsigned char bytes[bitmapBytes];
};

std::vector<Record> records;
std::string message;
std::string givenText;              // the last string given
std::vector<unsigned char> output;  // the last bytes given
char strData[strDataSize];
constexpr unsigned char crlfBytes[] = {'\r', '\n'};
bool openedCrlf = false;  // whether the data file last opened ended its lines with CR LF

// colourNames are the names of the standard 16 colours, in the standard palette's order.
constexpr const char *colourNames[pictureMaxColours] = {
    N_("black"), N_("maroon"), N_("green"), N_("olive"),  N_("navy"), N_("purple"),  N_("teal"), N_("silver"),
    N_("grey"),  N_("red"),    N_("lime"),  N_("yellow"), N_("blue"), N_("fuchsia"), N_("aqua"), N_("white"),
};

// PageText is one of the page's own texts, by the key its script uses for it; pageTexts are
// all of them.
struct PageText {
    const char *key;
    const char *english;
};
constexpr PageText pageTexts[] = {
    {"title", N_("qjbmp: the bitmaps of a data file")},
    {"open", N_("Open data file")},
    {"drop", N_("or drop a data file anywhere on this page.")},
    {"add", N_("Add pictures")},
    {"replace", N_("Replace picture")},
    {"delete", N_("Delete")},
    {"earlier", N_("Move earlier")},
    {"later", N_("Move later")},
    {"number", N_("Record number")},
    {"renumber", N_("Renumber")},
    {"records", N_("Records")},
    {"none", N_("No records yet: open a data file or add pictures.")},
    {"save", N_("Save")},
    {"crlf", N_("End lines with CR LF")},
    {"saveData", N_("Download QJbmp.dat")},
    {"saveZip", N_("Download bitmaps (.zip)")},
    {"saveSheet", N_("Download sheet (.png)")},
    {"editor", N_("Editor")},
    {"pencil", N_("Pencil")},
    {"fill", N_("Fill")},
    {"picker", N_("Colour picker")},
    {"undo", N_("Undo")},
    {"redo", N_("Redo")},
    {"palette", N_("Palette")},
    {"colour", N_("Colour of the chosen palette entry")},
    {"pixels", N_("Pixels: arrow keys move the cursor, Space paints")},
    {"marked",
     N_("This record is no 16×16 picture of 16 colours: it can only be replaced, so that none of its "
        "bytes is lost.")},
    {"newIcon", N_("New icon")},
    {"duplicate", N_("Duplicate")},
    {"downloadIcon", N_("Download icon")},
    {"copy", N_("Copy")},
    {"paste", N_("Paste")},
    {"line", N_("Line")},
    {"rectangle", N_("Rectangle")},
    {"filledShapes", N_("Solid shapes (or hold Shift)")},
    {"ellipse", N_("Ellipse")},
    {"select", N_("Select")},
    {"mirror", N_("Mirror")},
    {"primary", N_("Primary colour")},
    {"secondary", N_("Secondary colour")},
    {"paintSecondary", N_("Paint with the secondary colour")},
    {"importPalette", N_("Import palette")},
    {"exportPalette", N_("Export palette")},
    {"hex", N_("Hex colour")},
    {"hexInvalid", N_("Type a colour as #rrggbb, for example #ff8000.")},
    // A palette file refused: its name.
    {"paletteRefused",
     N_("%s holds no colours the page reads: a palette is a .hex file (one RRGGBB a line), a "
        "GIMP .gpl or a JASC .pal file.")},
    // A palette file's line that is not a colour: the file's name, the line's number, the line.
    {"paletteHexLine", N_("%s, line %d: %s is not a colour (RRGGBB).")},
    {"paletteChannelsLine", N_("%s, line %d: %s is not a colour (R G B, each 0–255).")},
    {"keysColours",
     N_("X: swap the primary and secondary colours; right button: paint with the secondary colour; "
        "Alt+click: pick the primary colour")},
    {"keysShapes",
     N_("Shift: solid rectangle or ellipse; Escape: drop the shape or the selection, or close this "
        "help")},
    {"keysSelection",
     N_("Delete: fill the selection with the secondary colour; Ctrl+C, Ctrl+X: copy or cut the "
        "selection as a picture")},
    {"replaceColour", N_("Replace colour")},
    {"flipH", N_("Flip horizontally")},
    {"flipV", N_("Flip vertically")},
    {"rotate", N_("Rotate 90° clockwise")},
    {"shiftLeft", N_("Shift left")},
    {"shiftRight", N_("Shift right")},
    {"shiftUp", N_("Shift up")},
    {"shiftDown", N_("Shift down")},
    {"grid", N_("Grid")},
    {"preview", N_("Actual size and 2×")},
    {"tools", N_("Tools")},
    {"keyboard", N_("Keyboard")},
    {"keysClose", N_("Close")},
    {"keysEntries", N_("0–9, a–f: choose palette entry 0–15")},
    {"keysMove",
     N_("Arrow keys: move the cursor; Space or Enter: paint; hold Space while moving: one stroke")},
    {"keysUndo", N_("Ctrl+Z: undo; Ctrl+Y or Ctrl+Shift+Z: redo")},
    {"keysClipboard",
     N_("Ctrl+C: copy the icon as a picture; Ctrl+V: paste a picture over it, or as a new icon")},
    {"keysHelp", N_("?: show or hide this help")},
    // TRANSLATORS: what stands between two keys of a list in the keyboard help ("P: Pencil, G: Fill")
    {"listSeparator", N_(", ")},
    {"status", N_("x %d, y %d: %s")},
    {"unchanged", N_("Nothing was changed.")},
    {"openOver",
     N_("Your changes have not been downloaded. Open the file instead of them? (Undo brings them back.)")},
    {"dragHint", N_("Drag an icon to move it.")},
    {"language", N_("Language")},
    {"restore", N_("Work from your last visit was kept. Restore it?")},
    {"restoreSeveral", N_("Work from %d earlier visits was kept. Restore it?")},
    {"restoreYes", N_("Restore")},
    {"restoreNo", N_("Discard")},
    // A file refused: its name, the data file's, the line and column, the reason.
    {"notDataAt", N_("%s is not a %s data file (line %d, column %d: %s).")},
    {"notData", N_("%s is not a %s data file (%s).")},
    // A picture opened as a data file: its name and the button that adds pictures.
    {"pictureNotData", N_("%s is a picture, not a data file: use %s to add it as an icon.")},
    // A file refused as a picture that is none: its name and the reason; a data file: its name
    // and the button that opens data files.
    {"notPicture", N_("%s is not a picture this page reads (%s).")},
    {"dataNotPicture", N_("%s is a data file, not a picture: use %s to open it.")},
    // What the browser refused the page, in its own words.
    {"pasteRefused",
     N_("The browser did not let the page read the clipboard. Press Ctrl+V to paste instead.")},
    {"pasteNone", N_("The clipboard holds no picture.")},
    {"copyRefused", N_("The browser did not let the page write to the clipboard: nothing was copied.")},
    {"downloadRefused", N_("The browser did not download %s.")},
    {"storageFull", N_("The browser has no room to keep your work until your next visit: download it before "
                       "you leave the page.")},
};

// pageText gives the page's text of the key, in the language chosen; "" for a key it does not
// have.
const char *pageText(const char *key) {
    for (const PageText &page : pageTexts) {
        if (std::strcmp(page.key, key) == 0) {
            return _(page.english);
        }
    }
    return "";
}

// give keeps the string for the page and gives its characters; giveBytes keeps the bytes.
const char *give(const std::string &value) {
    givenText = value;
    return givenText.c_str();
}

const unsigned char *giveBytes(std::vector<unsigned char> bytes) {
    output = std::move(bytes);
    return output.data();
}

// valid says whether there is a record of the place.
bool valid(int record) { return record >= 0 && record < static_cast<int>(records.size()); }

// nameOf gives the bitmap file name of the record number, as the unpacker names it.
std::string nameOf(const std::string &number) {
    char name[fileStrSize];
    buildName(number.c_str(), name);
    return name;
}

// load reads a data file's raw bytes as the unpacker does: the text as read, checked whole. It
// returns false with why it is refused in message, the file named as name.
bool load(const char *name, const unsigned char *raw, int size, std::vector<Record> *opened) {
    const DataLoad checked = loadDataText(reinterpret_cast<const char *>(raw), size, strData);
    if (checked.status != loaded) {
        const Refusal &refusal = checked.refusal;  // the page passes bytes: the file opened and was read
        // In plain words first, the place and the reason after, as a page tells it.
        message = refusal.line > 0 ? formatted(pageText("notDataAt"), name, dataFileName, refusal.line,
                                               refusal.column, refusal.what)
                                   : formatted(pageText("notData"), name, dataFileName, refusal.what);
        return false;
    }
    opened->clear();
    for (int pos = 0, line = 0; line < checked.recordCount; line++) {
        Record record{};
        char cntStr[cntStrSize];
        pos = readRecord(strData, checked.length, pos, cntStr, record.bytes);
        record.number = cntStr;
        opened->push_back(record);
    }
    return true;
}

// numbersWith gives the records' numbers in order, and extra after them when it is given.
std::vector<std::string> numbersWith(const std::string *extra) {
    std::vector<std::string> numbers(records.size());
    std::transform(records.begin(), records.end(), numbers.begin(),
                   [](const Record &record) { return record.number; });
    if (extra != nullptr) {
        numbers.push_back(*extra);
    }
    return numbers;
}

// whyNotNumber says why a record may not take number (besides record skip, when it is one
// being renumbered): another has it, or the records would no longer fit. Empty when it may.
std::string whyNotNumber(const std::string &given, const std::string &number, int skip) {
    for (int i = 0; i < static_cast<int>(records.size()); i++) {
        if (i != skip && records[i].number == number) {
            return repeatedNumberReason(nameOf(number), given, number);
        }
    }
    std::vector<std::string> numbers = numbersWith(skip < 0 ? &number : nullptr);
    if (skip >= 0) {
        numbers[skip] = number;
    }
    return sizeReason(numbers);
}

// numberFor gives the number for a picture the user adds: its name's, when it is named as the
// packer takes a number from a name (qjbmp<number>.bmp, .png or .gif, in either case, as
// Windows names them, where the files mostly come from), else one more than the largest number
// in use (1 when there is none), or when that would be too long the smallest one free.
std::string numberFor(const char *name) {
    char cntStr[cntStrSize];
    if (parseNumberedName(name, true, cntStr)) {
        return cntStr;
    }
    long largest = 0;
    for (const Record &record : records) {
        if (!record.number.empty()) {
            largest = std::max(largest, std::strtol(record.number.c_str(), nullptr, 10));
        }
    }
    std::string number = std::to_string(largest + 1);
    for (long free = 0; number.size() > numberMaxChars; free++) {
        const std::string candidate = std::to_string(free);
        if (std::none_of(records.begin(), records.end(),
                         [&](const Record &record) { return record.number == candidate; })) {
            number = candidate;
        }
    }
    return number;
}

// refuse leaves why, the file named as name, for qj_message, and returns false.
bool refuse(const char *name, const std::string &why) {
    message = formatted("%s: %s", name, why.c_str());
    return false;
}

// refusePicture refuses a file as a picture: a picture by the packer's words; a file that is no
// picture at all in plain words first, the reason after, and a data file told to be one.
bool refusePicture(const char *name, const unsigned char *file, int size, const std::string &why) {
    if (qjIsPicture(file, size) != 0) {
        return refuse(name, why);
    }
    std::vector<Record> loaded;
    message = load(name, file, size, &loaded) ? formatted(pageText("dataNotPicture"), name, pageText("open"))
                                              : formatted(pageText("notPicture"), name, why.c_str());
    return false;
}

// rgbOf gives the colour as 0xRRGGBB.
int rgbOf(const Rgb &colour) { return colour.red << 16 | colour.green << 8 | colour.blue; }

// editorOf gives the editor of the record; one that edits nothing for a record that is not there.
BitmapEditor editorOf(int record) { return BitmapEditor(valid(record) ? records[record].bytes : nullptr); }

}  // namespace

// qj_alloc and qj_free hold the bytes the page passes in.
QJBMP_EXPORT(qj_alloc) void *qjAlloc(int size) { return std::malloc(size > 0 ? size : 1); }
QJBMP_EXPORT(qj_free) void qjFree(void *bytes) { std::free(bytes); }

// qj_output_size gives the size of the bytes last given; qj_message, the reason last left.
QJBMP_EXPORT(qj_output_size) int qjOutputSize() { return static_cast<int>(output.size()); }
QJBMP_EXPORT(qj_message) const char *qjMessage() { return message.c_str(); }

// qj_language chooses the language: Japanese (the built-in catalogue) or English.
QJBMP_EXPORT(qj_language) void qjLanguage(int japanese) { useBuiltInCatalogue(japanese != 0); }

// qj_text gives the page's text of the key (pageText).
QJBMP_EXPORT(qj_text) const char *qjText(const char *key) { return pageText(key); }

// qj_text_number is qj_text for a text with a number in it (its %d).
QJBMP_EXPORT(qj_text_number) const char *qjTextNumber(const char *key, int number) {
    return give(formatted(qjText(key), number));
}

// qj_text_with is qj_text for a text with one or two strings in it (its %s).
QJBMP_EXPORT(qj_text_with) const char *qjTextWith(const char *key, const char *first, const char *second) {
    return give(formatted(qjText(key), first, second));
}

// qj_text_line is qj_text for a text naming a line of a file: the file's name, the line's
// number, the line.
QJBMP_EXPORT(qj_text_line)
const char *qjTextLine(const char *key, const char *name, int line, const char *text) {
    return give(formatted(qjText(key), name, line, text));
}

// qj_status gives the status line: the pixel x, y and the name of its palette entry's colour.
QJBMP_EXPORT(qj_status) const char *qjStatus(int x, int y, const char *colour) {
    return give(formatted(qjText("status"), x, y, colour));
}

// qj_data_read_most and qj_picture_read_most give the most bytes of a data file, and of a
// picture file, that are worth reading: the page passes no more of a file than this.
QJBMP_EXPORT(qj_data_read_most) int qjDataReadMost() { return rawDataSize; }
QJBMP_EXPORT(qj_picture_read_most) int qjPictureReadMost() { return pictureFileMax + 1; }

// qj_file_name gives the file names of the downloads: 0 the data file, 1 the bitmaps' zip, 2
// the sheet.
QJBMP_EXPORT(qj_file_name) const char *qjFileName(int which) {
    return give(which == 0   ? dataFileName
                : which == 1 ? std::string(bitmapFolderName) + ".zip"
                             : sheetFileName);
}

// qj_check says whether a data file would open, the work left as it is; 0 with the reason in
// qj_message when not.
QJBMP_EXPORT(qj_check) int qjCheck(const char *name, const unsigned char *raw, int size) {
    std::vector<Record> loaded;
    return static_cast<int>(load(name, raw, size, &loaded));
}

// qj_open opens a data file: on success its records replace the work; refused, the work stays.
QJBMP_EXPORT(qj_open) int qjOpen(const char *name, const unsigned char *raw, int size) {
    std::vector<Record> loaded;
    if (!load(name, raw, size, &loaded)) {
        return 0;
    }
    records = std::move(loaded);
    openedCrlf = size > 1 && std::search(raw, raw + size, crlfBytes, crlfBytes + 2) != raw + size;
    return 1;
}

// qj_stem gives a record's bitmap file name without its extension, for the files made of it
// but the bitmap.
QJBMP_EXPORT(qj_stem) const char *qjStem(int record) {
    if (!valid(record)) {
        return give("");
    }
    const std::string name = nameOf(records[record].number);
    return give(name.substr(0, name.size() - std::strlen(fileStr2)));
}

// qj_count gives the number of records; qj_number and qj_name a record's number and bitmap
// file name.
QJBMP_EXPORT(qj_count) int qjCount() { return static_cast<int>(records.size()); }
QJBMP_EXPORT(qj_number) const char *qjNumber(int record) {
    return give(valid(record) ? records[record].number : "");
}
QJBMP_EXPORT(qj_name) const char *qjName(int record) {
    return give(valid(record) ? nameOf(records[record].number) : "");
}

// qj_usage says how many characters of a data file the records take, as a sentence.
QJBMP_EXPORT(qj_usage) const char *qjUsage() {
    const int used = std::accumulate(records.begin(), records.end(), 0, [](int sum, const Record &record) {
        return sum + recordChars(static_cast<int>(record.number.size()));
    });
    return give(formatted(_("%d of the %d characters of a data file used"), used, strDataSize));
}

// qj_side gives the picture's side in pixels, and qj_rgba a record's pixels as RGBA rows, top
// row first; 0 for a record that is not a 16x16 picture the decoder reads.
QJBMP_EXPORT(qj_side) int qjSide() { return pictureSide; }
QJBMP_EXPORT(qj_rgba) const unsigned char *qjRgba(int record) {
    Pixels pixels{};
    if (!valid(record) || !readPicture(records[record].bytes, bitmapBytes, &pixels)) {
        return nullptr;
    }
    std::vector<unsigned char> rgba;
    for (const Rgb &pixel : pixels.at) {
        rgba.insert(rgba.end(), {pixel.red, pixel.green, pixel.blue, 255});
    }
    return giveBytes(rgba);
}

// qj_state gives the work as a data file's text with LF, to keep it in the browser and for
// undo; qj_restore takes it back.
QJBMP_EXPORT(qj_state) const unsigned char *qjState() {
    std::vector<unsigned char> state;
    char line[recordLineMax];
    for (const Record &record : records) {
        const int length = encodeRecord(record.number.c_str(), record.bytes, false, line);
        state.insert(state.end(), line, line + length);
    }
    return giveBytes(state);
}
QJBMP_EXPORT(qj_restore) int qjRestore(const unsigned char *state, int size) {
    return qjOpen(dataFileName, state, size);
}

// qj_save_data gives the data file to download, made as qjbmp-pack makes it, and refused as it
// refuses one: no records, a number twice (which a data file may hold, but the second bitmap
// would replace the first), or records that do not fit; 0 then.
QJBMP_EXPORT(qj_save_data) const unsigned char *qjSaveData(int crlf) {
    if (records.empty()) {
        message = noRecordsReason();
        return nullptr;
    }
    std::vector<unsigned char> bitmaps;
    for (const Record &record : records) {
        bitmaps.insert(bitmaps.end(), record.bytes, record.bytes + bitmapBytes);
    }
    const std::vector<std::string> numbers = numbersWith(nullptr);
    int first = 0;
    const int repeated = findRepeatedNumber(numbers, &first);
    if (repeated >= 0) {
        message = repeatedNumberReason(nameOf(numbers[first]), nameOf(numbers[repeated]), numbers[repeated]);
        return nullptr;
    }
    std::string why = sizeReason(numbers);
    std::string packed;
    if (!why.empty() || !packText(numbers, bitmaps.data(), crlf != 0, &packed, &why)) {
        message = why;
        return nullptr;
    }
    return giveBytes(std::vector<unsigned char>(packed.begin(), packed.end()));
}

// qj_save_zip gives the bitmaps as qjbmp-unpack writes them into its folder: one file per
// number, a later record's bytes replacing an earlier one's of the same number.
QJBMP_EXPORT(qj_save_zip) const unsigned char *qjSaveZip() {
    std::vector<ZipEntry> entries;
    for (const Record &record : records) {
        const std::string name = std::string(bitmapFolderName) + "/" + nameOf(record.number);
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const ZipEntry &earlier) { return earlier.name == name; });
        if (entry == entries.end()) {
            entry = entries.insert(entries.end(), {name, {}});
        }
        entry->bytes.assign(record.bytes, record.bytes + bitmapBytes);
    }
    return giveBytes(storedZip(entries));
}

// qj_save_sheet gives the sheet as qjbmp-sheet draws it with its defaults; 0 when there is no
// record or the encoder fails.
QJBMP_EXPORT(qj_save_sheet) const unsigned char *qjSaveSheet() {
    if (records.empty()) {
        message = _("no records; refusing to draw an empty sheet");
        return nullptr;
    }
    std::vector<SheetCell> cells;
    for (const Record &record : records) {
        SheetCell cell{};
        cell.number = record.number;
        cell.isPicture = readPicture(record.bytes, bitmapBytes, &cell.pixels);
        cells.push_back(cell);
    }
    const SheetLayout layout =
        layOutSheet(static_cast<int>(cells.size()), sheetScaleDefault, sheetColumnsDefault);
    std::vector<unsigned char> png;
    if (!encodeSheetPng(drawSheet(layout, cells), layout.width, layout.height, &png)) {
        message = _("the PNG encoder failed");
        return nullptr;
    }
    return giveBytes(png);
}

// qj_add adds a file as the last record, by the packer's rules: its number from its name, or
// the next one free, and its bytes as they stand (246 of them) or converted from a picture.
QJBMP_EXPORT(qj_add) int qjAdd(const char *name, const unsigned char *file, int size) {
    Record record{};
    record.number = numberFor(name);
    if (const std::string why = whyNotNumber(name, record.number, -1); !why.empty()) {
        message = why;
        return 0;
    }
    std::string why;
    if (!bitmapOfFile(file, size, record.bytes, &why)) {
        return static_cast<int>(refusePicture(name, file, size, why));
    }
    records.push_back(record);
    return 1;
}

// qj_replace replaces a record's bitmap with a file's, by the same rules; its number stays.
QJBMP_EXPORT(qj_replace) int qjReplace(int record, const char *name, const unsigned char *file, int size) {
    std::string why;
    unsigned char bytes[bitmapBytes];
    if (!valid(record)) {
        return static_cast<int>(refuse(name, why));
    }
    if (!bitmapOfFile(file, size, bytes, &why)) {
        return static_cast<int>(refusePicture(name, file, size, why));
    }
    std::memcpy(records[record].bytes, bytes, bitmapBytes);
    return 1;
}

// qj_delete deletes a record.
QJBMP_EXPORT(qj_delete) void qjDelete(int record) {
    if (valid(record)) {
        records.erase(records.begin() + record);
    }
}

// qj_move moves a record to the place to, the others keeping their order.
QJBMP_EXPORT(qj_move) void qjMove(int record, int to) {
    if (valid(record) && valid(to)) {
        const Record moved = records[record];
        records.erase(records.begin() + record);
        records.insert(records.begin() + to, moved);
    }
}

// qj_renumber gives a record a new number: one the unpacker reads, that no other record has,
// with which the records still fit.
QJBMP_EXPORT(qj_renumber) int qjRenumber(int record, const char *number) {
    if (!valid(record)) {
        return 0;
    }
    Refusal refusal{};
    if (!checkRecordNumber(number, &refusal)) {
        message = refusal.what;
        return 0;
    }
    for (int i = 0; i < static_cast<int>(records.size()); i++) {
        if (i != record && records[i].number == number) {
            message = formatted(_("%s already has record number '%s': %s renumbered so would replace it when "
                                  "unpacked"),
                                nameOf(number).c_str(), number, nameOf(records[record].number).c_str());
            return 0;
        }
    }
    if (const std::string why = whyNotNumber(nameOf(number), number, record); !why.empty()) {
        message = why;
        return 0;
    }
    records[record].number = number;
    return 1;
}

// qj_editable says whether the editor (src/picture/editor) edits a record: in place, when the
// BMP reader reads it as a 16x16 picture of 4 bits through a palette, uncompressed, only its
// pixels' indices and its palette's colours changed; any other record can only be replaced.
QJBMP_EXPORT(qj_editable) int qjEditable(int record) { return static_cast<int>(editorOf(record).editable()); }
// qj_entries says how many palette entries an editable record has (16 but for a BMP of a
// shorter palette); 0 for another record.
QJBMP_EXPORT(qj_entries) int qjEntries(int record) { return editorOf(record).entries(); }
// qj_colour gives the palette entry's colour as 0xRRGGBB, and qj_index a pixel's index; -1
// when not editable.
QJBMP_EXPORT(qj_colour) int qjColour(int record, int entry) {
    Rgb colour{};
    return editorOf(record).colour(entry, &colour) ? rgbOf(colour) : -1;
}
QJBMP_EXPORT(qj_index) int qjIndex(int record, int x, int y) { return editorOf(record).index(x, y); }

// qj_set_colour, qj_paint, qj_fill, qj_replace_colour and qj_transform edit a record; each
// returns 0 and changes nothing when the record is not editable or a figure is out of range.
QJBMP_EXPORT(qj_set_colour) int qjSetColour(int record, int entry, int rgb) {
    const Rgb colour = {static_cast<unsigned char>(rgb >> 16 & 255),
                        static_cast<unsigned char>(rgb >> 8 & 255), static_cast<unsigned char>(rgb & 255)};
    return static_cast<int>(editorOf(record).setColour(entry, colour));
}
QJBMP_EXPORT(qj_paint) int qjPaint(int record, int x, int y, int entry) {
    return static_cast<int>(editorOf(record).paint(x, y, entry));
}
// qj_fill is the flood fill: the pixel and every pixel of its index joined to it side by side.
QJBMP_EXPORT(qj_fill) int qjFill(int record, int x, int y, int entry) {
    return static_cast<int>(editorOf(record).fill(x, y, entry));
}
// qj_replace_colour paints every pixel of palette entry from with entry to, wherever it stands.
QJBMP_EXPORT(qj_replace_colour) int qjReplaceColour(int record, int from, int to) {
    return static_cast<int>(editorOf(record).replaceColour(from, to));
}
// qj_transform turns the picture: 0 flipped left to right, 1 top to bottom, 2 rotated a quarter
// clockwise, 3 to 6 shifted one pixel left, right, up or down, the pixel pushed off one edge
// coming back at the other (Turn's order).
QJBMP_EXPORT(qj_transform) int qjTransform(int record, int how) {
    return static_cast<int>(how >= 0 && how < turnCount &&
                            editorOf(record).transform(static_cast<Turn>(how)));
}

// qj_new adds a new icon after the last record: white, in the standard palette, numbered as a
// picture added without a bitmap's name is. Its place, or -1 (the reason in qj_message) when
// the records would no longer fit.
QJBMP_EXPORT(qj_new) int qjNew() {
    Record record{};
    record.number = numberFor("");
    if (const std::string why = whyNotNumber(nameOf(record.number), record.number, -1); !why.empty()) {
        message = why;
        return -1;
    }
    writeNewIcon(record.bytes);
    records.push_back(record);
    return static_cast<int>(records.size()) - 1;
}

// qj_duplicate puts a copy of a record's bytes just after it, under the next free number; it
// gives its place, or -1.
QJBMP_EXPORT(qj_duplicate) int qjDuplicate(int record) {
    if (!valid(record)) {
        return -1;
    }
    Record copy = records[record];
    copy.number = numberFor("");
    if (const std::string why = whyNotNumber(nameOf(copy.number), copy.number, -1); !why.empty()) {
        message = why;
        return -1;
    }
    records.insert(records.begin() + record + 1, copy);
    return record + 1;
}

// qj_bitmap gives a record's 246 bytes, as qjbmp-unpack writes them to its bitmap file (qj_name).
QJBMP_EXPORT(qj_bitmap) const unsigned char *qjBitmap(int record) {
    if (!valid(record)) {
        return nullptr;
    }
    return giveBytes(std::vector<unsigned char>(records[record].bytes, records[record].bytes + bitmapBytes));
}

// qj_png gives a record's picture as a 16x16 PNG (for the clipboard), which added back gives
// its pixels; 0 for a record that is no picture.
QJBMP_EXPORT(qj_png) const unsigned char *qjPng(int record) {
    Pixels pixels{};
    std::vector<unsigned char> png;
    if (!valid(record) || !readPicture(records[record].bytes, bitmapBytes, &pixels) ||
        !writePng(std::vector<Rgb>(std::begin(pixels.at), std::end(pixels.at)), pictureSide, pictureSide,
                  &png)) {
        return nullptr;
    }
    return giveBytes(png);
}

// qj_is_picture says whether a file dropped is a picture to add (PNG, GIF, BMP, or a record's
// 246 bytes) rather than a data file to open.
QJBMP_EXPORT(qj_is_picture) int qjIsPicture(const unsigned char *file, int size) {
    int width = 0;
    int height = 0;
    int channels = 0;
    return static_cast<int>(takenAsItStands(file, size) || looksLikeBmp(file, size) ||
                            looksLikeGif(file, size) ||
                            stbi_info_from_memory(file, size, &width, &height, &channels) != 0);
}

// qj_opened_crlf says whether the data file last opened ended its lines with CR LF, as it is
// then saved again.
QJBMP_EXPORT(qj_opened_crlf) int qjOpenedCrlf() { return static_cast<int>(openedCrlf); }

// qj_entry_name gives a palette entry's name for a screen reader: its place, and its colour by
// name when it is one of the standard 16, and as #rrggbb.
QJBMP_EXPORT(qj_entry_name) const char *qjEntryName(int record, int entry) {
    Rgb colour{};
    if (!editorOf(record).colour(entry, &colour)) {
        return give("");
    }
    const char *hex = nullptr;
    std::string rgb = formatted("#%02x%02x%02x", colour.red, colour.green, colour.blue);
    for (int k = 0; k < pictureMaxColours; k++) {
        if (windowsColours[k] == colour) {
            hex = _(colourNames[k]);
        }
    }
    return give(hex != nullptr ? formatted(_("Palette entry %d: %s, %s"), entry, hex, rgb.c_str())
                               : formatted(_("Palette entry %d: %s"), entry, rgb.c_str()));
}
