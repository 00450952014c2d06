#!/usr/bin/env bash
# Builds the tools and runs the whole test suite: the unit tests, the end-to-end tests of
# the Linux build and, where MinGW-w64 and wine are installed, the same end-to-end tests of
# the 64- and 32-bit Windows exes under wine. In CI (CI=true) warnings are errors and a
# Windows leg that cannot run is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=false
[ "${CI:-}" = true ] && ci=true
strict=()
$ci && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
jobs=$(nproc 2>/dev/null || echo 2)

# One Windows leg for each of the 64- and 32-bit exes: preset, compiler, wine loader, what to
# install when it is missing.
windows=()
leg() {
    local preset=$1 compiler=$2 wine=$3 packages=$4 option=$5 wineOption=$6
    if command -v "$compiler" >/dev/null && [ -x "$wine" ]; then
        cmake --preset "$preset" "${strict[@]}"
        cmake --build --preset "$preset" -j "$jobs"
        windows+=("-D$option=$PWD/build-$preset" "-D$wineOption=$wine")
    elif $ci; then
        echo "error: the $preset leg cannot run: $packages missing" >&2
        exit 1
    else
        windows+=("-D$option=")
        echo "SKIPPED: the $preset leg (apt-get install $packages to run it)"
    fi
}
leg windows x86_64-w64-mingw32-g++ /usr/lib/wine/wine64 "g++-mingw-w64-x86-64 wine64" \
    QJBMP_WINDOWS_X64_DIR QJBMP_WINE64
leg windows-x86 i686-w64-mingw32-g++ /usr/lib/wine/wine \
    "g++-mingw-w64-i686 wine32:i386 (after dpkg --add-architecture i386)" QJBMP_WINDOWS_X86_DIR QJBMP_WINE32

cmake --preset default -DQJBMP_REQUIRE_TESTS=ON "${strict[@]}" "${windows[@]}"
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
