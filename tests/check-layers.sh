#!/bin/sh
# check-layers.sh [SRC]: fails unless every #include "..." of the sources in SRC (src by
# default) names a file of its own folder or of a folder in a lower layer. The layers, from
# the bottom up, one line each; the folders on one line are peers, and include none of each
# other:
#
#   bytes paths          byte order; how this system writes a path
#   messages             texts in the user's language, diagnostics, exit statuses
#   wholefile            reading and replacing whole files
#   datafile             the data file's format and the bitmaps' names
#   picture tool unpack  pictures; the commands' shared options; the unpacker
#   pack sheet           the packer; the sheet
#   web                  the page
#
# An include that names no file of SRC (a system header, stb) is not looked at.
set -eu
src=${1:-src}
layers='bytes paths
messages
wholefile
datafile
picture tool unpack
pack sheet
web'
layerOf() {
    echo "$layers" | awk -v folder="$1" '{ for (i = 1; i <= NF; i++) if ($i == folder) print NR }'
}
problems=$(for dir in "$src"/*/; do
    folder=$(basename "$dir")
    own=$(layerOf "$folder")
    if [ -z "$own" ]; then
        echo "$src/$folder/: a folder in no layer (add it to the layers in $0)"
        continue
    fi
    for file in "$dir"*; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | while read -r name; do
            [ ! -f "$dir$name" ] || continue
            for found in "$src"/*/"$name"; do
                [ -f "$found" ] || continue
                theirs=$(layerOf "$(basename "$(dirname "$found")")")
                [ -n "$theirs" ] && [ "$theirs" -lt "$own" ] || echo "$file: includes $found, which is not below it"
            done
        done
    done
done)
[ -z "$problems" ] || { echo "$problems" >&2; exit 1; }
