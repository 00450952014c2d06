#!/bin/sh
# check-sheet-bytes.sh SHEET EXE DATAFILE WINE...: fails unless the Windows exe EXE, run by
# the command WINE..., writes the same sheets as the Linux program SHEET, byte for byte, of
# DATAFILE's records six times over, at scales 1, 4 and 16 (small and large sheets, each
# filtered as suits it): both use the same zlib version, as the web page's module does (its
# tests compare its download with the program's sheet).
set -eu
sheet=$1
exe=$2
data=$(realpath "$3")
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in 1 2 3 4 5 6; do cat "$data"; done >"$work/QJbmp.dat"
cd "$work"
for scale in 1 4 16; do
    "$sheet" -f --scale=$scale -o linux.png QJbmp.dat
    "$@" "$exe" -f --scale=$scale -o windows.png QJbmp.dat >wine.out 2>&1 || { cat wine.out; exit 1; }
    cmp linux.png windows.png || { echo "scale $scale: $exe's sheet is not $sheet's"; exit 1; }
    echo "scale $scale: the same $(wc -c <linux.png) bytes"
done
