// How this system writes a path: its separator, what ends a path's folder part, where a file
// name starts, and whether file names compare without regard to case.
#ifndef QJBMP_PATHS_H
#define QJBMP_PATHS_H

// QJBMP_SEPARATOR is the separator, as a string literal, for the paths the compiler joins from
// pieces; namesCaseless says whether file names compare without regard to case.
#ifdef _WIN32
#define QJBMP_SEPARATOR "\\"
inline constexpr bool namesCaseless = true;  // as Windows file systems compare names
#else
#define QJBMP_SEPARATOR "/"
inline constexpr bool namesCaseless = false;
#endif

inline constexpr char pathSeparator = QJBMP_SEPARATOR[0];

// isPathSeparator tells what ends the folder part of a path as the system reads it: '/'
// everywhere, and on Windows '\' and the ':' of a drive (C:name) too.
constexpr bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// fileNameStart gives where the file name of path starts: past its last separator.
constexpr const char *fileNameStart(const char *path) {
    const char *name = path;
    for (const char *c = path; *c != '\0'; c++) {
        if (isPathSeparator(*c)) {
            name = c + 1;
        }
    }
    return name;
}

#endif
