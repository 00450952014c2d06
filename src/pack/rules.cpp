/*
 * Decides what may go into a data file and builds its text, printing nothing: refusals and
 * warnings go back to the caller as translated strings. In qjbmp-pack each file becomes a bitmap
 * first, and sizeReason must return empty before packText encodes the records. Numbers and bitmaps
 * run in parallel, record i's bitmap starting at i * bitmapBytes.
 */
#include "rules.h"

#include <cstring>
#include <map>

#include "bitmapname.h"
#include "datafile.h"
#include "formatted.h"
#include "messages.h"
#include "picture.h"

bool bitmapOfFile(const unsigned char *file, int size, unsigned char *bitmap, std::string *why) {
    if (takenAsItStands(file, size)) {
        std::memcpy(bitmap, file, bitmapBytes);
        return true;
    }
    // The caller's buffer holds pictureFileMax + 1 bytes, so a longer file arrives here with
    // exactly that size and is refused, not converted from a cut-off copy.
    if (size > pictureFileMax) {
        *why = formatted(_("more than %d bytes, too large for a picture this tool reads"), pictureFileMax);
        return false;
    }
    return pictureToBitmap(file, size, bitmap, why);
}

std::string asItStandsWarning(const unsigned char *file, int size) {
    return takenAsItStands(file, size) && !isSixteenColourBitmap(file, size)
               ? _("packed as it stands: not a 16x16 16-colour bitmap")
               : "";
}

int findRepeatedNumber(const std::vector<std::string> &numbers, int *first) {
    std::map<std::string, int> seen;
    for (int i = 0; i < static_cast<int>(numbers.size()); i++) {
        // emplace leaves an existing entry alone, so at->second is the earlier index. Numbers
        // compare as text: "7", "07", "7" returns 2 with *first 0.
        const auto [at, added] = seen.emplace(numbers[i], i);
        if (!added) {
            *first = at->second;
            return i;
        }
    }
    return -1;
}

std::string repeatedNumberReason(const std::string &first, const std::string &second,
                                 const std::string &number) {
    return formatted(
        _("%s and %s both give record number '%s'; unpacked, the second would replace the first"),
        first.c_str(), second.c_str(), number.c_str());
}

std::string noRecordsReason() {
    return formatted(_("no bitmap to pack (%s<number>.bmp); refusing to write an empty data file"),
                     bitmapPrefixStr);
}

std::string sizeReason(const std::vector<std::string> &numbers) {
    long long characters = 0;  // no overflow, however many operands
    int fitting = 0;
    for (const std::string &number : numbers) {
        characters += recordChars(static_cast<int>(number.size()));
        // The running total never shrinks, so this counts the leading records that fit.
        fitting += characters <= strDataSize ? 1 : 0;
    }
    if (characters <= strDataSize) {
        return "";
    }
    return formatted(
        _("the %s records take %s characters, more than the %d of a data file; the first %d fit"),
        std::to_string(numbers.size()).c_str(), std::to_string(characters).c_str(), strDataSize, fitting);
}

bool packText(const std::vector<std::string> &numbers, const unsigned char *bitmaps, bool crlf,
              std::string *text, std::string *why) {
    text->clear();
    char line[recordLineMax];
    for (std::size_t i = 0; i < numbers.size(); i++) {
        // encodeRecord returns the length it wrote, so line is reused without clearing.
        text->append(line, encodeRecord(numbers[i].c_str(), bitmaps + i * bitmapBytes, crlf, line));
    }
    // Checked with the unpacker's own code before it leaves the program.
    static char strData[strDataSize];
    const DataLoad checked = loadDataText(text->data(), static_cast<int>(text->size()), strData);
    // The count is compared too, as a text could load yet yield a different number of records.
    if (checked.status != loaded || checked.recordCount != static_cast<int>(numbers.size())) {
        const Refusal &refusal = checked.refusal;
        *why = formatted(_("internal error: the data file made would be refused at %d:%d: %s"), refusal.line,
                         refusal.column, refusal.what);
        return false;
    }
    return true;
}
