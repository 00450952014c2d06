// libFuzzer target: arbitrary bytes as a data file, through the unpacker's own reading,
// checking, loading and walking, and through the packer's encoding (in memory, no files).
// Besides crashes it aborts on wrong answers: a text of the wrong length, a refusal placed
// outside the text, an accepted record whose bytes do not re-encode to its digits, an accepted
// text that the packer would not write again as it stands, a record the packer writes that the
// unpacker refuses or decodes into other bytes, or a loading that says otherwise than its steps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile.h"
#include "diagnostic.h"

// programName is the name the diagnostics go by, which the file writing linked with the data
// file's loading needs; nothing here writes one.
const char programName[] = "qjbmp-fuzz";

namespace {

// require aborts, saying what, unless holds.
void require(bool holds, const char *what) {
    if (!holds) {
        (void)std::fprintf(stderr, "qjbmp-fuzz: %s\n", what);
        std::abort();
    }
}

// expectedLength gives the length the raw bytes read as: up to the first Ctrl-Z, less one for
// each CR LF.
long expectedLength(const std::string &raw) {
    const std::string text = raw.substr(0, raw.find('\x1a'));
    long pairs = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        pairs++;
    }
    return static_cast<long>(text.size()) - pairs;
}

// checkRefusal checks that the refusal names a line of the text, a column of that line (or
// the place just past it) and a reason.
void checkRefusal(const std::vector<char> &text, const Refusal &refusal) {
    int line = 1;
    int lineStart = 0;
    for (int i = 0; i < static_cast<int>(text.size()) && line < refusal.line; i++) {
        if (text[i] == '\n') {
            line++;
            lineStart = i + 1;
        }
    }
    require(refusal.line >= 1 && line == refusal.line, "refusal names a line the text does not have");
    int lineLength = 0;
    while (lineStart + lineLength < static_cast<int>(text.size()) && text[lineStart + lineLength] != '\n') {
        lineLength++;
    }
    // The column may be the line feed itself, or the place just past the text's end.
    require(refusal.column >= 1 && refusal.column <= lineLength + 1,
            "refusal names a column outside its line");
    require(std::strlen(refusal.what) > 0, "refusal without a reason");
}

// checkEncodedRecord checks one record made by the packer from the input's first bytes: the
// bitmap, then a number whose digits and length come from the bytes after it, LF or CR LF by
// the last byte.
void checkEncodedRecord(const std::uint8_t *data, std::size_t size) {
    if (size < bitmapBytes + 1) {
        return;
    }
    const int numberLength = data[bitmapBytes] % (numberMaxChars + 1);
    char number[cntStrSize] = {};
    for (int i = 0; i < numberLength; i++) {
        const std::size_t at = bitmapBytes + 1 + i;
        number[i] = static_cast<char>('0' + (at < size ? data[at] % 10 : 0));
    }
    const bool crlf = (data[size - 1] & 1) != 0;
    char line[recordLineMax];
    const int length = encodeRecord(number, data, crlf, line);
    static char strData[strDataSize];
    const DataLoad load = loadDataText(line, length, strData);
    require(load.status == loaded && load.recordCount == 1, "the unpacker refuses an encoded record");
    require(load.length == recordChars(numberLength), "an encoded record reads as the wrong length");
    char cntStr[cntStrSize];
    unsigned char bytes[bitmapBytes];
    require(readRecord(strData, load.length, 0, cntStr, bytes) >= load.length,
            "an encoded record reads as more");
    require(std::memcmp(cntStr, number, cntStrSize) == 0, "an encoded record's number reads back otherwise");
    require(std::memcmp(bytes, data, bitmapBytes) == 0, "an encoded record decodes into other bytes");
}

// checkRecordsDecode walks the accepted records: each must decode into bytes that re-encode to its
// digits, and the records as the packer writes them again (LF line ends) must be the text itself,
// with the line feed that its last record may lack.
void checkRecordsDecode(const std::vector<char> &text, int recordCount) {
    const char *digitsOf = "0123456789abcdef";
    const int length = static_cast<int>(text.size());
    std::string canonical;
    int pos = 0;
    for (int record = 0; record < recordCount; record++) {
        require(pos < length, "more records than text");
        const RecordSpan span = recordAt(text.data(), length, pos);
        require(span.numberLength <= numberMaxChars, "a record number that is too long accepted");
        require(span.space < length && text[span.space] == ' ', "record number not ended by a space");
        require(span.end <= length, "bitmap runs past the text");
        char cntStr[cntStrSize];
        unsigned char bytes[bitmapBytes];
        require(readRecord(text.data(), length, pos, cntStr, bytes) == span.next,
                "the walk goes on elsewhere than the record ends");
        const std::string number(cntStr);
        require(number == std::string(text.data() + span.number, span.numberLength),
                "the walk reads another number than the record's");
        for (int k = 0; k < bitmapBytes; k++) {
            require(text[span.digits + 2 * k] == digitsOf[bytes[k] >> 4] &&
                        text[span.digits + 2 * k + 1] == digitsOf[bytes[k] & 15],
                    "decoded bytes do not re-encode to the record's digits");
        }
        require(span.end == length || text[span.end] == '\n',
                "record not ended by a line feed or the end of the text");
        char line[recordLineMax];
        canonical.append(line, encodeRecord(number.c_str(), bytes, false, line));
        pos = span.next;
    }
    require(pos >= length, "accepted text holds more than its records");
    std::string expected(text.begin(), text.end());
    if (!expected.empty() && expected.back() != '\n') {
        expected += '\n';
    }
    require(canonical == expected, "an accepted text does not encode again as it stands");
}

}  // namespace

// LLVMFuzzerInitialize sets -max_len. The longest input worth trying is the most the loader
// reads, rawDataSize raw bytes: a longer one is cut there as the loader cuts it. libFuzzer's
// own default (4096) would never reach a full text, so -max_len is added here, from the one
// constant, unless the command line sets it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args(*argv, *argv + *argc);
    static std::string maxLen = "-max_len=" + std::to_string(rawDataSize);
    for (char *arg : args) {
        if (std::strncmp(arg, "-max_len=", 9) == 0) {
            return 0;
        }
    }
    args.push_back(maxLen.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

// LLVMFuzzerTestOneInput takes the input as a data file's raw bytes, through every check above.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    checkEncodedRecord(data, size);
    if (size > rawDataSize) {  // the loader never reads more
        return 0;
    }
    const std::string raw(reinterpret_cast<const char *>(data), size);
    static char strData[strDataSize];
    const int length = readText(raw.data(), static_cast<int>(raw.size()), strData);
    const long expected = expectedLength(raw);
    if (length < 0) {
        require(expected > strDataSize, "a text that fits was taken as too large");
        require(loadDataText(raw.data(), static_cast<int>(raw.size()), strData).status == tooLarge,
                "the loading takes a text that is too large");
        return 0;
    }
    require(length == expected, "text length differs from the raw bytes");

    // An exact-size copy, so that reading one byte past the text is caught.
    const std::vector<char> text(strData, strData + length);
    Refusal refusal{};
    const int recordCount = checkRecords(text.data(), length, &refusal);
    if (recordCount < 0) {
        checkRefusal(text, refusal);
    } else {
        checkRecordsDecode(text, recordCount);
    }
    // The loading the programs use says the same as its steps.
    static char loadedData[strDataSize];
    const DataLoad load = loadDataText(raw.data(), static_cast<int>(raw.size()), loadedData);
    require(load.status == (recordCount < 0 ? notRecords : loaded) && load.length == length &&
                load.recordCount == (recordCount < 0 ? 0 : recordCount),
            "the loading says otherwise than reading and checking");
    require(recordCount >= 0 || (load.refusal.line == refusal.line && load.refusal.column == refusal.column &&
                                 std::strcmp(load.refusal.what, refusal.what) == 0),
            "the loading refuses otherwise than checking");
    return 0;
}
