// A zip archive of stored (uncompressed) files, for the bitmaps the page downloads: every
// entry of one fixed time, so that the same bitmaps give the same bytes.
#ifndef QJBMP_ZIP_H
#define QJBMP_ZIP_H

#include <string>
#include <vector>

struct ZipEntry {
    std::string name;  // its path in the archive, folders separated by '/'
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> storedZip(const std::vector<ZipEntry> &entries);

#endif
