// Why a data file was not loaded, told as the programs tell it: apart from the loading, so that
// the page, which shows its own message, links no diagnostics.
#include "datafile.h"

#include <cerrno>

#include "diagnostic.h"
#include "exitstatus.h"
#include "messages.h"

int complainLoad(const char *name, const DataLoad &load) {
    switch (load.status) {
    case loaded:
        return exitDone;
    case noDataFile:
    case readFailed:
        errno = load.error;
        complainErrno(name);
        return load.status == noDataFile ? exitUnreadable : exitRefused;
    case notAFile:
        complainAbout(name, "%s", notRegularReason(load.kind));
        return exitRefused;
    case tooLarge:
    case notRecords:
        break;
    }
    if (load.refusal.line > 0) {
        complainAt(name, load.refusal.line, load.refusal.column, load.refusal.what);
    } else {
        complainAbout(name, "%s", load.refusal.what);
    }
    return exitRefused;
}

const char *notRegularReason(FileKind kind) {
    switch (kind) {
    case pipeFile:
        return _("not a regular file (a named pipe)");
    case deviceFile:
        return _("not a regular file (a device)");
    case socketFile:
        return _("not a regular file (a socket)");
    case otherFile:
        break;
    }
    return _("not a regular file");
}
