// What --version shows, in the GNU form: the program, the package and its version, the
// copyright line and the licence.
#ifndef QJBMP_VERSION_H
#define QJBMP_VERSION_H

// Writes the version text of the program (programName) to standard output. Returns 0, or
// -1 when it could not be written.
int showVersion();

#endif
