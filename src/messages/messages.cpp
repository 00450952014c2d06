// The messages: what every system shares, the catalogue and the look-up of a text in it. Each
// system's own choice of the language, and its own ways of telling the system's reasons and
// of writing text, are in messages-posix.cpp, messages-windows.cpp and messages-wasi.cpp, of
// which the build takes one.
#include <cerrno>
#include <cstring>

#include "byteorder.h"
#include "messages-platform.h"
#include "messages.h"

namespace messages {
namespace {

bool ready;
bool inUse;

// catalogue is the catalogue in use: a compiled .mo file as msgfmt writes it. Its layout: a
// little-endian header (magic, revision, the number of texts, where the table of English texts
// starts, where the table of translations starts), then two tables of (length, offset) pairs, the
// English ones in sorted order, so that a text is found by a binary search.
const unsigned char *catalogue;
unsigned long catalogueSize;

unsigned long word(unsigned long at) {
    if (at + 4 > catalogueSize) {
        return 0;
    }
    return readLittle32(catalogue + at);
}

// entry gives the text at entry index of the table at table, or nullptr when it lies outside
// the catalogue.
const char *entry(unsigned long table, unsigned long index) {
    const unsigned long length = word(table + 8 * index);
    const unsigned long offset = word(table + 8 * index + 4);
    if (offset >= catalogueSize || length >= catalogueSize - offset || catalogue[offset + length] != '\0') {
        return nullptr;
    }
    return reinterpret_cast<const char *>(catalogue + offset);
}

bool isCatalogue() { return catalogueSize >= 28 && word(0) == 0x950412de; }

const char *lookUp(const char *english) {
    if (!inUse) {
        return english;
    }
    const unsigned long originals = word(12);
    const unsigned long translations = word(16);
    for (unsigned long low = 0, high = word(8); low < high;) {
        const unsigned long middle = low + (high - low) / 2;
        const char *text = entry(originals, middle);
        if (text == nullptr) {
            return english;
        }
        const int order = std::strcmp(english, text);
        if (order == 0) {
            const char *translated = entry(translations, middle);
            return translated != nullptr && *translated != '\0' ? translated : english;
        }
        (order < 0 ? high : low) = order < 0 ? middle : middle + 1;
    }
    return english;
}

void setUpOnce() {
    if (!ready) {
        ready = true;
        setUp();
    }
}

}  // namespace

// knownReason gives the reasons the programs meet as texts of the catalogue, so that a reason
// reads the same on every system in the language of every other text; their English is
// glibc's own. A code that MinGW's or WASI's C library lacks is left out there.
const char *knownReason(int error) {
    switch (error) {
    case ENOENT:
        return _("No such file or directory");
    case EACCES:
        return _("Permission denied");
    case EPERM:
        return _("Operation not permitted");
    case ENOSPC:
        return _("No space left on device");
    case EISDIR:
        return _("Is a directory");
    case ENOTDIR:
        return _("Not a directory");
    case EROFS:
        return _("Read-only file system");
    case EIO:
        return _("Input/output error");
    case EFBIG:
        return _("File too large");
#ifdef _WIN32
    case EBUSY:  // on Windows only ever a file that another program has open (src/wholefile)
        return _("In use by another program");
#else
    case EBUSY:  // a mount point, or a device in use
        return _("Device or resource busy");
#endif
    case ENAMETOOLONG:
        return _("File name too long");
    case EEXIST:
        return _("File exists");
    case ENOTEMPTY:
        return _("Directory not empty");
    case ENODEV:
        return _("No such device");
    case ENXIO:
        return _("No such device or address");
    case EMFILE:
        return _("Too many open files");
    case ENFILE:
        return _("Too many open files in system");
    case EMLINK:
        return _("Too many links");
    case ENOMEM:
        return _("Cannot allocate memory");
    case EAGAIN:
        return _("Resource temporarily unavailable");
    case EINTR:
        return _("Interrupted system call");
    case EXDEV:
        return _("Invalid cross-device link");
    case EINVAL:
        return _("Invalid argument");
    case ENOSYS:
        return _("Function not implemented");
#ifdef EDQUOT
    case EDQUOT:
        return _("Disk quota exceeded");
#endif
#ifdef ELOOP
    case ELOOP:
        return _("Too many levels of symbolic links");
#endif
#ifdef ETXTBSY
    case ETXTBSY:
        return _("Text file busy");
#endif
#ifdef EOVERFLOW
    case EOVERFLOW:
        return _("Value too large for defined data type");
#endif
#ifdef ESTALE
    case ESTALE:
        return _("Stale file handle");
#endif
#ifdef ENOTSUP
    case ENOTSUP:  // a file system that cannot take an ACL or an attribute (src/wholefile)
        return _("Operation not supported");
#endif
    default:
        return nullptr;
    }
}

void useCatalogue(const unsigned char *bytes, unsigned long size) {
    ready = true;
    catalogue = bytes;
    catalogueSize = bytes == nullptr ? 0 : size;
    inUse = isCatalogue();
}

}  // namespace messages

// translate and translating keep errno: a text is often translated on the way to telling what
// errno says.
const char *translate(const char *english) {
    const int error = errno;
    messages::setUpOnce();
    const char *text = messages::lookUp(english);
    errno = error;
    return text;
}

bool translating() {
    const int error = errno;
    messages::setUpOnce();
    errno = error;
    return messages::inUse;
}
