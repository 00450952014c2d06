#include "command.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "diagnostic.h"
#include "wholefile.h"

namespace {

constexpr std::size_t helpColumn = 21;  // where the help lines' texts start

// Writes text to standard output and stops: 0 when it is out, 3 when it cannot be.
[[noreturn]] void showAndStop(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        complainErrno("standard output");
        stop(exitWriteFailed);
    }
    stop(exitDone);
}

// In the GNU form: the program, the package and its version, LICENSE's copyright line and the
// licence, all from the build.
std::string versionText() {
    return std::string(programName) + " (qjbmp) " QJBMP_VERSION "\n" QJBMP_COPYRIGHT "\n"
                                      "License " QJBMP_LICENSE ": <https://spdx.org/licenses/" QJBMP_LICENSE
                                      ".html>.\n"
                                      "This is free software: you are free to change and redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string helpText(const std::vector<OptionSpec> &options, const Help &help) {
    std::string text = help.head;
    for (const OptionSpec &o : options) {
        std::string left = o.key < 256 ? std::string("  -") + static_cast<char>(o.key) + ", " : "      ";
        left += std::string("--") + o.name + (o.argument != nullptr ? std::string("=") + o.argument : "");
        left.resize(std::max(left.size() + 2, helpColumn), ' ');
        text += left + o.help + "\n";
    }
    return text + help.tail;
}

const OptionSpec *find(const std::vector<OptionSpec> &options, int key) {
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const OptionSpec &o) { return o.key == key; });
    return found == options.end() ? nullptr : &*found;
}

}  // namespace

void stop(int status) { throw Stop{status}; }

void badUsage(const std::string &what) {
    complain("%s", what.c_str());
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", programName);
    stop(exitRefused);
}

std::vector<std::string> readOptions(int argc, char **argv, const OptionSpec *given, int count,
                                     const Help &help, const std::function<void(int, const char *)> &take) {
    std::vector<OptionSpec> options(given, given + count);
    options.push_back({'h', "help", nullptr, nullptr, "show this help and exit"});
    options.push_back({'V', "version", nullptr, nullptr, "show the version and exit"});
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
                badUsage("unknown option '" +
                         (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : word) + "'");
            }
            if (known->argument == nullptr || (isLong && word.find('=') != std::string::npos)) {
                // GNU getopt_long says '?' for an argument given to a long option, MinGW's ':'
                badUsage("option '--" + std::string(known->name) + "' doesn't allow an argument");
            }
            badUsage("option '" + named(*known) + "' needs " + known->needs);
        }
        if (c == 'h') {
            showAndStop(helpText(options, help));
        }
        if (c == 'V') {
            showAndStop(versionText());
        }
        const OptionSpec *spec = find(options, c);
        // No file has an empty name (-o '', --output=); other arguments are their options' to judge.
        if (spec != nullptr && spec->argument != nullptr && std::strcmp(spec->argument, "FILE") == 0 &&
            *optarg == '\0') {
            const char *option = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            badUsage("option '" +
                     std::string(option[1] == '-' ? "--" + std::string(spec->name) : named(*spec)) +
                     "' needs " + spec->needs);
        }
        take(c, optarg);
    }
    return {argv + optind, argv + argc};
}

void writeOutput(const std::string &output, bool force, const void *bytes, std::size_t size,
                 const char *what) {
    if (output == "-") {
#ifdef _WIN32
        (void)_setmode(_fileno(stdout), _O_BINARY);  // the bytes as built, every one of them
#endif
        if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            complainErrno("standard output");
            stop(exitWriteFailed);
        }
        return;
    }
    // An output that exists must be a regular file, and is replaced only with force. A look
    // that fails other than by "not found" fails the output: the file may well be there.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(output, error);
    if (status.type() != std::filesystem::file_type::not_found) {
        if (error) {
            complainAbout(output.c_str(), "%s", error.message().c_str());
            stop(exitWriteFailed);
        }
        if (status.type() != std::filesystem::file_type::regular) {
            complainAbout(output.c_str(),
                          "not a regular file; only %s is ever replaced (-o - writes to standard output)",
                          what);
            stop(exitRefused);
        }
        if (!force) {
            complainAbout(output.c_str(), "already exists (-f replaces it)");
            stop(exitRefused);
        }
    }
    // Without force the last step itself refuses an output that another program made meanwhile.
    if (replaceFile(output.c_str(), bytes, static_cast<int>(size), force ? replaceExisting : keepExisting) !=
        0) {
        if (errno == EEXIST && !force) {
            complainAbout(output.c_str(), "already exists (-f replaces it)");
            stop(exitRefused);
        }
        complainErrno(output.c_str());
        stop(exitWriteFailed);
    }
}
