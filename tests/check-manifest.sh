#!/bin/sh
# check-manifest.sh EXE BITS: fails unless the BITS-bit (64 or 32) Windows exe carries
# cmake/qjbmp.manifest, byte for byte, as the manifest Windows reads when it starts the
# exe (resource type 24, RT_MANIFEST, name 1), and that manifest asks for what the exes
# need: asInvoker, every Windows from Vista to 10/11, UTF-8 as the code page, long paths.
set -eu
exe=$1
bits=$2
manifest="$(dirname "$0")/../cmake/qjbmp.manifest"
# shellcheck source=cmake/windows-legs.sh
. "$(dirname "$0")/../cmake/windows-legs.sh"
leg "$bits" || { echo "usage: check-manifest.sh EXE 64|32" >&2; exit 2; }
windres=$legTriplet-windres
fail() { echo "$exe: $1"; exit 1; }
resources=$("$windres" -J coff -O rc -i "$exe")
echo "$resources" | grep -q '^1 24 /\* RT_MANIFEST \*/$' || fail "no manifest resource (1 24)"
python3 -c 'import sys; sys.exit(open(sys.argv[1], "rb").read().find(open(sys.argv[2], "rb").read()) < 0)' \
    "$exe" "$manifest" || fail "its manifest is not cmake/qjbmp.manifest"
# What the manifest says, as windres writes it out of the exe (a quote is doubled there).
need() { echo "$resources" | grep -q -F "$1" || fail "its manifest lacks $2"; }
need 'level=""asInvoker""' "requestedExecutionLevel asInvoker"
need '{e2011457-1546-43c5-a5fe-008deee3d3f0}' "supportedOS Windows Vista"
need '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' "supportedOS Windows 7"
need '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' "supportedOS Windows 8"
need '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' "supportedOS Windows 8.1"
need '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' "supportedOS Windows 10 and 11"
need '>UTF-8</activeCodePage>' "activeCodePage UTF-8"
need '>true</longPathAware>' "longPathAware"
echo "$exe: manifest asInvoker, Vista to 10/11, UTF-8, long paths"
