// printf-style formatting into a std::string, for what is built with the C++ library (the
// command module, the packer, the pictures, the page), unlike the programs' C-library layers: a
// reason built from a translated format.
#ifndef QJBMP_FORMATTED_H
#define QJBMP_FORMATTED_H

#include <cstdarg>
#include <cstdio>
#include <string>

// formatted gives what printf would write of format and its arguments, as a std::string.
// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so the format attribute checks every call
__attribute__((format(printf, 1, 2))) inline std::string formatted(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        (void)std::vsnprintf(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

#endif
