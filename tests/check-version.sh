#!/bin/sh
# check-version.sh EXE PROGRAM VERSION: fails unless the Windows exe carries a version
# resource naming the product qjbmp, the program, VERSION and LICENSE's copyright line, as
# Windows shows them in the file's properties (the strings are UTF-16 in the resource); and
# beside the English block (040904B0) a Japanese one (041104B0), for a Japanese Windows,
# whose description is the name line of the program's Japanese man page.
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
nameLine=$(sed -n "s/^$program \\\\- //p" "$(dirname "$0")/../man/ja/$program.1")
[ -n "$nameLine" ] || fail "man/ja/$program.1 has no name line"
# The Japanese block's FileDescription: the UTF-16 text after the key, past its padding.
japanese=$(python3 -c '
import sys
exe = open(sys.argv[1], "rb").read()
block = exe.find("041104B0".encode("utf-16-le"))
if block < 0:
    sys.exit("no Japanese block 041104B0")
key = exe.find("FileDescription\0".encode("utf-16-le"), block)
if key < 0:
    sys.exit("no FileDescription in the Japanese block")
at = key + len("FileDescription\0".encode("utf-16-le"))
while exe[at:at + 2] == b"\0\0":
    at += 2
end = at
while exe[end:end + 2] != b"\0\0":
    end += 2
sys.stdout.buffer.write(exe[at:end].decode("utf-16-le").encode("utf-8"))
' "$exe" 2>&1) || fail "$japanese"
[ "$japanese" = "$nameLine" ] || fail "the Japanese FileDescription is '$japanese', not '$nameLine'"
echo "$exe: $(value ProductName) $(value FileVersion), $(value FileDescription); $japanese"
