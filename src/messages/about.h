// What every program says of itself when asked: its version in the GNU form, and the help's
// lines for -h and -V. Plain C library, so that the unpacker uses it as the packer and the
// sheet do.
#ifndef QJBMP_ABOUT_H
#define QJBMP_ABOUT_H

inline constexpr int helpColumn = 21;  // where the texts of the help's option lines start

// helpOptionStr and versionOptionStr are the help's texts for -h, --help and -V, --version,
// in English (translated when shown).
extern const char helpOptionStr[];
extern const char versionOptionStr[];

// versionText writes --version's text in the GNU form: the program, the package and its
// version, LICENSE's copyright line and the licence, all from the build, the licence's lines
// translated. Written into text (size bytes, cut short if need be); returns its length.
int versionText(char *text, int size);

// showText writes length bytes of text, a help or a version, to standard output, as every
// program shows them (on a Windows console as UTF-16). False when they could not be written
// whole.
bool showText(const char *text, int length);

#endif
