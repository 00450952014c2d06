#include "command.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "bitmapname.h"
#include "diagnostic.h"
#include "formatted.h"
#include "messages.h"
#include "wholefile.h"

namespace {

constexpr std::size_t helpColumn = 21;  // where the help lines' texts start

// Writes text to standard output and stops: 0 when it is out, 3 when it cannot be.
[[noreturn]] void showAndStop(const std::string &text) {
#ifdef _WIN32
    const bool written = writeText(stdout, text.data(), static_cast<int>(text.size()));
#else
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
#endif
    if (!written || std::fflush(stdout) != 0) {
        complainErrno(_("standard output"));
        stop(exitWriteFailed);
    }
    stop(exitDone);
}

// In the GNU form: the program, the package and its version, LICENSE's copyright line and the
// licence, all from the build.
std::string versionText() {
    return std::string(programName) + " (qjbmp) " QJBMP_VERSION "\n" QJBMP_COPYRIGHT "\n" +
           formatted(_("License %s: <https://spdx.org/licenses/%s.html>.\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n"),
                     QJBMP_LICENSE, QJBMP_LICENSE);
}

std::string helpText(const std::vector<OptionSpec> &options, const Help &help) {
    std::string text = formatted(_(help.head), fileStr1);
    for (const OptionSpec &o : options) {
        std::string left = o.key < 256 ? std::string("  -") + static_cast<char>(o.key) + ", " : "      ";
        left += std::string("--") + o.name + (o.argument != nullptr ? std::string("=") + o.argument : "");
        left.resize(std::max(left.size() + 2, helpColumn), ' ');
        text += left + _(o.help) + "\n";
    }
    return text + _(help.tail);
}

const OptionSpec *find(const std::vector<OptionSpec> &options, int key) {
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const OptionSpec &o) { return o.key == key; });
    return found == options.end() ? nullptr : &*found;
}

}  // namespace

void stop(int status) { throw Stop{status}; }

int runProgram(const std::function<void()> &body) {
    try {
        body();
    } catch (const Stop &stopped) {
        return stopped.status;
    }
    return exitDone;
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so the format attribute checks every call
void badUsage(const char *format, ...) {
    char what[1024];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    complain("%s", what);
    const std::string tryHelp = formatted(_("Try '%s --help' for more information.\n"), programName);
    tellLine(tryHelp.data(), static_cast<int>(tryHelp.size()));
    stop(exitRefused);
}

std::vector<std::string> readOptions(int argc, char **argv, const OptionSpec *given, int count,
                                     const Help &help, const std::function<void(int, const char *)> &take) {
    std::vector<OptionSpec> options(given, given + count);
    options.push_back({'h', "help", nullptr, nullptr, N_("show this help and exit")});
    options.push_back({'V', "version", nullptr, nullptr, N_("show the version and exit")});
#ifdef _WIN32
    // /? asks for the help, as with the programs that come with Windows.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "/?") == 0) {
            showAndStop(helpText(options, help));
        }
    }
#endif
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (const OptionSpec &o : options) {
        if (o.key < 256) {
            shortOptions += static_cast<char>(o.key);
            shortOptions += o.argument != nullptr ? ":" : "";
        }
        longOptions.push_back(
            {o.name, o.argument != nullptr ? required_argument : no_argument, nullptr, o.key});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;  // the messages are ours
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
        // After an error, argv[optind - 1] is the word that held the option whenever getopt
        // has finished with that word: a long option, or a short one missing its argument.
        const std::string word = argv[optind - 1];
        const bool isLong = word.rfind("--", 0) == 0;
        const OptionSpec *known = find(options, optopt);
        const auto named = [&](const OptionSpec &o) {
            return isLong || o.key >= 256 ? std::string("--") + o.name
                                          : std::string("-") + static_cast<char>(o.key);
        };
        if (c == ':' || c == '?') {
            if (known == nullptr) {  // a letter or a long name that is no option here
                badUsage(_("unknown option '%s'"),
                         (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : word).c_str());
            }
            if (known->argument == nullptr || (isLong && word.find('=') != std::string::npos)) {
                // GNU getopt_long says '?' for an argument given to a long option, MinGW's ':'
                badUsage(_("option '%s' doesn't allow an argument"),
                         ("--" + std::string(known->name)).c_str());
            }
            badUsage(_(known->missing), named(*known).c_str());
        }
        if (c == 'h') {
            showAndStop(helpText(options, help));
        }
        if (c == 'V') {
            showAndStop(versionText());
        }
        const OptionSpec *taken = find(options, c);
        // No file has an empty name (-o '', --output=); other arguments are their options' to judge.
        if (taken != nullptr && taken->argument != nullptr && std::strcmp(taken->argument, "FILE") == 0 &&
            *optarg == '\0') {
            const char *option = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            badUsage(_(taken->missing),
                     (option[1] == '-' ? "--" + std::string(taken->name) : named(*taken)).c_str());
        }
        take(c, optarg);
    }
    return {argv + optind, argv + argc};
}

bool takeOutputOption(int key, const char *argument, Output *output) {
    if (key == 'o') {
        output->name = argument;
    } else if (key == 'f') {
        output->force = true;
    }
    return key == 'o' || key == 'f';
}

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
            complainAbout(name.c_str(), "%s", error.message().c_str());
            stop(exitWriteFailed);
        }
        if (status.type() != std::filesystem::file_type::regular) {
            complainAbout(name.c_str(), "%s", _(notRegular));
            stop(exitRefused);
        }
        if (!force) {
            complainAbout(name.c_str(), "%s", _("already exists (-f replaces it)"));
            stop(exitRefused);
        }
    }
    // Without force the last step itself refuses an output that another program made meanwhile.
    // The output is the user's one copy of their work: on the disk before the run ends 0.
    if (replaceFile(name.c_str(), bytes, static_cast<int>(size), force ? replaceExisting : keepExisting,
                    flushed) != 0) {
        if (errno == EEXIST && !force) {
            complainAbout(name.c_str(), "%s", _("already exists (-f replaces it)"));
            stop(exitRefused);
        }
        complainErrno(name.c_str());
        stop(exitWriteFailed);
    }
}
