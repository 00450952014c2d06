// The one output file of qjbmp-pack and qjbmp-sheet: where it goes, as -o and -f set it, and
// writing it.
#ifndef QJBMP_OUTPUT_H
#define QJBMP_OUTPUT_H

#include <cstddef>
#include <string>

// Output is where a program writes its one output: -o FILE ("-" for standard output) and -f.
struct Output {
    std::string name;
    bool force = false;
};

// writeOutput writes the output: "-" is standard output, in binary; any other name is written
// whole by replacement, and only with force replaces an existing file, which must be a regular
// file (notRegular, marked with N_(), tells one that is not). Stops on any failure.
void writeOutput(const Output &output, const void *bytes, std::size_t size, const char *notRegular);

#endif
