// The programs in the user's language: one table of cases, run in English (the C locale, or a
// language without a catalogue) and in Japanese. Each case checks the exit status, the part of
// the text that stays the same in every language (the program, FILE:LINE:COL, the names), and
// that the rest is the catalogue's own text for that language, in UTF-8: on Linux the locale's
// character set (C.UTF-8 here), under wine the one of a process without a console.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "bmps.h"
#include "e2e.h"
#include "records.h"

namespace {

// The translations of po/ja.po, English text to Japanese: the catalogue the programs carry.
std::map<std::string, std::string> japaneseCatalogue() {
    std::ifstream in(QJBMP_SOURCE_DIR "/po/ja.po");
    std::map<std::string, std::string> catalogue;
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
            catalogue[id] = text;
        }
        id.clear();
        text.clear();
    };
    for (std::string line; std::getline(in, line);) {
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
    return catalogue;
}

const std::map<std::string, std::string> &catalogue() {
    static const auto loaded = japaneseCatalogue();
    return loaded;
}

struct Language {
    const char *name;
    std::vector<std::string> environment;
    bool japanese;
};

// On Linux the language follows the locale; wine takes its UI language from LC_ALL.
const Language languages[] = {
    {"C locale",
     onWindows ? std::vector<std::string>{"LC_ALL=C"} : std::vector<std::string>{"LC_ALL=C", "LANGUAGE=ja"},
     false},
    {"English", {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"}, false},
    {"Japanese",
     onWindows ? std::vector<std::string>{"LC_ALL=ja_JP.UTF-8"}
               : std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=ja"},
     true},
};

// The text in the language: the catalogue's for Japanese, the English as it stands otherwise;
// its %s and %d filled in with the arguments.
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
        std::snprintf(filled, sizeof filled, text.c_str(), arguments...);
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
        {  // an output failure: the path stays, the note is translated (the system's own reason may be)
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
                                         "A BITMAP named qjbmp<number>.bmp (or .png or .gif) gives its "
                                         "record that\n"
                                         "number; NUMBER=BITMAP gives NUMBER (0 to %d digits, possibly "
                                         "none) to a\n"
                                         "file of any name. Records follow the operands' order.\n"
                                         "\n",
                                         onWindows ? ".\\qjimg\\qjbmp" : "./qjimg/qjbmp", 7);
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

}  // namespace
