#!/bin/sh
# check-version.sh EXE PROGRAM VERSION: fails unless the Windows exe carries a version
# resource naming the product qjbmp, the program, VERSION and LICENSE's copyright line, as
# Windows shows them in the file's properties (the strings are UTF-16 in the resource).
set -eu
exe=$1
program=$2
version=$3
copyright=$(grep -m1 '^Copyright ' "$(dirname "$0")/../LICENSE")
strings=$(strings -e l "$exe")
value() { echo "$strings" | grep -x -A1 "$1" | sed -n 2p; }
fail() { echo "$exe: $1"; exit 1; }
[ "$(value ProductName)" = qjbmp ] || fail "no ProductName qjbmp in a version resource"
[ "$(value FileVersion)" = "$version" ] || fail "FileVersion is '$(value FileVersion)', not $version"
[ "$(value ProductVersion)" = "$version" ] || fail "ProductVersion is '$(value ProductVersion)', not $version"
[ "$(value OriginalFilename)" = "$program.exe" ] || fail "OriginalFilename is not $program.exe"
[ -n "$(value FileDescription)" ] || fail "no FileDescription"
[ "$(value LegalCopyright)" = "$copyright" ] || fail "LegalCopyright is '$(value LegalCopyright)', not '$copyright'"
echo "$exe: $(value ProductName) $(value FileVersion), $(value FileDescription)"
