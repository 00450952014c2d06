// The messages on Linux: the language from the locale, as GNU gettext takes it, with the
// catalogue built into the program (catalogue.cpp); the system's reasons from the catalogue in
// Japanese, else from the C library.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#ifndef QJBMP_STATIC
#include <clocale>
#endif

#include "messages-platform.h"
#include "messages.h"

namespace {

// firstSet reads the locale as glibc takes it, from the environment alone, the same in every
// Linux build: no setlocale for it, which in a static program loads the host's gconv modules
// and C library, and whose answer for LANGUAGE differs from one glibc to the next (since 2.37
// C.UTF-8 counts as the C locale, where LANGUAGE is not read). It gives the first of LC_ALL and
// the variables given that is set and not empty, or "".
const char *firstSet(const char *first, const char *second) {
    for (const char *name : {"LC_ALL", first, second}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

// namesUtf8 tells whether a locale's name (language_TERRITORY.codeset@modifier) names UTF-8 as
// its codeset, spelt in any of the usual ways (UTF-8, utf8).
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

// utf8Locale tells whether the locale's character set is UTF-8.
bool utf8Locale() { return namesUtf8(firstSet("LC_CTYPE", "LANG")); }

// namesJapanese tells whether a language, or a locale's name, is Japanese: ja, alone or before
// _ . @ or :.
bool namesJapanese(const char *language) {
    return language[0] == 'j' && language[1] == 'a' && std::strchr("_.@:", language[2]) != nullptr;
}

// namesCLocale tells whether the length characters at name name the C locale, as C or as
// POSIX, its other name.
bool namesCLocale(const char *name, std::size_t length) {
    return (length == 1 && name[0] == 'C') || (length == 5 && std::strncmp(name, "POSIX", 5) == 0);
}

// wantsJapanese tells whether Japanese is spoken: when the messages' locale asks for it
// (LANGUAGE, then the locale, as GNU gettext takes them: LANGUAGE is a list tried in order, and
// counts only outside the C locale), and only in a UTF-8 locale: the catalogue is UTF-8, and a
// static program cannot convert it (that too would load gconv modules).
bool wantsJapanese() {
    const char *messages = firstSet("LC_MESSAGES", "LANG");
    if (!utf8Locale() || *messages == '\0' || namesCLocale(messages, std::strlen(messages))) {
        return false;
    }
    const char *languages = std::getenv("LANGUAGE");
    if (languages == nullptr || *languages == '\0') {
        return namesJapanese(messages);
    }
    for (const char *language = languages; *language != '\0';) {
        const std::size_t length = std::strcspn(language, ":");
        if (namesJapanese(language)) {
            return true;
        }
        if (namesCLocale(language, length)) {
            return false;  // the C locale's English, before any catalogue
        }
        language += length;
        language += *language == ':' ? 1 : 0;
    }
    return false;
}

}  // namespace

void messages::setUp() {
    if (wantsJapanese()) {
        useCatalogue(qjbmpCatalogue, qjbmpCatalogueSize);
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

bool writesUtf8() { return utf8Locale(); }

// systemReason gives in Japanese the catalogue's reason, the same in every build and on Windows
// (a static program has no locale for glibc's translations, and glibc's words differ from the
// Windows exes'); otherwise, and for a reason the catalogue lacks, the C library's, which a
// program linked with the shared C library gives in the locale's language where glibc has it.
const char *systemReason(int error) {
    const char *known = translating() ? messages::knownReason(error) : nullptr;
    return known != nullptr ? known : std::strerror(error);
}
