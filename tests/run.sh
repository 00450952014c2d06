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
        # Configured here; the tests' build below builds it (tests/CMakeLists.txt).
        cmake --preset "$legPreset"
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

# The web page in real browsers, in each of the three engines: Debian's chromium through
# playwright-core, firefox-esr through puppeteer-core over WebDriver BiDi and WebKitGTK's
# MiniBrowser by its WebDriver on an X server of its own (tests/web/engines/), checked by
# axe-core, all from tests/web/package-lock.json, against the programs just built. They need
# node and npm, and clang's WebAssembly tools for the page; without those every engine is
# skipped, and an engine that is not installed (tests/web/engines.sh) is; in CI either is a
# failure.
. tests/web/engines.sh
webTools=()
for tool in node npm clang++ wasm-ld; do command -v "$tool" >/dev/null || webTools+=("$tool"); done
for file in /usr/lib/wasm32-wasi/libc.a /usr/lib/wasm32-wasi/libc++.a; do [ -f "$file" ] || webTools+=("$file"); done
if [ ${#webTools[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ]; then
        echo "error: the web page's tests cannot run: ${webTools[*]} missing" >&2
        exit 1
    fi
    echo "SKIPPED: the web page's tests: ${webTools[*]} missing (apt-get install nodejs npm clang lld wasi-libc libc++-dev-wasm32 libclang-rt-dev-wasm32 to run them)"
    webEngines=()
    webMissing=()
fi
for missing in "${webMissing[@]}"; do
    if [ "${CI:-}" = true ]; then
        echo "error: the web page's tests cannot run in ${missing%%:*}: ${missing#*: } missing" >&2
        exit 1
    fi
    echo "SKIPPED: the web page's tests in ${missing%%:*} (apt-get install ${missing#*: } to run them)"
done
if [ ${#webEngines[@]} -gt 0 ]; then
    cmake --preset web
    cmake --build --preset web
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    for engine in "${webEngines[@]}"; do
        echo "=== the web page's tests in $engine"
        start=$SECONDS
        QJBMP_ENGINE=$engine QJBMP_PAGE=build-web/qjbmp.html QJBMP_BUILD=build-tests node --test tests/web/
        echo "=== the web page's tests in $engine: $((SECONDS - start)) s"
    done
fi
