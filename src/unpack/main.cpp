// qjbmp-unpack: unpacks the bitmaps of QJbmp.dat in the current folder into qjimg/.
//
// One run: load the data file, refuse it whole if any line is not a record, then write
// one bitmap file per record in file order. Arguments are ignored.
#include <cerrno>
#include <cstdio>

#include "bitmapname.h"
#include "datafile.h"
#include "diagnostic.h"
#include "messages.h"
#include "record.h"

const char programName[] = "qjbmp-unpack";

namespace {

enum ExitStatus {
    exitDone = 0,
    exitNoDataFile = 1,   // the data file cannot be opened
    exitRefused = 2,      // the data file is unreadable or not a run of records; nothing written
    exitWriteFailed = 3,  // a bitmap file could not be written; it and earlier ones are whole
};

// "ビットマップデータファイルがありません。" (there is no bitmap data file) in Shift_JIS,
// code page 932, with its line end. The only text the tool writes to standard output.
constexpr char noDataFileStr[] =
    "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x5e\x83\x74"
    "\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
static_assert(sizeof noDataFileStr - 1 == 41);

char strData[strDataSize];  // the data file as read, for the whole run

}  // namespace

int main() {
    int length = 0;
    switch (loadDataFile(strData, &length)) {
    case noDataFile:
        // A message that could not be shown is told on standard error; the status stays 1.
        if (std::fwrite(noDataFileStr, 1, sizeof noDataFileStr - 1, stdout) != sizeof noDataFileStr - 1 ||
            std::fflush(stdout) != 0) {
            complainErrno(_("standard output"));
        }
        return exitNoDataFile;
    case tooLarge:
        complainAbout(dataFileName, _("longer than %d characters"), strDataSize);
        return exitRefused;
    case readFailed:
        complainErrno(dataFileName);
        return exitRefused;
    case loaded:
        break;
    }

    Refusal refusal;
    const int recordCount = checkRecords(strData, length, &refusal);
    if (recordCount < 0) {
        complainAt(dataFileName, refusal.line, refusal.column, refusal.what);
        return exitRefused;
    }

    char fileStr[fileStrSize];
    int pos = 0;
    for (int record = 0; record < recordCount; record++) {
        pos = convertRecord(strData, length, pos, fileStr);
        if (pos < 0) {
            const int failure = errno;
            char note[256];
            (void)std::snprintf(note, sizeof note, _("the folder %s must exist here"), bitmapFolderName);
            errno = failure;
            complainErrno(fileStr, failure == ENOENT ? note : nullptr);
            return exitWriteFailed;
        }
    }
    return exitDone;
}
