// A zip archive of stored (uncompressed) files, for the bitmaps the page downloads: every
// entry of one fixed time, so that the same bitmaps give the same bytes.
#ifndef QJBMP_ZIP_H
#define QJBMP_ZIP_H

#include <string>
#include <vector>

// ZipEntry is one file of the archive.
struct ZipEntry {
    std::string name;  // its path in the archive, folders separated by '/'
    std::vector<unsigned char> bytes;
};

// storedZip gives the archive of the entries, in their order, each stored as it stands.
std::vector<unsigned char> storedZip(const std::vector<ZipEntry> &entries);

#endif
