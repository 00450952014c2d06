// The messages: what src/messages/messages.cpp shares with the half of the system built for,
// src/messages/messages-posix.cpp, messages-windows.cpp or messages-wasi.cpp (the build takes
// one): the catalogue in use, and how each system chooses the language.
#ifndef QJBMP_MESSAGES_PLATFORM_H
#define QJBMP_MESSAGES_PLATFORM_H

// qjbmpCatalogue and qjbmpCatalogueSize are the Japanese catalogue's bytes and their number where
// they are linked in: in a Linux program from catalogue.cpp, in the web page's module from the
// compiled po/ja.po (src/web/embed.cmake). A Windows exe carries it as a resource instead.
extern const unsigned char qjbmpCatalogue[];
extern const unsigned int qjbmpCatalogueSize;

namespace messages {

// useCatalogue translates with the size bytes at bytes (a compiled .mo file) when they are a
// catalogue, else not at all (nullptr and 0 for none), and chooses no language after it.
void useCatalogue(const unsigned char *bytes, unsigned long size);

// knownReason is the system's reason for the errno value error as a text of the catalogue, in
// the language in use, or nullptr for one it does not hold.
const char *knownReason(int error);

// setUp is each system's half: it chooses the user's language, calling useCatalogue for the
// catalogue of a language other than English. It is called once, when a text is first
// translated.
void setUp();

}  // namespace messages

#endif
