// The programs in the user's language: one table of cases, run in English (the C locale, or a
// language without a catalogue) and in Japanese. Each case checks the exit status, the part of
// the text that stays the same in every language (the program, FILE:LINE:COL, the names), and
// that the rest is the catalogue's own text for that language, in UTF-8: on Linux the locale's
// character set (C.UTF-8 here), under wine the one of a process without a console.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "bmps.h"
#include "e2e.h"
#include "pictures.h"
#include "records.h"

namespace {

// japaneseCatalogue reads the translations of po/ja.po, English text to Japanese: the catalogue
// the programs carry.
std::map<std::string, std::string> japaneseCatalogue() {
    std::ifstream po(QJBMP_SOURCE_DIR "/po/ja.po");
    std::map<std::string, std::string> translations;
    std::string id;
    std::string text;
    std::string *filling = nullptr;
    const auto unquote = [](const std::string &quoted) {
        std::string out;
        for (std::size_t i = 1; i + 1 < quoted.size(); i++) {
            if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                const char next = quoted[++i];
                out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            } else {
                out += quoted[i];
            }
        }
        return out;
    };
    const auto keep = [&] {
        if (!id.empty()) {
            translations[id] = text;
        }
        id.clear();
        text.clear();
    };
    for (std::string line; std::getline(po, line);) {
        if (line.rfind("msgid ", 0) == 0) {
            keep();
            id = unquote(line.substr(6));
            filling = &id;
        } else if (line.rfind("msgstr ", 0) == 0) {
            text = unquote(line.substr(7));
            filling = &text;
        } else if (!line.empty() && line[0] == '"' && filling != nullptr) {
            *filling += unquote(line);
        }
    }
    keep();
    return translations;
}

const std::map<std::string, std::string> &catalogue() {
    static const auto loaded = japaneseCatalogue();
    return loaded;
}

// Language is a language a test runs in: the environment that asks for it, and whether the
// programs speak Japanese there.
struct Language {
    const char *name;
    std::vector<std::string> environment;
    bool japanese;
};

// languages are the languages every test of the texts runs in. On Linux the language follows
// the locale; wine takes its UI language from LC_ALL.
const Language languages[] = {
    {"C locale",
     onWindows ? std::vector<std::string>{"LC_ALL=C"} : std::vector<std::string>{"LC_ALL=C", "LANGUAGE=ja"},
     false},
    {"English", {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"}, false},
    {"Japanese",
     onWindows ? std::vector<std::string>{"LC_ALL=ja_JP.UTF-8"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=ja"},
     true},
    // On Linux the catalogue is UTF-8, and is used only in a UTF-8 locale; on Windows the exe
    // converts what it writes, and the language is the UI language alone.
    {"Japanese asked for outside UTF-8", {"LC_ALL=ja_JP.eucJP", "LANGUAGE=ja"}, onWindows},
    // C (or POSIX, its other name) before ja in LANGUAGE: the C locale's English comes first,
    // as gettext takes it.
    {"LANGUAGE=C:ja",
     onWindows ? std::vector<std::string>{"LC_ALL=C"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=C:ja"},
     false},
    {"LANGUAGE=POSIX:ja",
     onWindows ? std::vector<std::string>{"LC_ALL=C"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=POSIX:ja"},
     false},
    // A list that starts with Japanese, alone or with its territory, then English: Japanese.
    {"LANGUAGE=ja:en",
     onWindows ? std::vector<std::string>{"LC_ALL=ja_JP.UTF-8"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=ja:en"},
     true},
    {"LANGUAGE=ja_JP:en",
     onWindows ? std::vector<std::string>{"LC_ALL=ja_JP.UTF-8"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=ja_JP:en"},
     true},
    // English first is not the C locale: no catalogue of English exists, so the next language
    // in the list is taken, as gettext takes it (bash's own messages are Japanese here too).
    {"LANGUAGE=en:ja",
     onWindows ? std::vector<std::string>{"LC_ALL=ja_JP.UTF-8"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=en:ja"},
     true},
    // LC_ALL before LC_MESSAGES and LANG: English asked for a run in a Japanese desktop.
    {"LC_ALL=en_US.UTF-8 over LC_MESSAGES=ja_JP.UTF-8",
     {"LC_ALL=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8", "LANG=ja_JP.UTF-8", "LANGUAGE="},
     false},
    // The messages' locale C or POSIX in a Japanese UTF-8 locale: English, LANGUAGE unread.
    {"LC_MESSAGES=C",
     onWindows ? std::vector<std::string>{"LC_ALL=C"}
               : std::vector<std::string>{"LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=C", "LANG=ja_JP.UTF-8",
                                          "LANGUAGE=ja"},
     false},
    {"LC_MESSAGES=POSIX",
     onWindows ? std::vector<std::string>{"LC_ALL=C"}
               : std::vector<std::string>{"LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=POSIX", "LANG=ja_JP.UTF-8",
                                          "LANGUAGE=ja"},
     false},
};

// in gives the text in the language: the catalogue's for Japanese, the English as it stands
// otherwise; its %s and %d filled in with the arguments.
template <typename... Arguments>
std::string in(const Language &language, const std::string &english, const Arguments &...arguments) {
    std::string text = english;
    if (language.japanese) {
        const auto found = catalogue().find(english);
        if (found == catalogue().end() || found->second.empty()) {
            ADD_FAILURE() << "no Japanese for: " << english;
            return "(no Japanese for: " + english + ")";
        }
        text = found->second;
    }
    static_assert((!std::is_class_v<Arguments> && ...), "printf takes a std::string as its c_str()");
    if constexpr (sizeof...(arguments) == 0) {
        return text;
    } else {
        char filled[2048];
        (void)std::snprintf(filled, sizeof filled, text.c_str(), arguments...);
        return filled;
    }
}

bool hasJapanese(const std::string &text) {
    // UTF-8 of hiragana, katakana and the common kanji all begin with 0xe3 to 0xe9.
    for (unsigned char c : text) {
        if (c >= 0xe3 && c <= 0xe9) {
            return true;
        }
    }
    return false;
}

TEST(Language, EveryKindOfTextInEachLanguage) {
    const std::string badData = record("1", countingBitmap(0)) + "2 " + std::string(100, '0') + "A\n";
    for (const Language &language : languages) {
        RunOptions options;
        options.environment = language.environment;
        const std::string name = language.name;

        {  // a refusal: the place stays, the reason is translated
            const Folder folder;
            folder.write("QJbmp.dat", badData);
            const Result result = folder.run(unpackTool, {}, options);
            EXPECT_EQ(result.status, 2) << name;
            EXPECT_EQ(result.err,
                      lines("qjbmp-unpack: QJbmp.dat:2:103: " +
                            in(language, "%s is not a hexadecimal digit (0-9, a-f)", "'A'") + "\n"))
                << name;
            EXPECT_EQ(hasJapanese(result.err), language.japanese) << name;
        }
        {  // no folder qjimg: the path stays, the note is translated, and the system's reason too,
           // as the catalogue has it on every system and build (not glibc's own words)
            const Folder folder(false);
            folder.write("QJbmp.dat", record("1", countingBitmap(0)));
            const Result result = folder.run(unpackTool, {}, options);
            EXPECT_EQ(result.status, 3) << name;
            const std::string start = lines("qjbmp-unpack: " + shownInQjimg("qjbmp1.bmp") + ": ");
            EXPECT_EQ(result.err.rfind(start, 0), 0u) << name << ": " << result.err;
            const std::string note =
                "(" + in(language, "the folder %s must exist here", "qjimg") + ")" + lines("\n");
            ASSERT_GE(result.err.size(), note.size()) << name;
            EXPECT_EQ(result.err.substr(result.err.size() - note.size()), note) << name << ": " << result.err;
            EXPECT_EQ(result.err, start + in(language, "No such file or directory") + " " + note) << name;
        }
        {  // --help
            const Folder folder;
            const Result result = folder.run(packTool, {"--help"}, options);
            EXPECT_EQ(result.status, 0) << name;
            const std::string usage = in(language,
                                         "Usage: qjbmp-pack [OPTION]... [BITMAP | NUMBER=BITMAP]...\n"
                                         "Pack 246-byte bitmaps into a data file that qjbmp-unpack "
                                         "unpacks into the\n"
                                         "same files.\n"
                                         "\n"
                                         "With no BITMAP, packs every %s<number>.bmp, ordered by number.\n"
                                         "A BITMAP named %s<number>.bmp (or .png or .gif) gives its "
                                         "record that\n"
                                         "number; NUMBER=BITMAP gives NUMBER (0 to %d digits, possibly "
                                         "none) to a\n"
                                         "file of any name. Records follow the operands' order.\n"
                                         "\n",
                                         onWindows ? ".\\qjimg\\qjbmp" : "./qjimg/qjbmp", "qjbmp", 7);
            EXPECT_EQ(result.out.rfind(lines(usage), 0), 0u) << name << ": " << result.out;
            EXPECT_NE(result.out.find(in(language, "show this help and exit")), std::string::npos) << name;
            EXPECT_EQ(result.err, "") << name;
        }
        {  // a usage error
            const Folder folder;
            const Result result = folder.run(packTool, {"--bogus"}, options);
            EXPECT_EQ(result.status, 2) << name;
            EXPECT_EQ(result.err,
                      lines("qjbmp-pack: " + in(language, "unknown option '%s'", "--bogus") + "\n" +
                            in(language, "Try '%s --help' for more information.\n", "qjbmp-pack")))
                << name;
        }
        {  // a picture refused: the reason is two texts, each translated
            const Folder folder;
            folder.write("deep.bmp", bmpFile(direct(124, 64, 0)));
            const Result result = folder.run(packTool, {"1=deep.bmp"}, options);
            EXPECT_EQ(result.status, 2) << name;
            const std::string kind = in(language, "BMP of %d bits", 64);
            EXPECT_EQ(result.err,
                      lines("qjbmp-pack: 1=deep.bmp: " +
                            in(language, "%s, which this tool does not read", kind.c_str()) + "\n"))
                << name;
            EXPECT_EQ(hasJapanese(result.err), language.japanese) << name;
        }
        {  // the missing data file's message: the same Shift_JIS bytes in every language
            const Folder folder;
            const Result result = folder.run(unpackTool, {}, options);
            EXPECT_EQ(result.status, 1) << name;
            EXPECT_EQ(result.out.size(), lines(std::string(40, 'x') + "\n").size()) << name;
            EXPECT_EQ(result.out.substr(0, 2), "\x83\x72") << name;
        }
    }
}

// The bitmaps' name in every text that shows it, word for word in each language: these texts
// take the name's prefix from where the name is defined, and are to read exactly as they always
// have (the expected lines are written out here, not looked up in the catalogue).
TEST(Language, TheBitmapsNameInEachLanguage) {
    const struct {
        const char *what;
        std::vector<std::string> bitmaps;  // in qjimg, each a bitmap
        std::vector<std::string> args;
        int status;
        bool helpLine;  // a line of standard output, else the whole of standard error
        std::string english;
        std::string japanese;
    } cases[] = {
        {"an operand whose name gives no number",
         {},
         {"photo.bmp"},
         2,
         false,
         "qjbmp-pack: photo.bmp: its name gives no record number: name the file qjbmp<number>.bmp, .png or "
         ".gif (0 to 7 digits) or give the number as NUMBER=photo.bmp\n",
         "qjbmp-pack: photo.bmp: 名前からレコード番号が分かりません。ファイル名を qjbmp<番号>.bmp、.png "
         "または "
         ".gif (番号は 0〜7 桁) にするか、NUMBER=photo.bmp の形で番号を指定してください\n"},
        {"a name in qjimg that is almost a bitmap's",
         {"qjbmp1.bmp", "qjbmpx.bmp"},
         {"-o", "-"},
         0,
         false,
         "qjbmp-pack: " + shownInQjimg("qjbmpx.bmp") +
             ": skipped: not qjbmp, 0 to 7 digits and .bmp, so not a name qjbmp-unpack writes\n",
         "qjbmp-pack: " + shownInQjimg("qjbmpx.bmp") +
             ": スキップしました: qjbmp-unpack の書き出す名前 (qjbmp + 0〜7 桁の数字 + .bmp) "
             "ではありません\n"},
        {"no bitmap in qjimg",
         {},
         {},
         2,
         false,
         "qjbmp-pack: " + shownQjimg +
             ": no bitmap to pack (qjbmp<number>.bmp); refusing to write an empty data file\n",
         "qjbmp-pack: " + shownQjimg +
             ": まとめるビットマップ (qjbmp<番号>.bmp) がありません。空のデータファイルは書き出しません\n"},
        {"the help",
         {},
         {"--help"},
         0,
         true,
         "A BITMAP named qjbmp<number>.bmp (or .png or .gif) gives its record that\n",
         "qjbmp<番号>.bmp (または .png、.gif) という名前の BITMAP は、\n"},
    };
    for (const Language &language : languages) {
        RunOptions options;
        options.environment = language.environment;
        for (const auto &c : cases) {
            const std::string name = std::string(language.name) + ", " + c.what;
            const Folder folder;
            for (const std::string &bitmap : c.bitmaps) {
                folder.write("qjimg/" + bitmap, asText(countingBitmap(1)));
            }
            const Result result = folder.run(packTool, c.args, options);
            EXPECT_EQ(result.status, c.status) << name;
            const std::string expected = lines(language.japanese ? c.japanese : c.english);
            if (c.helpLine) {
                EXPECT_NE(result.out.find("\n" + expected), std::string::npos) << name << ": " << result.out;
            } else {
                EXPECT_EQ(result.err, expected) << name;
            }
        }
    }
}

// A damaged PNG's reason in the user's language, zlib's own words included.
TEST(Language, ZlibsReasonsInEachLanguage) {
    const std::string damaged = "PNG whose image data is damaged: ";
    for (const Language &language : languages) {
        RunOptions options;
        options.environment = language.environment;
        for (const DamagedPng &png : damagedPngs()) {
            // The reasons that are one text of the catalogue as they stand (not one filled in).
            if (png.why.rfind(damaged, 0) != 0 ||
                png.why.find_first_of("0123456789", damaged.size()) != std::string::npos) {
                continue;
            }
            const Folder folder;
            folder.write("d.png", png.file);
            const Result result = folder.run(packTool, {"-o", "-", "1=d.png"}, options);
            EXPECT_EQ(result.status, 2) << language.name << ", " << png.name;
            const std::string reason = in(language, png.why.substr(damaged.size()));
            EXPECT_EQ(result.err,
                      lines("qjbmp-pack: 1=d.png: " + in(language, damaged + "%s", reason.c_str()) + "\n"))
                << language.name << ", " << png.name;
        }
    }
}

// The system's reasons in the user's language, as the catalogue has them (their English
// glibc's): a link that loops, an owner a quota keeps from being kept, a bitmap that is a
// mount point.
TEST(Language, ALinkLoopsReasonInEachLanguage) {
    if (onWindows) {
        GTEST_SKIP() << "wine shows Linux links as what they lead to";
    }
    for (const Language &language : languages) {
        RunOptions options;
        options.environment = language.environment;
        const Folder folder;
        ASSERT_EQ(symlink("loop", folder.path("loop").c_str()), 0);
        const Result result = folder.run(packTool, {"-o", "-", "6=loop"}, options);
        EXPECT_EQ(result.status, 1) << language.name;
        EXPECT_EQ(result.err,
                  "qjbmp-pack: 6=loop: " + in(language, "Too many levels of symbolic links") + "\n")
            << language.name;
    }
}

TEST(Language, AnOwnerNotKeptForAQuotaInEachLanguage) {
    NEEDS_STRACE();
    if (getuid() != 0) {
        GTEST_SKIP() << "files of another owner need root";
    }
    for (const Language &language : languages) {
        RunOptions options = failing("fchown", "error=EDQUOT", 1);
        options.environment = language.environment;
        const Folder folder;
        folder.write("qjimg/qjbmp1.bmp", asText(countingBitmap(1)));
        folder.write("out.dat", "the old file");
        ASSERT_EQ(chown(folder.path("out.dat").c_str(), nobody, getgid()), 0);
        const Result result = folder.run(packTool, {"-f", "-o", "out.dat"}, options);
        EXPECT_EQ(result.status, 0) << language.name;
        const std::string reason = in(language, "Disk quota exceeded");
        EXPECT_EQ(result.err,
                  "qjbmp-pack: out.dat: " +
                      in(language, "written, but its owner could not be kept: %s", reason.c_str()) + "\n")
            << language.name;
    }
}

// The reasons a bitmap cannot be written for that users meet on a USB stick or a card (full,
// not theirs, write-protected), in the user's language.
TEST(Language, TheReasonsAWriteFailsForInEachLanguage) {
    NEEDS_STRACE();
    const struct {
        const char *error;
        const char *reason;
    } failures[] = {
        {"ENOSPC", "No space left on device"},
        {"EACCES", "Permission denied"},
        {"EROFS", "Read-only file system"},
    };
    for (const Language &language : languages) {
        for (const auto &failure : failures) {
            RunOptions options = failing("write", std::string("error=") + failure.error, 1);
            options.environment = language.environment;
            const Folder folder;
            folder.write("QJbmp.dat", record("1", countingBitmap(0)));
            const Result result = folder.run(unpackTool, {}, options);
            EXPECT_EQ(result.status, 3) << language.name << ", " << failure.error;
            EXPECT_EQ(result.err, "qjbmp-unpack: " + shownInQjimg("qjbmp1.bmp") + ": " +
                                      in(language, failure.reason) + "\n")
                << language.name << ", " << failure.error;
        }
    }
}

// On Linux a busy file is a mount point, not one another program holds open as on Windows.
TEST(Language, AMountPointsReasonInEachLanguage) {
    if (onWindows) {
        GTEST_SKIP() << "a Linux mount point";
    }
    for (const Language &language : languages) {
        RunOptions options;
        options.environment = language.environment;
        const Folder folder;
        folder.write("QJbmp.dat", record("1", countingBitmap(0)));
        folder.write("qjimg/qjbmp1.bmp", "old");
        folder.write("mounted", "mounted");
        const std::string bitmap = folder.path("qjimg/qjbmp1.bmp").string();
        if (mount(folder.path("mounted").c_str(), bitmap.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "a bind mount needs root: " << std::strerror(errno);
        }
        const Result result = folder.run(unpackTool, {}, options);
        (void)umount2(bitmap.c_str(), MNT_DETACH);
        EXPECT_EQ(result.status, 3) << language.name;
        EXPECT_EQ(result.err, "qjbmp-unpack: " + shownInQjimg("qjbmp1.bmp") + ": " +
                                  in(language, "Device or resource busy") + "\n")
            << language.name;
    }
}

// A file name in a diagnostic, as the locale can show it: in a UTF-8 locale (whatever its
// language) its valid UTF-8 as it is; in any other, and for every byte that is not part of a
// well-formed character, or that makes a control or an invisible character, \xNN. Each name is
// the sheet's data file, which is not there.
TEST(Language, NamesAreShownAsTheLocaleCanShowThem) {
    struct Locale {
        const char *name;
        std::vector<std::string> environment;
        bool utf8;
    };
    const Locale locales[] = {
        {"C", {"LC_ALL=C"}, false},
        {"en_US.UTF-8", {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"}, true},
        {"ja_JP.UTF-8", {"LC_ALL=ja_JP.UTF-8"}, true},
        {"C.UTF-8, LANGUAGE=ja", {"LC_ALL=C.UTF-8", "LANGUAGE=ja"}, true},
        {"ja_JP.eucJP", {"LC_ALL=ja_JP.eucJP"}, false},
        {"en_US.utf8 in LANG", {"LC_ALL=", "LC_CTYPE=", "LANG=en_US.utf8"}, true},
        {"ja_JP.UTF-8@cjknarrow", {"LC_ALL=ja_JP.UTF-8@cjknarrow"}, true},
    };
    struct Name {
        const char *what;
        std::string bytes;
        std::string inUtf8;  // as shown in a UTF-8 locale
        std::string elsewhere;
    };
    const Name names[] = {
        {"kanji", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.dat", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.dat",
         "\\xe6\\x97\\xa5\\xe6\\x9c\\xac\\xe8\\xaa\\x9e.dat"},
        {"two bytes", "caf\xc3\xa9.dat", "caf\xc3\xa9.dat", "caf\\xc3\\xa9.dat"},
        {"four bytes", "\xf0\x9f\x98\x80.dat", "\xf0\x9f\x98\x80.dat", "\\xf0\\x9f\\x98\\x80.dat"},
        {"not UTF-8", "\xff\xfe.dat", "\\xff\\xfe.dat", "\\xff\\xfe.dat"},
        {"a lone continuation byte", "a\x80z", "a\\x80z", "a\\x80z"},
        {"overlong, 2 bytes", "\xc0\xaf.dat", "\\xc0\\xaf.dat", "\\xc0\\xaf.dat"},
        {"overlong, 3 bytes", "\xe0\x80\xaf.dat", "\\xe0\\x80\\xaf.dat", "\\xe0\\x80\\xaf.dat"},
        {"a surrogate", "\xed\xa0\x80.dat", "\\xed\\xa0\\x80.dat", "\\xed\\xa0\\x80.dat"},
        {"past U+10FFFF", "\xf4\x90\x80\x80.dat", "\\xf4\\x90\\x80\\x80.dat", "\\xf4\\x90\\x80\\x80.dat"},
        {"cut short", "\xe6\x97.dat", "\\xe6\\x97.dat", "\\xe6\\x97.dat"},
        {"cut short by the end", "x\xe6\x97", "x\\xe6\\x97", "x\\xe6\\x97"},
        {"a valid one after a broken one", "\xe6\xe6\x97\xa5", "\\xe6\xe6\x97\xa5", "\\xe6\\xe6\\x97\\xa5"},
        {"control characters", "a\x01\tb\x7f\n.dat", "a\\x01\\x09b\\x7f\\x0a.dat",
         "a\\x01\\x09b\\x7f\\x0a.dat"},
        {"a C1 control", "a\xc2\x85z", "a\\xc2\\x85z", "a\\xc2\\x85z"},
        {"a right-to-left override", "a\xe2\x80\xaez", "a\\xe2\\x80\\xaez", "a\\xe2\\x80\\xaez"},
        {"a zero-width space", "a\xe2\x80\x8bz", "a\\xe2\\x80\\x8bz", "a\\xe2\\x80\\x8bz"},
        {"a byte order mark", "\xef\xbb\xbfz", "\\xef\\xbb\\xbfz", "\\xef\\xbb\\xbfz"},
    };
    for (const Locale &locale : locales) {
        // Under wine only valid UTF-8 reaches the exe as it was given, and only in a locale the
        // system has (wine reads the arguments in its character set; C.UTF-8 it always has), and
        // what the exe writes is always UTF-8: the kanji alone, in C.UTF-8.
        if (onWindows && std::string(locale.name).rfind("C.UTF-8", 0) != 0) {
            continue;
        }
        RunOptions options;
        options.environment = locale.environment;
        for (const Name &name : names) {
            if (onWindows && name.what != std::string("kanji")) {
                continue;
            }
            const Folder folder;
            const Result result = folder.run(sheetTool, {name.bytes}, options);
            EXPECT_EQ(result.status, 1) << locale.name << ", " << name.what;
            const std::string start = "qjbmp-sheet: " + (locale.utf8 ? name.inUtf8 : name.elsewhere) + ": ";
            EXPECT_EQ(result.err.substr(0, start.size()), start)
                << locale.name << ", " << name.what << ": " << result.err;
            if (!locale.utf8) {
                for (unsigned char c : result.err) {
                    EXPECT_LT(c, 0x80) << locale.name << ", " << name.what << ": " << result.err;
                }
            }
        }
    }
}

// A character that cannot be seen, or that a font need not show alike, is shown by its bytes'
// values, each default-ignorable code point and private-use character among them; its
// neighbours, which can be seen, are shown as themselves. Each name is the sheet's data file,
// which is not there, in a UTF-8 locale.
TEST(Language, InvisibleAndPrivateUseCharactersAreShownByTheirBytes) {
    const auto utf8 = [](char32_t code) {
        if (code < 0x800) {
            return std::string{static_cast<char>(0xc0 | code >> 6), static_cast<char>(0x80 | (code & 0x3f))};
        }
        if (code < 0x10000) {
            return std::string{static_cast<char>(0xe0 | code >> 12),
                               static_cast<char>(0x80 | (code >> 6 & 0x3f)),
                               static_cast<char>(0x80 | (code & 0x3f))};
        }
        return std::string{
            static_cast<char>(0xf0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3f)),
            static_cast<char>(0x80 | (code >> 6 & 0x3f)), static_cast<char>(0x80 | (code & 0x3f))};
    };
    const auto byteValues = [](const std::string &bytes) {
        std::string shown;
        for (const unsigned char c : bytes) {
            char value[5];
            (void)std::snprintf(value, sizeof value, "\\x%02x", c);
            shown += value;
        }
        return shown;
    };
    const struct {
        const char *what;
        char32_t code;
        bool hidden;
    } characters[] = {
        {"soft hyphen", 0xad, true},
        {"combining grapheme joiner", 0x34f, true},
        {"Hangul choseong filler", 0x115f, true},
        {"Mongolian vowel separator", 0x180e, true},
        {"paragraph separator", 0x2029, true},
        {"Hangul filler", 0x3164, true},
        {"private use, first", 0xe000, true},
        {"private use, last", 0xf8ff, true},
        {"variation selector 16", 0xfe0f, true},
        {"halfwidth Hangul filler", 0xffa0, true},
        {"musical symbol begin beam", 0x1d173, true},
        {"musical symbol end phrase", 0x1d17a, true},
        {"language tag", 0xe0001, true},
        {"tag latin small letter a", 0xe0061, true},
        {"unassigned, default ignorable", 0xe0fff, true},
        {"plane 15 private use", 0xf0000, true},
        {"plane 16 private use, last", 0x10fffd, true},
        {"not sign", 0xac, false},
        {"registered sign", 0xae, false},
        {"Hangul letter i", 0x3163, false},
        {"ideographic space", 0x3000, false},
        {"CJK compatibility ideograph", 0xf900, false},
        {"musical symbol combining flag-5", 0x1d172, false},
        {"musical symbol combining accent", 0x1d17b, false},
        {"grinning face", 0x1f600, false},
    };
    RunOptions options;
    options.environment = {"LC_ALL=C.UTF-8"};
    for (const auto &c : characters) {
        const std::string character = utf8(c.code);
        const Folder folder;
        const Result result = folder.run(sheetTool, {"a" + character + "z"}, options);
        EXPECT_EQ(result.status, 1) << c.what;
        const std::string start = "qjbmp-sheet: a" + (c.hidden ? byteValues(character) : character) + "z: ";
        EXPECT_EQ(result.err.substr(0, start.size()), start) << c.what << ": " << result.err;
    }
}

// A name too long for the line is shortened in its middle between whole characters as shown: in
// a UTF-8 locale whole kanji, elsewhere whole \xNN.
TEST(Language, ANameTooLongIsShortenedBetweenCharacters) {
    if (onWindows) {
        GTEST_SKIP() << "a name this long is past what the exes are given under wine";
    }
    std::string kanji;
    for (int i = 0; i < 1000; i++) {
        kanji += "\xe6\x97\xa5";  // 3000 bytes, more than a line holds
    }
    for (const bool utf8 : {true, false}) {
        RunOptions options;
        options.environment = {utf8 ? "LC_ALL=en_US.UTF-8" : "LC_ALL=C"};
        const Folder folder;
        const Result result = folder.run(sheetTool, {kanji}, options);
        // A unit of what is shown: a kanji, or one byte's \xNN.
        const std::size_t unit = utf8 ? 3 : 4;
        const std::string start = "qjbmp-sheet: ";
        const std::size_t cut = result.err.find("...");
        const std::size_t end = result.err.find(": ", cut);
        ASSERT_EQ(result.err.substr(0, start.size()), start) << result.err;
        ASSERT_NE(cut, std::string::npos) << result.err;
        ASSERT_NE(end, std::string::npos) << result.err;
        const std::string head = result.err.substr(start.size(), cut - start.size());
        const std::string tail = result.err.substr(cut + 3, end - cut - 3);
        const std::string shownBytes[] = {"\\xe6", "\\x97", "\\xa5"};
        for (const std::string &part : {head, tail}) {
            ASSERT_GT(part.size(), unit * 100) << utf8;
            ASSERT_EQ(part.size() % unit, 0u) << utf8 << ": " << part;
            for (std::size_t at = 0; at < part.size(); at += unit) {
                const std::string shown = part.substr(at, unit);
                if (utf8) {
                    ASSERT_EQ(shown, "\xe6\x97\xa5") << "at " << at;
                } else {
                    ASSERT_TRUE(shown == shownBytes[0] || shown == shownBytes[1] || shown == shownBytes[2])
                        << "at " << at;
                }
            }
        }
        EXPECT_LE(result.err.size(), 2048u) << utf8;
    }
}

}  // namespace
