#!/bin/sh
# Fails unless the Windows exe is a 64-bit console program that imports only the
# system's own DLLs (KERNEL32 and the C runtime), so it runs on a machine without MinGW.
set -eu
exe=$1
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
echo "$headers" | grep -q '^Magic[[:space:]]*020b' || { echo "$exe: not a 64-bit (PE32+) program"; exit 1; }
echo "$headers" | grep -q '(Windows CUI)' || { echo "$exe: not a console program"; exit 1; }
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
echo "$exe imports:" $dlls
others=$(echo "$dlls" | grep -v -i -x -e 'KERNEL32.dll' -e 'msvcrt.dll' -e 'ucrtbase.dll' -e 'api-ms-win-crt-.*\.dll' || true)
[ -z "$others" ] || { echo "$exe: imports DLLs that a plain Windows lacks:" $others; exit 1; }
