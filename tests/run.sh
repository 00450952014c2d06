#!/usr/bin/env bash
# Builds the tool and runs the whole test suite: the unit tests, the end-to-end tests of
# the Linux build and, where MinGW-w64 and wine64 are installed, the same end-to-end
# tests of the Windows exe under wine. In CI (CI=true) warnings are errors and a Windows
# leg that cannot run is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=false
[ "${CI:-}" = true ] && ci=true
strict=()
$ci && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
jobs=$(nproc 2>/dev/null || echo 2)
wine=/usr/lib/wine/wine64

windows=(-DQJBMP_WINDOWS_X64_DIR=)
if command -v x86_64-w64-mingw32-g++ >/dev/null && [ -x "$wine" ]; then
    cmake --preset windows "${strict[@]}"
    cmake --build --preset windows -j "$jobs"
    windows=(-DQJBMP_WINDOWS_X64_DIR="$PWD/build-windows" -DQJBMP_WINE64="$wine")
elif $ci; then
    echo "error: the Windows leg cannot run: g++-mingw-w64-x86-64 or wine64 is missing" >&2
    exit 1
else
    echo "SKIPPED: the Windows leg (apt-get install g++-mingw-w64-x86-64 wine64 to run it)"
fi

cmake --preset default -DQJBMP_REQUIRE_TESTS=ON "${strict[@]}" "${windows[@]}"
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
