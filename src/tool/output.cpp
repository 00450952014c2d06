#include "output.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "command.h"
#include "diagnostic.h"
#include "errorreason.h"
#include "messages.h"
#include "wholefile.h"

void writeOutput(const Output &output, const void *bytes, std::size_t size, const char *notRegular) {
    const std::string &name = output.name;
    const bool force = output.force;
    if (name == "-") {
#ifdef _WIN32
        (void)_setmode(_fileno(stdout), _O_BINARY);  // the bytes as built, every one of them
#endif
        if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            complainErrno(_("standard output"));
            stop(exitWriteFailed);
        }
        return;
    }
    // An output that exists must be a regular file, and is replaced only with force. A look
    // that fails other than by "not found" fails the output: the file may well be there.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(name, error);
    if (status.type() != std::filesystem::file_type::not_found) {
        if (error) {
            complainAbout(name.c_str(), "%s", reasonOf(error).c_str());
            stop(exitWriteFailed);
        }
        if (status.type() != std::filesystem::file_type::regular) {
            complainAbout(name.c_str(), "%s", _(notRegular));
            stop(exitRefused);
        }
        if (!force) {
            // An empty file may be the claim of a run that was stopped on a file system that
            // can neither rename without replacing nor link (see wholefile.h).
            const bool empty = std::filesystem::file_size(name, error) == 0 && !error;
            complainAbout(
                name.c_str(), "%s",
                empty ? _("exists and is empty; an earlier run may have been stopped: remove it or use -f")
                      : _("already exists (-f replaces it)"));
            stop(exitRefused);
        }
    }
    // Without force the last step itself refuses an output that another program made meanwhile.
    // The output is the user's one copy of their work: on the disk before the run ends 0.
    const ReplaceStatus result = replaceFile(name.c_str(), bytes, static_cast<int>(size),
                                             force ? replaceExisting : keepExisting, flushed);
    const int failure = errno;
    endReplacements();
    errno = failure;
    switch (result) {
    case replaced:
        return;
    case replacedUnflushed:
        // The new file is in place; only its folder's flush, which would keep the rename
        // through a power loss, failed.
        (void)translating();  // the user's locale first, so that the reason is in its language too
        complainAbout(name.c_str(), _("written, but its folder could not be flushed to disk: %s"),
                      systemReason(failure));
        stop(exitWriteFailed);
    case notReplaced:
        if (failure == EEXIST && !force) {
            complainAbout(name.c_str(), "%s", _("already exists (-f replaces it)"));
            stop(exitRefused);
        }
        complainErrno(name.c_str());
        stop(exitWriteFailed);
    }
}
