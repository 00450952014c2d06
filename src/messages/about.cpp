/*
 * Builds the version text in a caller's buffer and writes a finished text to standard output, the
 * length returned by the first serving as the second's argument.
 */
#include "about.h"

#include <cstdio>

#include "diagnostic.h"
#include "messages.h"

const char helpOptionStr[] = N_("show this help and exit");
const char versionOptionStr[] = N_("show the version and exit");

int versionText(char *text, int size) {
    const int head = std::snprintf(text, static_cast<unsigned>(size),
                                   "%s (qjbmp) " QJBMP_VERSION "\n" QJBMP_COPYRIGHT "\n", programName);
    // snprintf returns the length it wanted, not what it stored: a 40-byte head with size 10 gives
    // 9, and size - head stays positive below.
    if (head < 0 || head >= size) {
        return head < 0 ? 0 : size - 1;
    }
    const int licence = std::snprintf(text + head, static_cast<unsigned>(size - head),
                                      _("License %s: <https://spdx.org/licenses/%s.html>.\n"
                                        "This is free software: you are free to change and redistribute it.\n"
                                        "There is NO WARRANTY, to the extent permitted by law.\n"),
                                      QJBMP_LICENSE, QJBMP_LICENSE);
    // With size 100, head 40 and licence 80, returns 99; a failed licence leaves the head alone.
    return licence < 0 ? head : head + licence < size ? head + licence : size - 1;
}

bool showText(const char *text, int length) {
#ifdef _WIN32
    const bool written = writeText(stdout, text, length);
#else
    const bool written =
        std::fwrite(text, 1, static_cast<unsigned>(length), stdout) == static_cast<unsigned>(length);
#endif
    // Flushed first, so that it happens even after a short write; buffered bytes may fail only
    // here.
    return std::fflush(stdout) == 0 && written;
}
