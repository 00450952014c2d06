// The programs' texts in the user's language. English is the source: every text is written
// in English in the code, marked with _() where it is used or N_() where it is only stored,
// and a catalogue per language (po/ja.po) gives its translation. Without a catalogue for the
// user's language, or in the C locale, every text is the English as it stands.
//
// The language: on Linux the locale, as GNU gettext takes it (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), read from the environment by the program itself, the same in every build, with the
// catalogue built into the program and used only in a UTF-8 locale (a program linked with the
// shared C library also sets that locale, for the system's reasons; a static one, QJBMP_STATIC,
// never calls setlocale); on Windows the user's UI language, with the catalogue built into the
// exe. Nothing of this is read until a text is first translated, so a
// run that says nothing pays nothing for it.
#ifndef QJBMP_MESSAGES_H
#define QJBMP_MESSAGES_H

// translate gives the text in the user's language, or english itself. The result stays valid
// for the run.
__attribute__((format_arg(1))) const char *translate(const char *english);

// translating tells whether texts are being translated: a catalogue for the user's language is
// in use. Texts then hold more than ASCII, in the user's character set.
bool translating();

// writesUtf8 tells whether the texts written may hold UTF-8 past ASCII, as the user's terminal
// shows it: on Linux when the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8; on Windows
// always, as writeText converts what is written from UTF-8; in the page always.
bool writesUtf8();

// _ is gettext's own name for it, which xgettext looks for.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#define _(text) translate(text)
#define N_(text) text

// systemReason is the system's reason for the errno value error, for a diagnostic: in the
// user's language (each system's half says how), valid for the run.
const char *systemReason(int error);

#ifdef __wasi__
// useBuiltInCatalogue is for the web page, which has no locale: it translates with the
// catalogue built in (Japanese) when use is set, else not at all.
void useBuiltInCatalogue(bool use);
#endif

#ifdef _WIN32
// writeText writes length bytes of UTF-8 text to stream so that they read right: to a console as
// UTF-16 (WriteConsoleW), whatever its code page; elsewhere in the console's output code page, or
// as UTF-8 when there is no console. Returns false when the text could not be written.
bool writeText(void *stream, const char *text, int length);
#endif

#endif
