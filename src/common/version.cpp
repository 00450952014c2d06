#include "version.h"

#include <cstdio>

#include "diagnostic.h"

// The version, the copyright line (LICENSE's) and the licence's name come from the build.
int showVersion() {
    const int written =
        std::printf("%s (qjbmp) %s\n%s\n"
                    "License %s: <https://spdx.org/licenses/%s.html>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n",
                    programName, QJBMP_VERSION, QJBMP_COPYRIGHT, QJBMP_LICENSE, QJBMP_LICENSE);
    return written < 0 || std::fflush(stdout) != 0 ? -1 : 0;
}
