// What qjbmp-pack and qjbmp-sheet share as commands: exit statuses, one way to stop with a
// status, their options and help. The output file that -o and -f name is output.h's.
#ifndef QJBMP_COMMAND_H
#define QJBMP_COMMAND_H

#include <functional>
#include <string>
#include <vector>

#include "exitstatus.h"
#include "output.h"

// Stop is thrown to end the program with status; main catches it. Whatever told the user why
// has done so before.
struct Stop {
    int status;
};
// stop ends the program with status, by throwing a Stop.
[[noreturn]] void stop(int status);

// runProgram is a program's whole main: runs body, and ends with the status of the Stop that
// ended it, or 0.
int runProgram(const std::function<void()> &body);

// badUsage tells a usage error, printf-style, with the way to the help, and stops with
// exitRefused.
// NOLINTNEXTLINE(cert-dcl50-cpp)
[[noreturn]] __attribute__((format(printf, 1, 2))) void badUsage(const char *format, ...);

// Argument is what an option takes after it. The help names it (FILE, N), and readOptions
// checks it.
enum class Argument {
    none,
    file,   // a file name, which is never empty
    count,  // a whole number from 1 to the option's most, in decimal digits alone
};

// OptionSpec is one option: -x and --name, or --name alone. Its line in the help is made from
// it. Its texts are English, marked with N_() and translated when shown; so are the help's.
struct OptionSpec {
    int key;            // the letter of -x, or a number past 255 for --name alone
    const char *name;   // the long name
    Argument argument;  // what it takes
    const char *help;   // the rest of its help line; for a count, %d is its most, then its default
    int most = 0;       // a count's largest value
    int fallback = 0;   // a count's value when the option is not given
};

// Help is the help: the usage line and what the program does, the options, what follows them.
// Its head is filled in as a printf format with three arguments, in this order: a %s for the
// bitmaps' folder and prefix as this platform writes paths (./qjimg/qjbmp), a %s for the
// bitmaps' prefix alone (qjbmp), and a %d for the most digits of a record number.
struct Help {
    const char *head;
    const char *tail;
};

// outputOption and forceOption are the options that set the output, -o FILE and -f, for each
// program's table (the help line of -o names the program's own output file).
enum { outputOption = 'o', forceOption = 'f' };

// TakenOption is an option as read: its key, its argument (nullptr for none) and, for a count,
// its value.
struct TakenOption {
    int key;
    const char *argument;
    int count;
};

// readOptions reads the options, in any order among the operands ("--" ends them), and returns
// the operands. -o and -f go into output; take is called with each other option as read, its
// argument checked. -h, --help, -V and --version (and /? on Windows) show the help or the
// version and stop; any error stops with its diagnostic.
std::vector<std::string> readOptions(int argc, char **argv, const OptionSpec *given, int count,
                                     const Help &help, Output *output,
                                     const std::function<void(const TakenOption &)> &take);
template <int count>
std::vector<std::string> readOptions(int argc, char **argv, const OptionSpec (&options)[count],
                                     const Help &help, Output *output,
                                     const std::function<void(const TakenOption &)> &take) {
    return readOptions(argc, argv, options, count, help, output, take);
}

#endif
