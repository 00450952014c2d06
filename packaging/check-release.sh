#!/usr/bin/env bash
# Checks the release artefacts in dist/ as a user gets them: each holds exactly what it
# should, and its programs, unpacked into a fresh folder, unpack the example into its five
# bitmaps and pack them back into the same data file (the Windows exes under wine); the
# .deb's metadata, and the man pages render. Exits non-zero at the first failure.
# Needs unzip, dpkg-deb, mandoc, xxd, wine64 and wine32:i386, MinGW-w64's objdump.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(qjbmp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
export WINEDEBUG=-all
cleanup() {
    for prefix in "$work"/wine-*; do
        # A server that has already gone answers with a failure, which is no failure here.
        [ ! -d "$prefix" ] || WINEPREFIX=$prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1 </dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-release: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# The example's bitmaps, decoded independently of the programs.
mkdir "$work/expected"
while read -r number digits; do
    printf '%s' "$digits" | xxd -r -p >"$work/expected/qjbmp$number.bmp"
done <example/QJbmp.dat

# roundtrip LABEL UNPACK PACK [WRAPPER...]: the example through both programs, in a fresh folder.
roundtrip() {
    local label=$1 unpack=$2 pack=$3
    shift 3
    local dir="$work/roundtrip-$label"
    mkdir -p "$dir/qjimg"
    cp example/QJbmp.dat "$dir/"
    (cd "$dir" && "$@" "$unpack" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-unpack failed: $(cat "$work/err")"
    diff -r "$work/expected" "$dir/qjimg" >/dev/null || fail "$label: the unpacked bitmaps differ from the example's"
    rm "$dir/QJbmp.dat"
    (cd "$dir" && "$@" "$pack" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-pack failed: $(cat "$work/err")"
    cmp -s "$dir/QJbmp.dat" example/QJbmp.dat || fail "$label: the packed data file differs from the example"
    pass "$label: unpacks the example into its 5 bitmaps and packs them back into the same data file"
}

# same_files WHAT EXPECTED...: the listing made of WHAT holds exactly these files.
same_files() {
    local what=$1
    shift
    diff <(sort "$work/listing") <(printf '%s\n' "$@" | sort) || fail "$what does not hold exactly what it should"
    pass "$what holds exactly: $*"
}

# The man pages under a folder render, and mandoc finds nothing to say about them (read
# together, from their own folder, so that each one's reference to the other is found).
man_pages_render() {
    local what=$1 folder=$2
    rm -rf "$work/man"
    mkdir "$work/man"
    for program in qjbmp-unpack qjbmp-pack; do
        zcat "$folder/$program.1.gz" >"$work/man/$program.1" || fail "$what: no $program.1.gz"
        mandoc -T utf8 "$work/man/$program.1" >"$work/man/$program.txt" || fail "$what: $program.1 does not render"
        grep -q "${program^^}(1)" "$work/man/$program.txt" || fail "$what: $program.1 renders without its title"
    done
    local findings
    findings=$(cd "$work/man" && mandoc -T lint qjbmp-unpack.1 qjbmp-pack.1 2>&1 || true)
    [ -z "$findings" ] || fail "$what: mandoc finds fault with the man pages: $findings"
    pass "$what: both man pages render, lint-clean"
}

for arch in x64 x86; do
    zip="dist/qjbmp-$version-windows-$arch.zip"
    top="qjbmp-$version-windows-$arch"
    [ -f "$zip" ] || fail "no $zip"
    unzip -Z1 "$zip" >"$work/listing"
    same_files "$zip" "$top/qjbmp-unpack.exe" "$top/qjbmp-pack.exe" "$top/README.txt"
    mkdir "$work/$arch"
    unzip -q "$zip" -d "$work/$arch"
    awk '!/\r$/ { bad = 1 } END { exit bad }' "$work/$arch/$top/README.txt" ||
        fail "$zip: README.txt has a line without CR LF"
    grep -q "qjbmp $version for Windows ($arch)" "$work/$arch/$top/README.txt" || fail "$zip: README.txt names no version"
    pass "$zip: README.txt has CR LF line ends and names $version"
    bits=64 wine=/usr/lib/wine/wine64 winearch=win64
    [ $arch = x86 ] && bits=32 wine=/usr/lib/wine/wine winearch=win32
    for program in qjbmp-unpack qjbmp-pack; do
        sh tests/check-imports.sh "$work/$arch/$top/$program.exe" $bits >/dev/null || fail "$zip: $program.exe needs more than Windows"
        sh tests/check-version.sh "$work/$arch/$top/$program.exe" $program "$version" >/dev/null ||
            fail "$zip: $program.exe has no version resource of $version"
    done
    pass "$zip: $bits-bit console exes importing only KERNEL32 and msvcrt, with version $version"
    roundtrip "windows-$arch" "$work/$arch/$top/qjbmp-unpack.exe" "$work/$arch/$top/qjbmp-pack.exe" \
        env WINEPREFIX="$work/wine-$arch" WINEARCH=$winearch "$wine"
done

deb="dist/qjbmp_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qjbmp ] || fail "$deb: Package is not qjbmp"
[ "$(field Version)" = "$version" ] || fail "$deb: Version is not $version"
[ "$(field Architecture)" = amd64 ] || fail "$deb: Architecture is not amd64"
[ "$(field Section)" = graphics ] || fail "$deb: no Section graphics"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$deb: Maintainer is not a name and an address"
[[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$deb: Depends is '$(field Depends)', not libc6 alone as the binaries need"
[ -n "$(field Description)" ] || fail "$deb: no Description"
pass "$deb: Package, Version, Architecture, Section, Maintainer, Depends ($(field Depends)), Description"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
same_files "$deb" ./usr/bin/qjbmp-unpack ./usr/bin/qjbmp-pack ./usr/share/doc/qjbmp/README.md \
    ./usr/share/man/man1/qjbmp-unpack.1.gz ./usr/share/man/man1/qjbmp-pack.1.gz
dpkg-deb -x "$deb" "$work/deb"
roundtrip deb "$work/deb/usr/bin/qjbmp-unpack" "$work/deb/usr/bin/qjbmp-pack"
man_pages_render "$deb" "$work/deb/usr/share/man/man1"

tgz="dist/qjbmp-$version-linux-x86_64.tar.gz"
top="qjbmp-$version-linux-x86_64"
[ -f "$tgz" ] || fail "no $tgz"
tar -tzvf "$tgz" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
same_files "$tgz" "$top/bin/qjbmp-unpack" "$top/bin/qjbmp-pack" "$top/share/doc/qjbmp/README.md" \
    "$top/share/man/man1/qjbmp-unpack.1.gz" "$top/share/man/man1/qjbmp-pack.1.gz"
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
roundtrip tar.gz "$work/tgz/$top/bin/qjbmp-unpack" "$work/tgz/$top/bin/qjbmp-pack"
man_pages_render "$tgz" "$work/tgz/$top/share/man/man1"

echo "all release artefacts check out:"
ls -l dist
