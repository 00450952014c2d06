// The messages in the web page's module: the page chooses the language (useBuiltInCatalogue),
// and the catalogue is the one built into the module, as in the Windows exes.
#include <cstring>

#include "messages-platform.h"
#include "messages.h"

// Until the page chooses, English.
void messages::setUp() {}

void useBuiltInCatalogue(bool use) {
    messages::useCatalogue(use ? qjbmpCatalogue : nullptr, qjbmpCatalogueSize);
}

bool writesUtf8() { return true; }

const char *systemReason(int error) { return std::strerror(error); }
