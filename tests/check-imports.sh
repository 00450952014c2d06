#!/bin/sh
# check-imports.sh EXE BITS: fails unless EXE is a BITS-bit (64 or 32) Windows console
# program that imports only the system's own DLLs (KERNEL32 and the C runtime), so it runs
# on a machine without MinGW.
set -eu
exe=$1
bits=$2
# shellcheck source=cmake/windows-legs.sh
. "$(dirname "$0")/../cmake/windows-legs.sh"
leg "$bits" || { echo "usage: check-imports.sh EXE 64|32" >&2; exit 2; }
objdump=$legTriplet-objdump
case $bits in
64) magic=020b kind="64-bit (PE32+)" ;;
32) magic=010b kind="32-bit (PE32)" ;;
esac
headers=$("$objdump" -p "$exe")
echo "$headers" | grep -q "^Magic[[:space:]]*$magic" || { echo "$exe: not a $kind program"; exit 1; }
echo "$headers" | grep -q '(Windows CUI)' || { echo "$exe: not a console program"; exit 1; }
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
echo "$exe imports: $(echo "$dlls" | paste -sd" " -)"
others=$(echo "$dlls" | grep -v -i -x -e 'KERNEL32.dll' -e 'msvcrt.dll' || true)
[ -z "$others" ] || { echo "$exe: imports DLLs that a plain Windows lacks: $(echo "$others" | paste -sd" " -)"; exit 1; }
