# shellcheck shell=bash
# The browser engines the web page's tests and benchmark run in, as Debian's packages install
# them; sourced by tests/run.sh and bench/run.sh. Sets webEngines (the engines installed) and
# webMissing (for each other, "ENGINE: PACKAGES"), and exports the browsers' paths as
# tests/web/engines/ takes them.
export QJBMP_CHROMIUM=/usr/lib/chromium/chromium
export QJBMP_FIREFOX=/usr/bin/firefox-esr
# WebKitGTK's MiniBrowser, wherever the library's package puts it.
QJBMP_WEBKIT=$({ dpkg -S '*/MiniBrowser' 2>/dev/null || true; } | sed -n 's/^[^:]*:[^:]*: //p' | head -n 1)
export QJBMP_WEBKIT
webEngines=()
webMissing=()
if [ -x "$QJBMP_CHROMIUM" ]; then webEngines+=(chromium); else webMissing+=("chromium: chromium"); fi
if [ -x "$QJBMP_FIREFOX" ]; then webEngines+=(firefox); else webMissing+=("firefox: firefox-esr"); fi
if command -v WebKitWebDriver >/dev/null && command -v Xvfb >/dev/null && [ -x "$QJBMP_WEBKIT" ]; then
    webEngines+=(webkit)
else
    webMissing+=("webkit: webkit2gtk-driver xvfb")
fi
