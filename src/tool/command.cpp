#include "command.h"

#include <getopt.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "about.h"
#include "bitmapname.h"
#include "datafile.h"
#include "diagnostic.h"
#include "formatted.h"
#include "messages.h"
#include "wholefile.h"

namespace {

// showAndStop writes text to standard output and stops: 0 when it is out, 3 when it cannot be.
[[noreturn]] void showAndStop(const std::string &text) {
    if (!showText(text.data(), static_cast<int>(text.size()))) {
        complainErrno(_("standard output"));
        stop(exitWriteFailed);
    }
    stop(exitDone);
}

// placeholderOf is the argument as the help names it, and missingOf the usage error when it is
// missing (the option as %s).
const char *placeholderOf(Argument argument) { return argument == Argument::file ? "FILE" : "N"; }
const char *missingOf(Argument argument) {
    return argument == Argument::file ? _("option '%s' needs a file name") : _("option '%s' needs a number");
}

std::string helpText(const std::vector<OptionSpec> &options, const Help &help) {
    std::string text = formatted(_(help.head), fileStr1, bitmapPrefixStr, numberMaxChars);
    for (const OptionSpec &o : options) {
        std::string left = o.key < 256 ? std::string("  -") + static_cast<char>(o.key) + ", " : "      ";
        left += std::string("--") + o.name;
        if (o.argument != Argument::none) {
            left += std::string("=") + placeholderOf(o.argument);
        }
        left.resize(std::max(left.size() + 2, static_cast<std::size_t>(helpColumn)), ' ');
        text += left +
                (o.argument == Argument::count ? formatted(_(o.help), o.most, o.fallback) : _(o.help)) + "\n";
#ifdef _WIN32
        if (o.key == 'h') {  // /? asks for the help too (see readOptions)
            text += std::string("  /?").append(helpColumn - 4, ' ') + _(o.help) + "\n";
        }
#endif
    }
    return text + _(help.tail);
}

// countOf reads a whole number from 1 to most, written in decimal digits alone; else 0.
int countOf(const char *text, int most) {
    long value = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (!isDecimalDigit(*c) || value > most) {
            return 0;
        }
        value = value * 10 + (*c - '0');
    }
    return value <= most ? static_cast<int>(value) : 0;
}

const OptionSpec *find(const std::vector<OptionSpec> &options, int key) {
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const OptionSpec &o) { return o.key == key; });
    return found == options.end() ? nullptr : &*found;
}

// withHelpAndVersion gives a program's options, then -h and -V, which every program has.
std::vector<OptionSpec> withHelpAndVersion(const OptionSpec *given, int count) {
    std::vector<OptionSpec> options(given, given + count);
    options.push_back({'h', "help", Argument::none, helpOptionStr});
    options.push_back({'V', "version", Argument::none, versionOptionStr});
    return options;
}

#ifdef _WIN32
// showHelpForSlashQuestion shows the help for /?, as the programs that come with Windows do,
// wherever it stands before "--".
void showHelpForSlashQuestion(int argc, char **argv, const std::vector<OptionSpec> &options,
                              const Help &help) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "/?") == 0) {
            showAndStop(helpText(options, help));
        }
    }
}
#endif

[[noreturn]] void showVersion() {
    char text[1024];
    showAndStop(std::string(text, static_cast<std::size_t>(versionText(text, sizeof text))));
}

// spelt is an option as a usage error names it: --name when it was written long or has no
// letter, else -x.
std::string spelt(const OptionSpec &option, bool writtenLong) {
    return writtenLong || option.key >= 256 ? std::string("--") + option.name
                                            : std::string("-") + static_cast<char>(option.key);
}

// GetoptTables is the options as getopt_long takes them: the letters, each followed by ':' when
// it takes an argument (and ':' first, so that a missing argument is told from an unknown
// option), and the long names, ended by an empty entry.
struct GetoptTables {
    std::string letters = ":";
    std::vector<option> names;
};

GetoptTables getoptTables(const std::vector<OptionSpec> &options) {
    GetoptTables tables;
    for (const OptionSpec &o : options) {
        if (o.key < 256) {
            tables.letters += static_cast<char>(o.key);
            tables.letters += o.argument != Argument::none ? ":" : "";
        }
        tables.names.push_back(
            {o.name, o.argument != Argument::none ? required_argument : no_argument, nullptr, o.key});
    }
    tables.names.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

// refuseUnread refuses the option getopt_long could not read (it gave ':' or '?'): one that is
// no option here, an argument given to an option that takes none, or an option without its
// argument.
[[noreturn]] void refuseUnread(char **argv, const std::vector<OptionSpec> &options) {
    // After an error, argv[optind - 1] is the word that held the option whenever getopt has
    // finished with that word: a long option, or a short one missing its argument.
    const std::string word = argv[optind - 1];
    const bool isLong = word.rfind("--", 0) == 0;
    const OptionSpec *known = find(options, optopt);
    if (known == nullptr) {  // a letter or a long name that is no option here
        badUsage(_("unknown option '%s'"),
                 (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : word).c_str());
    }
    if (known->argument == Argument::none || (isLong && word.find('=') != std::string::npos)) {
        // GNU getopt_long says '?' for an argument given to a long option, MinGW's ':'
        badUsage(_("option '%s' doesn't allow an argument"), ("--" + std::string(known->name)).c_str());
    }
    badUsage(missingOf(known->argument), spelt(*known, isLong).c_str());
}

// checkedArgument checks the argument (optarg) of the option just read, taken, and gives a
// count's value, else 0; refuses an empty file name and a count out of its range.
int checkedArgument(char **argv, const OptionSpec &taken) {
    // The option as written: the word before a separate argument, else the word itself.
    const auto shown = [&] {
        const char *written = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
        return spelt(taken, written[1] == '-');
    };
    switch (taken.argument) {
    case Argument::none:
        return 0;
    case Argument::file:
        if (*optarg == '\0') {  // no file has an empty name (-o '', --output=)
            badUsage(missingOf(taken.argument), shown().c_str());
        }
        return 0;
    case Argument::count: {
        const int value = countOf(optarg, taken.most);
        if (value == 0) {
            badUsage(_("%s takes a whole number from 1 to %d, not '%s'"), shown().c_str(), taken.most,
                     optarg);
        }
        return value;
    }
    }
    return 0;
}

}  // namespace

void stop(int status) { throw Stop{status}; }

int runProgram(const std::function<void()> &body) {
    stopOnSignals();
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
                                     const Help &help, Output *output,
                                     const std::function<void(const TakenOption &)> &take) {
    const std::vector<OptionSpec> options = withHelpAndVersion(given, count);
#ifdef _WIN32
    showHelpForSlashQuestion(argc, argv, options, help);
#endif
    const GetoptTables tables = getoptTables(options);
    opterr = 0;  // the messages are ours
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, tables.letters.c_str(), tables.names.data(), nullptr)) != -1;) {
        if (c == ':' || c == '?') {
            refuseUnread(argv, options);
        }
        if (c == 'h') {
            showAndStop(helpText(options, help));
        }
        if (c == 'V') {
            showVersion();
        }
        const OptionSpec *taken = find(options, c);
        if (taken == nullptr) {
            continue;  // getopt gives only the table's keys
        }
        const int value = checkedArgument(argv, *taken);
        if (c == outputOption) {
            output->name = optarg;
        } else if (c == forceOption) {
            output->force = true;
        } else {
            take({c, optarg, value});
        }
    }
    return {argv + optind, argv + argc};
}
