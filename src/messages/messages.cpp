#include "messages.h"
#include "byteorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#elif !defined(__wasi__)
#include <cstdlib>
#include <initializer_list>
#ifndef QJBMP_STATIC
#include <clocale>
#endif
#endif

#ifndef _WIN32
// The Japanese catalogue's bytes and their number: in a Linux build from catalogue.cpp, in the
// web page's made from the compiled po/ja.po (src/web/embed.cmake).
extern const unsigned char qjbmpCatalogue[];
extern const unsigned int qjbmpCatalogueSize;
#endif

namespace {

bool ready;
bool inUse;

// The catalogue built into the program: a compiled .mo file as msgfmt writes it, for Japanese
// (in a Windows exe its resource qjbmpCatalogue of type RCDATA). Its layout: a little-endian header (magic,
// revision, the number of texts, where the table of English texts starts, where the table of
// translations starts), then two tables of (length, offset) pairs, the English ones in sorted
// order, so that a text is found by a binary search.
const unsigned char *catalogue;
unsigned long catalogueSize;

unsigned long word(unsigned long at) {
    if (at + 4 > catalogueSize) {
        return 0;
    }
    return readLittle32(catalogue + at);
}

// The text at entry index of the table at table, or nullptr when it lies outside the catalogue.
const char *entry(unsigned long table, unsigned long index) {
    const unsigned long length = word(table + 8 * index);
    const unsigned long offset = word(table + 8 * index + 4);
    if (offset >= catalogueSize || length >= catalogueSize - offset || catalogue[offset + length] != '\0') {
        return nullptr;
    }
    return reinterpret_cast<const char *>(catalogue + offset);
}

bool isCatalogue() { return catalogueSize >= 28 && word(0) == 0x950412de; }

#ifdef _WIN32
void setUp() {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        return;
    }
    HRSRC found = FindResourceA(nullptr, "qjbmpCatalogue", MAKEINTRESOURCEA(10));  // 10: RT_RCDATA
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(nullptr, found);
    catalogue = loaded == nullptr ? nullptr : static_cast<const unsigned char *>(LockResource(loaded));
    catalogueSize = catalogue == nullptr ? 0 : SizeofResource(nullptr, found);
    inUse = isCatalogue();
}
#elif defined(__wasi__)
// The page chooses the language (useBuiltInCatalogue); until it does, English.
void setUp() {}
#else
// The locale as glibc takes it, read from the environment alone, the same in every Linux
// build: no setlocale for it, which in a static program loads the host's gconv modules and C
// library, and whose answer for LANGUAGE differs from one glibc to the next (since 2.37 C.UTF-8
// counts as the C locale, where LANGUAGE is not read). The first of the variables given that
// is set and not empty, or "".
const char *firstSet(const char *first, const char *second) {
    for (const char *name : {"LC_ALL", first, second}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

// Whether a locale's name (language_TERRITORY.codeset@modifier) names UTF-8 as its codeset,
// spelt in any of the usual ways (UTF-8, utf8).
bool namesUtf8(const char *locale) {
    const char *codeset = std::strchr(locale, '.');
    if (codeset == nullptr) {
        return false;
    }
    constexpr char utf8[] = "utf8";
    int matched = 0;
    for (const char *c = codeset + 1; *c != '\0' && *c != '@'; c++) {
        if (*c == '-') {
            continue;
        }
        const char lower = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        if (matched == 4 || lower != utf8[matched]) {
            return false;
        }
        matched++;
    }
    return matched == 4;
}

// Whether the locale's character set is UTF-8.
bool utf8Locale() { return namesUtf8(firstSet("LC_CTYPE", "LANG")); }

// Whether a language, or a locale's name, is Japanese: ja, alone or before _ . @ or :.
bool namesJapanese(const char *language) {
    return language[0] == 'j' && language[1] == 'a' && std::strchr("_.@:", language[2]) != nullptr;
}

// Japanese is spoken when the messages' locale asks for it (LANGUAGE, then the locale, as GNU
// gettext takes them: LANGUAGE is a list tried in order, and counts only outside the C
// locale), and only in a UTF-8 locale: the catalogue is UTF-8, and a static program cannot
// convert it (that too would load gconv modules).
bool wantsJapanese() {
    const char *messages = firstSet("LC_MESSAGES", "LANG");
    if (!utf8Locale() || *messages == '\0' || std::strcmp(messages, "C") == 0 ||
        std::strcmp(messages, "POSIX") == 0) {
        return false;
    }
    const char *languages = std::getenv("LANGUAGE");
    if (languages == nullptr || *languages == '\0') {
        return namesJapanese(messages);
    }
    for (const char *language = languages; *language != '\0'; language += std::strcspn(language, ":")) {
        language += *language == ':' ? 1 : 0;
        if (namesJapanese(language)) {
            return true;
        }
        if (language[0] == 'C' && (language[1] == ':' || language[1] == '\0')) {
            return false;  // the C locale's English, before any catalogue
        }
    }
    return false;
}

void setUp() {
    if (wantsJapanese()) {
        catalogue = qjbmpCatalogue;
        catalogueSize = qjbmpCatalogueSize;
        inUse = isCatalogue();
    }
#ifndef QJBMP_STATIC
    // A program linked with the C library as a shared one takes the user's locale too, for the
    // system's reasons (strerror) in its language; only a UTF-8 one, as every text written is
    // in UTF-8 then (the C library's translations converted to it).
    if (utf8Locale()) {
        (void)std::setlocale(LC_ALL, "");
    }
#endif
}
#endif

const char *lookUp(const char *english) {
    if (!inUse) {
        return english;
    }
    const unsigned long originals = word(12);
    const unsigned long translations = word(16);
    for (unsigned long low = 0, high = word(8); low < high;) {
        const unsigned long middle = low + (high - low) / 2;
        const char *text = entry(originals, middle);
        if (text == nullptr) {
            return english;
        }
        const int order = std::strcmp(english, text);
        if (order == 0) {
            const char *translated = entry(translations, middle);
            return translated != nullptr && *translated != '\0' ? translated : english;
        }
        (order < 0 ? high : low) = order < 0 ? middle : middle + 1;
    }
    return english;
}

void setUpOnce() {
    if (!ready) {
        ready = true;
        setUp();
    }
}

}  // namespace

// Both keep errno: a text is often translated on the way to telling what errno says.
const char *translate(const char *english) {
    const int error = errno;
    setUpOnce();
    const char *text = lookUp(english);
    errno = error;
    return text;
}

bool translating() {
    const int error = errno;
    setUpOnce();
    errno = error;
    return inUse;
}

bool writesUtf8() {
#if defined(_WIN32) || defined(__wasi__)
    return true;
#else
    return utf8Locale();
#endif
}

#ifdef __wasi__
void useBuiltInCatalogue(bool use) {
    ready = true;
    catalogue = qjbmpCatalogue;
    catalogueSize = qjbmpCatalogueSize;
    inUse = use && isCatalogue();
}
#endif

// msvcrt's strerror knows only English, so on Windows the reasons the programs meet are texts
// of this catalogue, in the language of every other text (glibc's own words, which msvcrt's
// match, in English); the C library's text for any other. Elsewhere the C library's, which
// glibc gives in the locale's language.
const char *systemReason(int error) {
#ifdef _WIN32
    switch (error) {
    case ENOENT:
        return _("No such file or directory");
    case EACCES:
        return _("Permission denied");
    case ENOSPC:
        return _("No space left on device");
    case EISDIR:
        return _("Is a directory");
    case EROFS:
        return _("Read-only file system");
    case EIO:
        return _("Input/output error");
    case EFBIG:
        return _("File too large");
    case EBUSY:
        return _("Device or resource busy");
    case ENAMETOOLONG:
        return _("File name too long");
    case EEXIST:
        return _("File exists");
    default:
        break;
    }
#endif
    return std::strerror(error);
}

#ifdef _WIN32
bool writeText(void *stream, const char *text, int length) {
    auto *file = static_cast<std::FILE *>(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode) != 0;
    const UINT codePage = GetConsoleOutputCP();  // 0 when the process has no console
    if (!console && (codePage == 0 || codePage == CP_UTF8)) {
        return std::fwrite(text, 1, static_cast<unsigned>(length), file) == static_cast<unsigned>(length);
    }
    static wchar_t wide[8192];
    static char narrow[4 * 8192];
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text, length, wide, 8192);
    if (wideLength <= 0) {
        return std::fwrite(text, 1, static_cast<unsigned>(length), file) == static_cast<unsigned>(length);
    }
    if (console) {
        (void)std::fflush(file);
        DWORD written = 0;
        return WriteConsoleW(handle, wide, static_cast<DWORD>(wideLength), &written, nullptr) != 0;
    }
    const int narrowLength =
        WideCharToMultiByte(codePage, 0, wide, wideLength, narrow, sizeof narrow, nullptr, nullptr);
    return narrowLength > 0 && std::fwrite(narrow, 1, static_cast<unsigned>(narrowLength), file) ==
                                   static_cast<unsigned>(narrowLength);
}
#endif
