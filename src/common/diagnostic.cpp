#include "diagnostic.h"

#include <cstdarg>
#include <cstdio>

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so the format attribute checks every call
void complain(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    // Room for the name, every byte as \xNN, and the line end.
    char line[64 + 4 * sizeof message];
    int length = std::snprintf(line, 64, "%s: ", programName);
    for (const char *c = message; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7f) {
            line[length++] = *c;
        } else {
            length += std::snprintf(line + length, 5, "\\x%02x", byte);
        }
    }
    line[length++] = '\n';
    (void)std::fwrite(line, 1, static_cast<unsigned>(length), stderr);  // nothing to do if this fails
}
