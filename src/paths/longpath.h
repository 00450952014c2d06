// When a Windows path needs the long form: the wide API takes a full path of up to 259
// characters as it stands (MAX_PATH less its zero); a longer one only as \\?\C:\... or, for a
// share (\\server\share\...), as \\?\UNC\server\share\.... A path already in a device form
// (\\?\ or \\.\) is left as it is. Kept apart from the Windows code, and over any character
// type, so that the choice is tested on every system.
#ifndef QJBMP_LONGPATH_H
#define QJBMP_LONGPATH_H

#include <cstddef>

inline constexpr std::size_t plainPathMax = 259;  // characters, MAX_PATH less its zero

// LongForm is the form a full path takes in the wide API.
enum class LongForm {
    asItStands,  // short enough, or a device path already
    local,       // \\?\ before the path
    share,       // \\?\UNC\ in place of the share's leading backslashes
};

// longFormOf says which form the full path of length characters takes.
template <class Char> constexpr LongForm longFormOf(const Char *full, std::size_t length) {
    if (length <= plainPathMax) {
        return LongForm::asItStands;
    }
    if (full[0] != Char('\\') || full[1] != Char('\\')) {
        return LongForm::local;
    }
    return full[2] == Char('?') || full[2] == Char('.') ? LongForm::asItStands : LongForm::share;
}

#endif
