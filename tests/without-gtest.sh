#!/bin/sh
# Configures and builds the project as a machine without GoogleTest would: the configure
# must succeed, say that the tests are off and which package brings them, and build the
# programs. SOURCE is the project, WORK a scratch folder (emptied first), GENERATOR the CMake
# generator of the build that runs this (a machine may have no other), then the programs.
set -eu
source=$1
work=$2
generator=$3
shift 3
rm -rf "$work"
cmake -S "$source" -B "$work" -G "$generator" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work.log" 2>&1 ||
    { cat "$work.log"; echo "configure failed without GoogleTest"; exit 1; }
grep -q 'Tests are off: GoogleTest was not found (.*libgtest-dev)' "$work.log" ||
    { cat "$work.log"; echo "configure did not say that the tests are off"; exit 1; }
cmake --build "$work" >>"$work.log" 2>&1 || { cat "$work.log"; echo "build failed without GoogleTest"; exit 1; }
for program in "$@"; do
    [ -x "$work/$program" ] || { echo "$program was not built"; exit 1; }
done
echo "configured and built without GoogleTest"
