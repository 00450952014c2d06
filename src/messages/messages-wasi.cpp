// The messages in the web page's module: the page chooses the language (useBuiltInCatalogue),
// and the catalogue is the one built into the module, as in the Windows exes.
#include <cstring>

#include "messages-platform.h"
#include "messages.h"

// setUp leaves the texts English until the page chooses.
void messages::setUp() {}

void useBuiltInCatalogue(bool use) {
    messages::useCatalogue(use ? qjbmpCatalogue : nullptr, qjbmpCatalogueSize);
}

bool writesUtf8() { return true; }

// systemReason gives in Japanese the catalogue's reason, as the programs give it; otherwise
// the C library's.
const char *systemReason(int error) {
    const char *known = translating() ? messages::knownReason(error) : nullptr;
    return known != nullptr ? known : std::strerror(error);
}
