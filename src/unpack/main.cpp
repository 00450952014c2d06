// qjbmp-unpack: unpacks the bitmaps of QJbmp.dat in the current folder into qjimg/.
//
// One run: load the data file, refuse it whole if any line is not a record, then write
// one bitmap file per record in file order. Arguments are ignored, but for a request for the
// help or the version standing alone, which is answered and nothing else done.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "about.h"
#include "bitmapname.h"
#include "datafile.h"
#include "diagnostic.h"
#include "exitstatus.h"
#include "messages.h"
#include "record.h"
#include "wholefile.h"

const char programName[] = "qjbmp-unpack";

namespace {

// noDataFileStr is "ビットマップデータファイルがありません。" (there is no bitmap data file) in
// Shift_JIS, code page 932, with its line end. The only text the tool writes to standard output.
constexpr char noDataFileStr[] =
    "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x5e\x83\x74"
    "\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
static_assert(sizeof noDataFileStr - 1 == 41);

char strData[strDataSize];  // the data file as read, for the whole run

// Request is what the arguments ask for.
enum Request { unpack, help, version };

// request gives what the arguments ask for: the help or the version when that is the only
// argument (-h, --help, -V, --version, and /? on Windows, as with the programs that come with
// Windows); otherwise the run, whatever they are.
Request request(int argc, char **argv) {
    if (argc != 2) {
        return unpack;
    }
    const char *word = argv[1];
    if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
        return help;
    }
#ifdef _WIN32
    if (std::strcmp(word, "/?") == 0) {
        return help;
    }
#endif
    return std::strcmp(word, "-V") == 0 || std::strcmp(word, "--version") == 0 ? version : unpack;
}

// answer shows the help or the version: status 0 when it is out, 3 when it cannot be written.
int answer(Request asked) {
    static char text[4096];
    int length = 0;
    if (asked == version) {
        length = versionText(text, sizeof text);
    } else {
        // The %s is the bitmaps' folder and prefix as this platform writes paths.
        const int head =
            std::snprintf(text, sizeof text,
                          _("Usage: qjbmp-unpack\n"
                            "Unpack the records of QJbmp.dat in the current folder, each into its own\n"
                            "246-byte bitmap %s<number>.bmp. The folder qjimg must exist.\n"
                            "Any other argument is ignored.\n"
                            "\n"),
                          fileStr1);
        int rest = std::snprintf(text + head, sizeof text - head, "%-*s%s\n", helpColumn, "  -h, --help",
                                 _(helpOptionStr));
#ifdef _WIN32
        // /? asks for the help too, as with the programs that come with Windows.
        rest += std::snprintf(text + head + rest, sizeof text - head - rest, "%-*s%s\n", helpColumn, "  /?",
                              _(helpOptionStr));
#endif
        rest += std::snprintf(text + head + rest, sizeof text - head - rest, "%-*s%s\n%s", helpColumn,
                              "  -V, --version", _(versionOptionStr),
                              _("\n"
                                "Exit status: 0 done; 1 QJbmp.dat cannot be opened (a Japanese message\n"
                                "in Shift_JIS on standard output); 2 QJbmp.dat refused, nothing written;\n"
                                "3 a bitmap could not be written (it keeps its earlier contents).\n"));
        length = head + rest;  // the texts are known, and far shorter than text
    }
    if (!showText(text, length)) {
        complainErrno(_("standard output"));
        return exitWriteFailed;
    }
    return exitDone;
}

}  // namespace

int main(int argc, char **argv) {
    // From the start: a file-size limit is then a failed write of the help text too.
    stopOnSignals();
    const Request asked = request(argc, argv);
    if (asked != unpack) {
        return answer(asked);
    }
    const DataLoad load = loadDataFile(strData);
    if (load.status == noDataFile) {
        // A message that could not be shown is told on standard error; the status stays 1.
        if (std::fwrite(noDataFileStr, 1, sizeof noDataFileStr - 1, stdout) != sizeof noDataFileStr - 1 ||
            std::fflush(stdout) != 0) {
            complainErrno(_("standard output"));
        }
        // A data file that another program holds open (on Windows) is there all the same: the
        // reason beside the message, on standard error, and nothing else said or done.
        if (load.error == EBUSY) {
            errno = load.error;
            complainErrno(dataFileName);
        }
        return exitUnreadable;
    }
    if (load.status != loaded) {
        return complainLoad(dataFileName, load);
    }

    char fileStr[fileStrSize];
    int pos = 0;
    for (int record = 0; record < load.recordCount; record++) {
        pos = convertRecord(strData, load.length, pos, fileStr);
        if (pos < 0) {
            const int failure = errno;
            endReplacements();
            char note[256];
            (void)std::snprintf(note, sizeof note, _("the folder %s must exist here"), bitmapFolderName);
            errno = failure;
            complainErrno(fileStr, failure == ENOENT ? note : nullptr);
            return exitWriteFailed;
        }
    }
    endReplacements();
    return exitDone;
}
