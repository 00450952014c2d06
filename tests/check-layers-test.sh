#!/bin/sh
# check-layers-test.sh: the sources keep to their layers, and check-layers.sh does see an
# include that points up, one between peers, and a folder in no layer.
set -eu
here=$(dirname "$0")
sh "$here/check-layers.sh" "$here/../src"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../src" "$work/"
echo '#include "picture.h"' >>"$work/src/tool/command.h"
echo '#include "rules.h"' >>"$work/src/sheet/sheet.cpp"
mkdir "$work/src/extra"
if sh "$here/check-layers.sh" "$work/src" 2>"$work/found"; then
    echo "check-layers.sh finds nothing in a tree that breaks its layers" >&2
    exit 1
fi
for what in "src/tool/command.h: includes $work/src/picture/picture.h" \
    "src/sheet/sheet.cpp: includes $work/src/pack/rules.h" "src/extra/: a folder in no layer"; do
    grep -qF "$what" "$work/found" || { echo "check-layers.sh misses: $what" >&2; cat "$work/found" >&2; exit 1; }
done
