#!/bin/sh
# zlib-source.sh FOLDER: puts into FOLDER (unless it holds it already) the source of Debian's
# zlib package of the zlib version that this machine's zlib1g-dev is, for the web page's
# module: Debian ships no zlib for WebAssembly, and the page must compress the sheet with
# the same zlib as the programs to write the same bytes. apt-get fetches it from the deb-src
# twins of the machine's own apt sources, in a folder of its own: the machine's apt settings
# and package lists stay as they are. Needs apt and dpkg-dev (dpkg-source); run as root, as
# CI runs, or by a user that apt lets download.
set -eu
dest=$1
[ -f "$dest/deflate.c" ] && exit 0
command -v dpkg-source >/dev/null || { echo "zlib-source.sh: dpkg-source is needed (apt-get install dpkg-dev)" >&2; exit 1; }
installed=$(dpkg-query -W -f='${source:Version}' zlib1g-dev 2>/dev/null) ||
    { echo "zlib-source.sh: zlib1g-dev is needed (apt-get install zlib1g-dev)" >&2; exit 1; }
# 1:1.2.13.dfsg-1+deb12u1: the epoch, zlib's own version, Debian's repack and revision.
upstream=$(echo "$installed" | sed 's/^[0-9]*://; s/-[^-]*$//; s/\.dfsg.*$//; s/+dfsg.*$//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/unpack"
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$work/parts/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$file" >>"$work/parts/from-lists.list"
done
set -- -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts" \
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1 \
    -o Acquire::Languages=none -o APT::Sandbox::User=root
# A source without a deb-src twin (another vendor's) only warns; the fetch below decides.
apt-get "$@" update >"$work/update.log" 2>&1 || true
# The installed package's own version first, then any other of the same zlib version, newest
# first (a mirror may lack a security update's source).
versions=$( (echo "$installed"; apt-cache "$@" showsrc zlib 2>/dev/null | sed -n 's/^Version: //p' | sort -r -u) |
    awk -v up="$upstream" '{ v = $0; sub(/^[0-9]*:/, "", v); if (index(v, up ".") == 1 || index(v, up "-") == 1 || index(v, up "+") == 1) print }' |
    awk '!seen[$0]++')
for version in $versions; do
    if (cd "$work/unpack" && apt-get "$@" source --download-only "zlib=$version" >>"$work/update.log" 2>&1); then
        dsc=$(ls "$work/unpack"/*.dsc)
        dpkg-source --no-check -x "$dsc" "$work/unpack/zlib" >/dev/null
        found=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' "$work/unpack/zlib/zlib.h")
        if [ "$found" != "$upstream" ]; then
            echo "zlib-source.sh: Debian's zlib $version is zlib $found, not $upstream as zlib1g-dev" >&2
            exit 1
        fi
        mkdir -p "$(dirname "$dest")"
        rm -rf "$dest.new" && mv "$work/unpack/zlib" "$dest.new" && mv "$dest.new" "$dest"
        echo "$version" >"$dest/debian-version"
        exit 0
    fi
    rm -f "$work/unpack"/*
done
echo "zlib-source.sh: no source of Debian's zlib $upstream could be fetched (see apt-get's words below)" >&2
tail -n 20 "$work/update.log" >&2
exit 1
