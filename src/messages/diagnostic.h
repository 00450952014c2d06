// Diagnostics: one line on standard error, after the program's name, in the GNU form
// "qjbmp-unpack: FILE: reason" or "qjbmp-unpack: FILE:LINE:COLUMN: reason". Outside a UTF-8
// locale they are plain ASCII; in one, UTF-8 (see messages.h).
#ifndef QJBMP_DIAGNOSTIC_H
#define QJBMP_DIAGNOSTIC_H

// programName is the name each program goes by in its diagnostics; each defines its own.
extern const char programName[];

// complain writes one diagnostic line, printf-style (the compiler checks the arguments). Printable
// ASCII is shown as it is, and so, where the text written is UTF-8 (see writesUtf8), is a file
// name's valid UTF-8 but for controls and invisible characters; any other byte is shown as \xNN. A
// line longer than the buffer is cut short.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 1, 2))) void complain(const char *format, ...);

// complainAbout writes "name: reason", the reason printf-style. A name too long for the line
// is shortened in its middle ("..."), so the reason is always shown whole.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 2, 3))) void complainAbout(const char *name, const char *format, ...);

// complainAt writes "name:LINE:COLUMN: reason", the place in the file called name, with name
// shortened as complainAbout shortens it.
void complainAt(const char *name, int line, int column, const char *reason);

// complainErrno writes "name: " and the reason errno gives, then " (note)" when a note is
// given.
void complainErrno(const char *name, const char *note = nullptr);

// tellLine writes a line that is already made (its line end included) to standard error, as
// every diagnostic is written.
void tellLine(const char *line, int length);

#endif
