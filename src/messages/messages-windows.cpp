// The messages on Windows: the language is the user's UI language, with the catalogue a
// resource of the exe; the reasons the programs meet are texts of the catalogue; text is
// written so that a console shows it whatever its code page.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <io.h>
#include <windows.h>

#include "messages-platform.h"
#include "messages.h"

void messages::setUp() {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        return;
    }
    // The catalogue, the exe's resource qjbmpCatalogue of type RCDATA.
    HRSRC found = FindResourceA(nullptr, "qjbmpCatalogue", MAKEINTRESOURCEA(10));  // 10: RT_RCDATA
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(nullptr, found);
    const auto *bytes =
        loaded == nullptr ? nullptr : static_cast<const unsigned char *>(LockResource(loaded));
    useCatalogue(bytes, bytes == nullptr ? 0 : SizeofResource(nullptr, found));
}

bool writesUtf8() { return true; }  // writeText converts it

// systemReason gives the catalogue's reason for those the programs meet, in every language, as
// msvcrt's strerror knows only English (their English is glibc's, which msvcrt's match); the C
// library's text for any other.
const char *systemReason(int error) {
    const char *known = messages::knownReason(error);
    return known != nullptr ? known : std::strerror(error);
}

bool writeText(void *stream, const char *text, int length) {
    auto *file = static_cast<std::FILE *>(stream);
    const auto asItIs = [&] {
        return std::fwrite(text, 1, static_cast<unsigned>(length), file) == static_cast<unsigned>(length);
    };
    // NOLINTNEXTLINE(performance-no-int-to-ptr): msvcrt gives a stream's handle as an integer
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode) != 0;
    const UINT codePage = GetConsoleOutputCP();  // 0 when the process has no console
    if (!console && (codePage == 0 || codePage == CP_UTF8)) {
        return asItIs();
    }
    constexpr int wideMax = 8192;
    static wchar_t wide[wideMax];
    static char narrow[4 * wideMax];
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text, length, wide, wideMax);
    if (wideLength <= 0) {
        return asItIs();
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
