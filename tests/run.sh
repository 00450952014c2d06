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

# The web page in real browsers, in each of the three engines: Debian's chromium through
# playwright-core, firefox-esr through puppeteer-core over WebDriver BiDi and WebKitGTK's
# MiniBrowser by its WebDriver on an X server of its own (tests/web/engines/), checked by
# axe-core, all from tests/web/package-lock.json, against the programs just built. An engine
# that is not installed is skipped, and in CI a failure. The MiniBrowser is wherever WebKitGTK's
# package puts it.
chromium=/usr/lib/chromium/chromium
firefox=/usr/bin/firefox-esr
minibrowser=$(dpkg -S '*/MiniBrowser' 2>/dev/null | sed -n 's/^[^:]*:[^:]*: //p' | head -n 1)
webEngines=()
webEngine() {  # NAME PACKAGES TEST...: the engine runs if every TEST succeeds
    local name=$1 packages=$2
    shift 2
    if "$@"; then
        webEngines+=("$name")
    elif [ "${CI:-}" = true ]; then
        echo "error: the web page's tests in $name cannot run: $packages missing" >&2
        exit 1
    else
        echo "SKIPPED: the web page's tests in $name (apt-get install $packages nodejs npm to run them)"
    fi
}
webEngine chromium chromium test -x "$chromium"
webEngine firefox firefox-esr test -x "$firefox"
webkitThere() { command -v WebKitWebDriver >/dev/null && command -v Xvfb >/dev/null && [ -x "$minibrowser" ]; }
webEngine webkit "webkit2gtk-driver xvfb" webkitThere
if [ ${#webEngines[@]} -gt 0 ]; then
    cmake --preset web
    cmake --build --preset web
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    for engine in "${webEngines[@]}"; do
        echo "=== the web page's tests in $engine"
        start=$SECONDS
        QJBMP_ENGINE=$engine QJBMP_PAGE=build-web/qjbmp.html QJBMP_BUILD=build-tests \
            QJBMP_CHROMIUM=$chromium QJBMP_FIREFOX=$firefox QJBMP_WEBKIT=$minibrowser \
            node --test tests/web/
        echo "=== the web page's tests in $engine: $((SECONDS - start)) s"
    done
fi
