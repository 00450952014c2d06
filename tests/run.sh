#!/usr/bin/env bash
# Builds the tools and runs the whole test suite: the unit tests, the end-to-end tests of
# the Linux build and, where MinGW-w64 and wine are installed, the same end-to-end tests of
# the 64- and 32-bit Windows exes under wine (cmake/windows-legs.sh says what each needs).
# In CI (CI=true) warnings are errors and a Windows leg that cannot run is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. cmake/windows-legs.sh
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

windows=()
for bits in $windowsLegs; do
    leg "$bits"
    if command -v "$legTriplet-g++" >/dev/null && [ -x "$legWine" ]; then
        cmake --preset "$legPreset"
        cmake --build --preset "$legPreset"
        windows+=("-DQJBMP_WINDOWS_${bits}_DIR=$PWD/build-$legPreset")
    elif [ "${CI:-}" = true ]; then
        echo "error: the $legPreset leg cannot run: $legPackages missing" >&2
        exit 1
    else
        windows+=("-DQJBMP_WINDOWS_${bits}_DIR=")
        echo "SKIPPED: the $legPreset leg (apt-get install $legPackages to run it)"
    fi
done

# In a folder of its own (build-tests/), so that build/ stays the tools' plain build.
cmake --preset tests "${windows[@]}"
cmake --build --preset tests
ctest --preset tests

# The web page in a real browser: Debian's chromium, driven by playwright-core and checked by
# axe-core, both from tests/web/package-lock.json, against the programs just built.
chromium=/usr/lib/chromium/chromium
if [ -x "$chromium" ]; then
    cmake --preset web
    cmake --build --preset web
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    QJBMP_PAGE=build-web/qjbmp.html QJBMP_BUILD=build-tests QJBMP_CHROMIUM=$chromium node --test tests/web/page.test.mjs tests/web/editor.test.mjs
elif [ "${CI:-}" = true ]; then
    echo "error: the web page's tests cannot run: chromium missing" >&2
    exit 1
else
    echo "SKIPPED: the web page's tests (apt-get install chromium nodejs npm to run them)"
fi
