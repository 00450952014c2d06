#!/bin/sh
# Configures the project as a plain build (no release) and fails if the configure looks at
# any licence text of the system's packages (/usr/share/doc, /usr/share/common-licenses): only
# a release reads them. SOURCE is the project, WORK a scratch folder (emptied first),
# GENERATOR the CMake generator. strace watches the configure; without it the check is skipped
# (status 77), and in CI (CI=true) it fails.
set -eu
source=$1
work=$2
generator=$3
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
    echo "strace is missing or cannot trace here (Debian: apt-get install strace)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
strace -f -o "$work.trace" -e trace=%file cmake -S "$source" -B "$work" -G "$generator" -DBUILD_TESTING=OFF \
    >"$work.log" 2>&1 || { cat "$work.log"; echo "the plain configure failed"; exit 1; }
if grep -E '"/usr/share/(doc/[^"]*/copyright|common-licenses/)' "$work.trace" >"$work.licences"; then
    head -n 5 "$work.licences"
    echo "the plain configure looked at licence texts"
    exit 1
fi
echo "a plain configure looks at no licence text"
