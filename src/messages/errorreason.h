// The system's reason for a std::error_code (what std::filesystem reports), for what is built
// with the C++ library: the same words as for an errno (systemReason), in the user's language,
// where the code is an errno value; the library's own message for any other.
#ifndef QJBMP_ERRORREASON_H
#define QJBMP_ERRORREASON_H

#include <string>
#include <system_error>

#include "messages.h"

inline std::string reasonOf(const std::error_code &error) {
    // On Windows the system category holds Windows' own error numbers, not errno values.
#ifdef _WIN32
    const bool errnoValue = error.category() == std::generic_category();
#else
    const bool errnoValue =
        error.category() == std::generic_category() || error.category() == std::system_category();
#endif
    return errnoValue ? systemReason(error.value()) : error.message();
}

#endif
