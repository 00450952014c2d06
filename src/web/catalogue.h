// The Japanese catalogue built into the web page's module: po/ja.po as msgfmt compiles it,
// made into a C++ array at build time (embed.cmake).
#ifndef QJBMP_CATALOGUE_H
#define QJBMP_CATALOGUE_H

extern const unsigned char builtInCatalogue[];
extern const unsigned long builtInCatalogueSize;

#endif
