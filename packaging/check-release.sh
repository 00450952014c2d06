#!/usr/bin/env bash
# Checks the release artefacts in dist/ as a user gets them, and that they can be made
# again: SHA256SUMS lists each and matches; BUILDINFO names the commit, the time stamp and
# the packages, and release.sh refuses a tree with changes; each archive holds exactly what
# it should, in one top folder, with one time, owner and set of modes; its licence, README
# (in English and Japanese), THIRD-PARTY-NOTICES and CHANGELOG are the user's; each holds
# the web page qjbmp.html, the same as the web zip's, which holds its module; the Linux
# packages hold the Japanese man pages, bash completions of every option (also as typed at
# an interactive bash), and the .deb's programs speak as the static ones do; the README's own steps, run with its programs (the Windows exes
# under wine, 64- and 32-bit), unpack the example into its five bitmaps and pack them back
# into the same data file, and qjbmp-unpack --help beside edited bitmaps changes none; the
# exes carry their version resource and manifest, and under wine take names outside the ANSI
# code page; each program is hardened (and the check says how); the tar.gz's programs are
# static PIEs that use nothing of the host for their language (strace, in locales made here);
# the .deb's metadata, copyright and changelog are Debian's and lintian finds nothing; the man
# pages (English and Japanese) render with the version; no artefact holds the build folder;
# the Arm tar.gz and .deb (aarch64/arm64, armhf) get the same checks, their programs run under
# qemu-user-static, and the bitmaps, data file and sheets they make are byte for byte the
# x86_64 programs'; and a second release.sh, in a fresh copy of the tree in another folder,
# gives the same bytes.
# Exits non-zero at the first failure.
# Needs unzip, dpkg-deb, lintian, mandoc, xxd, file, binutils, python3, strace, localedef
# (locales), wine64 and wine32:i386, MinGW-w64's objdump and windres, qemu-user-static, and
# what release.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. packaging/project.sh  # version, licence, programs, presets and artefacts, SOURCE_DATE_EPOCH, the Windows legs
work=$(mktemp -d)
cleanup() {
    for bits in $windowsLegs; do
        leg "$bits"
        [ ! -d "$work/wine-$bits" ] || WINEPREFIX="$work/wine-$bits" wineServer stop
    done
    rm -rf "$work" "${elsewhere:-}"
}
trap cleanup EXIT
fail() {
    echo "check-release: $*" >&2
    exit 1
}
pass() { echo "ok: $*"; }

# The artefacts' names, as the builds that release.sh made them with name them.
zips=()
for bits in $windowsLegs; do
    leg "$bits"
    zips+=("$(artefact "$legPreset")")
done
linuxArtefacts=()
for preset in release release-deb "${armPresets[@]}"; do linuxArtefacts+=("$(artefact "$preset")"); done
webStem=$(web_stem "")
web=$webStem.zip
artefacts=("${zips[@]}" "${linuxArtefacts[@]}" "$web")

# The example's bitmaps, decoded independently of the programs.
mkdir "$work/expected"
while read -r number digits; do
    printf '%s' "$digits" | xxd -r -p >"$work/expected/qjbmp$number.bmp"
done <example/QJbmp.dat
# The unpacker's one message, in Shift_JIS, made here from its Japanese text: 41 bytes
# with its line end (which Windows writes as CR LF).
noDataFile=$(printf 'ビットマップデータファイルがありません。\n' | iconv -f UTF-8 -t CP932 | xxd -p | tr -d '\n')
[ ${#noDataFile} -eq 82 ] || fail "iconv gives the message in ${#noDataFile} hex digits, not 41 bytes"
# --version's text, as the GNU form has it.
version_text() {
    printf '%s (qjbmp) %s\n%s\n' "$1" "$version" "$(grep -m1 '^Copyright ' LICENSE)"
    printf 'License %s: <https://spdx.org/licenses/%s.html>.\n' "$license" "$license"
    printf 'This is free software: you are free to change and redistribute it.\n'
    printf 'There is NO WARRANTY, to the extent permitted by law.\n'
}

# --- SHA256SUMS
ls dist >"$work/listing"
diff <(LC_ALL=C sort "$work/listing") <(printf '%s\n' "${artefacts[@]}" SHA256SUMS BUILDINFO | LC_ALL=C sort) >/dev/null ||
    fail "dist/ holds $(tr '\n' ' ' <"$work/listing"), not exactly the artefacts, SHA256SUMS and BUILDINFO"
diff <(awk '{ print $2 }' dist/SHA256SUMS | LC_ALL=C sort) <(printf '%s\n' "${artefacts[@]}" | LC_ALL=C sort) >/dev/null ||
    fail "dist/SHA256SUMS does not list exactly the artefacts"
(cd dist && sha256sum --strict --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match the artefacts"
pass "dist/SHA256SUMS lists every artefact, and each matches"

# --- where they come from: BUILDINFO names the version, the commit that was built (in a
# checkout, the one checked out: release.sh refuses a tree with changes), the time stamp, the
# packages that go into the bytes, each with its version (the licence texts' base-files and
# gcc-*-base among them, dpkg-dev for Depends, sed and bash for the completions), and the
# artefacts' SHA-256.
buildinfo=dist/BUILDINFO
[ "$(head -n1 "$buildinfo")" = "qjbmp $version" ] ||
    fail "BUILDINFO is of '$(head -n1 "$buildinfo")', not qjbmp $version (made with --dirty? check-release checks releases)"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    grep -q -x "commit: $(git rev-parse HEAD)" "$buildinfo" || fail "BUILDINFO does not name the commit $(git rev-parse HEAD)"
fi
grep -q -x "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH" "$buildinfo" || fail "BUILDINFO does not give SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
for package in 'g\+\+-[0-9]+' 'g\+\+-mingw-w64-x86-64.*' 'g\+\+-mingw-w64-i686.*' 'gcc-mingw-w64-x86-64.*' 'gcc-mingw-w64-i686.*' 'binutils-x86-64.*' \
    'binutils-mingw-w64-x86-64' 'binutils-mingw-w64-i686' 'mingw-w64-x86-64-dev' 'mingw-w64-i686-dev' libc6 libc6-dev \
    'libstdc\+\+-[0-9]+-dev' 'libgcc-[0-9]+-dev' libstb-dev zlib1g-dev libz-mingw-w64-dev zlib-source cmake dpkg zip gzip \
    'g\+\+-[0-9]+-aarch64-linux-gnu' 'g\+\+-[0-9]+-arm-linux-gnueabihf' libc6-dev-arm64-cross libc6-dev-armhf-cross qemu-user-static \
    base-files 'gcc-[0-9]+-base' 'gcc-[0-9]+-cross-base' mingw-w64-common dpkg-dev sed bash wasi-libc; do
    grep -q -E "^  $package [^ ]+\$" "$buildinfo" || fail "BUILDINFO names no package $package with its version"
done
sed -n '/^Checksums-Sha256:$/,$p' "$buildinfo" | tail -n +2 | sed 's/^  //' | cmp -s - dist/SHA256SUMS ||
    fail "BUILDINFO's Checksums-Sha256 are not the artefacts' (SHA256SUMS)"
pass "BUILDINFO: qjbmp $version, $(grep '^commit:' "$buildinfo"), SOURCE_DATE_EPOCH," \
    "$(sed -n '/^Debian packages/,/^Checksums/p' "$buildinfo" | grep -c '^  ') packages with their versions, the artefacts' SHA-256"

# release.sh refuses a checkout with changes (in a clone of it, changed), before it builds
# anything, and an argument it does not know.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git clone -q --no-local "$root" "$work/changed"
    echo >>"$work/changed/README.md"
    status=0
    (cd "$work/changed" && bash packaging/release.sh >"$work/out" 2>"$work/err") || status=$?
    [ $status -eq 1 ] && grep -q 'the tree has changes' "$work/err" && grep -q 'README.md' "$work/err" && [ ! -e "$work/changed/dist" ] ||
        fail "release.sh in a changed tree: status $status, $(cat "$work/err")"
    status=0
    (cd "$work/changed" && git checkout -q README.md && bash packaging/release.sh --dirt >"$work/out" 2>"$work/err") || status=$?
    [ $status -eq 2 ] && [ ! -e "$work/changed/dist" ] || fail "release.sh --dirt: status $status, not 2"
    pass "release.sh refuses a tree with changes (naming them, --dirty to mark the version) and an unknown argument"
fi

# same_entries WHAT EXPECTED...: the listing made of WHAT holds exactly these entries.
same_entries() {
    local what=$1
    shift
    diff <(LC_ALL=C sort "$work/listing") <(printf '%s\n' "$@" | LC_ALL=C sort) ||
        fail "$what does not hold exactly what it should"
    pass "$what holds exactly: $*"
}

# The sections of the user's README, in English (packaging/README.in) and in Japanese
# (packaging/README-ja.in).
readmeSections=("Trying it" "Unpacking" "Packing" "Seeing the pictures" "In the browser" "The data file" "Language" "Exit status"
    "Leftovers" "Licence")
readmeSectionsJa=("試してみる" "書き出す" "まとめる" "画像を見る" "ブラウザーで使う" "データファイル" "言語" "終了ステータス" "残るもの"
    "ライセンス")

# user_readme FILE FIRSTLINE SECTION...: a README made from packaging/README.in or
# README-ja.in for the user, not the developer's README.md: UTF-8, its own title (after
# the byte order mark of README-ja.txt), no tag of the source left, its sections.
user_readme() {
    local file=$1 first=$2 section
    shift 2
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$file is not UTF-8"
    [ "$(head -n1 "$file" | sed $'s/^\xef\xbb\xbf//' | tr -d '\r')" = "$first" ] ||
        fail "$file: its first line is not '$first'"
    ! grep -q '^\[[a-z]*\]' "$file" || fail "$file: a line still has its tag from packaging/README*.in"
    for section in "$@"; do
        grep -q "^$section"$'\r'"\?$" "$file" || fail "$file: no section '$section'"
    done
}

# lf_readme FILE: a README of the Linux packages: no byte order mark, no CR.
lf_readme() {
    [ "$(head -c3 "$1" | xxd -p)" != efbbbf ] || fail "$1 starts with a byte order mark"
    ! grep -q $'\r' "$1" || fail "$1 has a CR"
}

# same_licence FILE: FILE is LICENSE, line for line (CR LF or LF).
same_licence() {
    tr -d '\r' <"$1" | cmp -s - LICENSE || fail "$1 is not LICENSE"
}

# no_build_path WHAT FOLDER: no file under FOLDER holds the folder the artefacts were built in.
no_build_path() {
    ! grep -r -l -F -a "$root" "$2" >"$work/paths" || fail "$1: $(head -n1 "$work/paths") holds the build folder $root"
}

# notices FILE WHAT...: the notices name what is compiled in and hold each licence's text:
# stb's and zlib's (always), the GCC runtime's exception, and for each WHAT (gpl3, lgpl, mingw, page: the
# web page's parts) that text.
notices() {
    local name=$1 file="$work/notices" what
    shift
    tr -d '\r' <"$name" >"$file"
    grep -q '^stb_image and stb_image_write$' "$file" && grep -q '^ALTERNATIVE A - MIT License$' "$file" &&
        grep -q '^ALTERNATIVE B - Public Domain' "$file" || fail "$file: no stb, or not its licence"
    grep -q '^zlib$' "$file" && grep -q 'Copyright (C) 1995-[0-9]* Jean-loup Gailly and Mark Adler' "$file" &&
        grep -q 'This notice may not be removed or altered' "$file" || fail "$name: no zlib, or not its licence"
    grep -q '^GCC RUNTIME LIBRARY EXCEPTION' "$file" && grep -q 'requirements of the license of GCC\.' "$file" ||
        fail "$name: no GCC Runtime Library Exception"
    for what in "$@"; do
        case $what in
        gpl3) grep -q '^ *GNU GENERAL PUBLIC LICENSE' "$file" && grep -q 'Version 3, 29 June 2007' "$file" ;;
        lgpl) grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$file" && grep -q 'Version 2.1, February 1999' "$file" &&
            grep -q -F "apt-get source glibc=$glibc" "$file" && grep -q 'libqjbmp_\*\.a' "$file" ;;
        mingw) grep -q 'the mingw-w64 project' "$file" && grep -q 'License: ZPL-2.1' "$file" &&
            grep -q 'mingw_pformat' "$file" && grep -q "gdtoa" "$file" && grep -q 'getopt (from' "$file" &&
            grep -q '^License: Lucent' "$file" && grep -q '^License: David-Gay' "$file" && grep -q '^License: BSD-2-clause-NetBSD and ISC' "$file" ;;
        page) page_notices "$file" ;;
        esac || fail "$name: no $what text"
    done
}

# page_notices FILE: the notices name what the web page's module holds besides our code and
# stb (the WASI C library, libc++ and compiler-rt), with wasi-libc's copyright file.
page_notices() {
    grep -q '^The web page qjbmp.html holds code of others too' "$1" && grep -q '^The WASI C library, libc++ and compiler-rt$' "$1" &&
        grep -q '^Upstream-Name: wasi-libc$' "$1" && grep -q 'cloudlibc' "$1"
}

# changelog FILE: this release's CHANGELOG: its title, then the changes of packaging/CHANGELOG.in.
changelog() {
    [ "$(head -n1 "$1" | tr -d '\r')" = "qjbmp $version" ] || fail "$1 is not the CHANGELOG of $version"
    diff <(tr -d '\r' <"$1" | tail -n +2) <(tail -n +2 packaging/CHANGELOG.in) >/dev/null || fail "$1 is not packaging/CHANGELOG.in's changes"
    # This release's changes: the programs, and the web page that every artefact holds.
    grep -q '^  \* The web page qjbmp.html ' "$1" || fail "$1 does not say that the release brings the web page"
}

# same_page WHAT FILE: FILE is the web page of the web zip.
same_page() {
    cmp -s "$1" "$work/web/$webStem/qjbmp.html" || fail "$2: its qjbmp.html is not the web zip's"
}

# --- the web zip: the page, whole in one file (its module inside), the licence and the
# page's notices
unzip -Z1 "dist/$web" >"$work/listing"
same_entries "$web" "$webStem/" "$webStem/qjbmp.html" "$webStem/LICENSE.txt" "$webStem/THIRD-PARTY-NOTICES.txt" \
    "$webStem/README.txt" "$webStem/README-ja.txt" "$webStem/CHANGELOG.txt"
# The zips' entries: the release's time stamp, which zip keeps to 2 seconds.
down=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
up=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH + SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
TZ=UTC unzip -Z -T "dist/$web" | awk '/^[d-]/ { print $1, $7 }' | sort -u >"$work/entries"
! grep -v -q -E "^(drwxr-xr-x|-rw-r--r--) ($down|$up)\$" "$work/entries" ||
    fail "$web: entries not all of the time $SOURCE_DATE_EPOCH and mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
unzip -q "dist/$web" -d "$work/web"
same_licence "$work/web/$webStem/LICENSE.txt"
# Its README and README-ja: the page's sections of the user's, CR LF (README-ja.txt with its
# byte order mark, as in the Windows zips), and the CHANGELOG.
for text in README.txt README-ja.txt CHANGELOG.txt; do
    awk '!/\r$/ { bad = 1 } END { exit bad }' "$work/web/$webStem/$text" || fail "$web: $text has a line without CR LF"
done
[ "$(head -c3 "$work/web/$webStem/README-ja.txt" | xxd -p)" = efbbbf ] || fail "$web: README-ja.txt has no byte order mark"
user_readme "$work/web/$webStem/README.txt" "qjbmp $version for the web" "In the browser" "The data file" "Licence"
user_readme "$work/web/$webStem/README-ja.txt" "qjbmp $version Web 版" "ブラウザーで使う" "データファイル" "ライセンス"
! grep -q -e '^Unpacking' -e '^Exit status' "$work/web/$webStem/README.txt" || fail "$web: README.txt has the programs' sections"
grep -q '^qjbmp.html unpacks, packs and draws' "$work/web/$webStem/README.txt" || fail "$web: README.txt does not say what the page does"
changelog "$work/web/$webStem/CHANGELOG.txt"
# The page's notices alone: stb and the page's parts, CR LF, nothing of the programs'.
webNotices="$work/web/$webStem/THIRD-PARTY-NOTICES.txt"
awk '!/\r$/ { bad = 1 } END { exit bad }' "$webNotices" || fail "$web: THIRD-PARTY-NOTICES.txt has a line without CR LF"
tr -d '\r' <"$webNotices" >"$work/web-notices"
[ "$(head -n1 "$work/web-notices")" = "Third-party software in qjbmp $version for the web" ] &&
    grep -q '^ALTERNATIVE A - MIT License$' "$work/web-notices" && page_notices "$work/web-notices" ||
    fail "$web: THIRD-PARTY-NOTICES.txt does not name stb, the WASI C library, libc++ and compiler-rt with their licences"
! grep -q -e 'GCC RUNTIME LIBRARY EXCEPTION' -e 'Its programs' "$work/web-notices" ||
    fail "$web: THIRD-PARTY-NOTICES.txt names the programs' parts, which the page does not hold"
page="$work/web/$webStem/qjbmp.html"
grep -q '<script type="application/octet-stream" id="module">AGFzbQ' "$page" ||
    fail "$web: qjbmp.html holds no WebAssembly module"
! grep -q -E '(src|href)="[a-z]+:' "$page" || fail "$web: qjbmp.html names something outside itself"
pass "$web: one top folder, every entry of the time $SOURCE_DATE_EPOCH; LICENSE.txt; README.txt and README-ja.txt of the page;" \
    "CHANGELOG.txt; THIRD-PARTY-NOTICES.txt of the page's parts; qjbmp.html with its module" \
    "inside ($(wc -c <"$page") bytes)"

# --- roundtrips
# roundtrip LABEL DIR UNPACK PACK [WRAPPER...]: the README's steps in the example folder
# DIR: unpack into its five bitmaps, pack them into new.dat, the same data file.
roundtrip() {
    local label=$1 dir=$2 unpack=$3 pack=$4
    shift 4
    (cd "$dir" && "$@" "$unpack" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-unpack failed: $(cat "$work/err")"
    diff -r "$work/expected" "$dir/qjimg" >/dev/null || fail "$label: the unpacked bitmaps differ from the example's"
    (cd "$dir" && "$@" "$pack" -o new.dat >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-pack failed: $(cat "$work/err")"
    cmp -s "$dir/new.dat" example/QJbmp.dat || fail "$label: the packed data file differs from the example"
    pass "$label: in the example folder, unpacks its 5 bitmaps and packs them into the same data file"
}

# read_only LABEL SYSTEM UNPACK [WRAPPER...]: a read-only bitmap, the last record's, as the
# READMEs say each SYSTEM treats it: on linux replaced, and read-only still (mode 0444); on
# windows (the Read-only attribute, which wine gives a file of mode 0444) not replaced, the
# run stopped there with status 3 and "Permission denied", the bitmaps before it written.
read_only() {
    local label=$1 system=$2 unpack=$3 last status
    shift 3
    rm -rf "$work/read-only"
    mkdir -p "$work/read-only/qjimg"
    cp example/QJbmp.dat "$work/read-only/"
    last=$(tail -n1 example/QJbmp.dat | cut -d' ' -f1)
    echo old >"$work/read-only/qjimg/qjbmp$last.bmp"
    chmod 0444 "$work/read-only/qjimg/qjbmp$last.bmp"
    status=0
    (cd "$work/read-only" && "$@" "$unpack" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ "$(stat -c %a "$work/read-only/qjimg/qjbmp$last.bmp")" = 444 ] || fail "$label: the read-only bitmap's mode changed"
    case $system in
    linux)
        [ $status -eq 0 ] && diff -r "$work/expected" "$work/read-only/qjimg" >/dev/null ||
            fail "$label: with qjimg/qjbmp$last.bmp read-only: status $status, the bitmaps not all the example's: $(cat "$work/err")"
        pass "$label: a read-only bitmap (0444) is replaced, and stays 0444"
        ;;
    windows)
        [ $status -eq 3 ] && [ "$(cat "$work/read-only/qjimg/qjbmp$last.bmp")" = old ] && grep -q 'Permission denied' "$work/err" ||
            fail "$label: a read-only qjbmp$last.bmp: status $status, $(cat "$work/err")"
        for bitmap in "$work"/expected/*.bmp; do
            [ "${bitmap##*/}" = "qjbmp$last.bmp" ] || cmp -s "$bitmap" "$work/read-only/qjimg/${bitmap##*/}" ||
                fail "$label: with qjbmp$last.bmp read-only, ${bitmap##*/} is not written"
        done
        pass "$label: a read-only bitmap is not replaced: status 3, $(tr -d '\r' <"$work/err"); the ones before it written"
        ;;
    esac
}

# versions LABEL NEWLINE FOLDER SUFFIX [WRAPPER...]: --version of each program that takes
# options, in the GNU form, with NEWLINE ending each line.
versions() {
    local label=$1 newline=$2 folder=$3 suffix=$4 program
    shift 4
    for program in "${programs[@]}"; do
        (cd "$work" && "$@" "$folder/$program$suffix" --version >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$label: $program --version failed: $(cat "$work/err")"
        cmp -s "$work/out" <(version_text "$program" | sed "s/\$/$newline/") ||
            fail "$label: $program --version shows '$(cat "$work/out")'"
    done
    pass "$label: --version of ${programs[*]} names the package, $version, the copyright and the licence"
}

# help_beside_edits LABEL UNPACK NEWLINE [WRAPPER...]: qjbmp-unpack asked for its help or its
# version (each word alone; with NEWLINE a CR, /? too, as on Windows) beside bitmaps a user has
# edited: the help or the version is shown, exit 0, and every bitmap stays as edited.
help_beside_edits() {
    local label=$1 unpack=$2 newline=$3 word status
    shift 3
    local words=(--help -h --version -V)
    [ -z "$newline" ] || words+=("/?")
    rm -rf "$work/edited"
    mkdir -p "$work/edited/qjimg"
    cp example/QJbmp.dat "$work/edited/"
    for bitmap in "$work"/expected/*.bmp; do
        (cat "$bitmap" && echo edited) >"$work/edited/qjimg/${bitmap##*/}"
    done
    cp -r "$work/edited/qjimg" "$work/edited-before"
    for word in "${words[@]}"; do
        status=0
        (cd "$work/edited" && "$@" "$unpack" "$word" >"$work/out" 2>"$work/err" </dev/null) || status=$?
        case $word in
        -V | --version) cmp -s "$work/out" <(version_text qjbmp-unpack | sed "s/\$/$newline/") ;;
        *) [ "$(head -n1 "$work/out")" = "Usage: qjbmp-unpack$(printf '%b' "${newline:-}")" ] ;;
        esac && [ $status -eq 0 ] && [ ! -s "$work/err" ] || fail "$label: qjbmp-unpack $word: status $status, $(head -n2 "$work/out")"
        diff -r "$work/edited-before" "$work/edited/qjimg" >/dev/null || fail "$label: qjbmp-unpack $word changed the edited bitmaps"
    done
    rm -rf "$work/edited-before"
    pass "$label: qjbmp-unpack ${words[*]}, each alone beside edited bitmaps: shown, exit 0, every bitmap as edited"
}

# elf_hardening WHAT PROGRAM BUILT PRESET: the Linux PROGRAM of an artefact is hardened: a PIE
# (but where the C library cannot make a static one: see static_kind), relro, bind now; and
# BUILT, the build's own copy of it (the same bytes, once stripped by the build's own strip),
# shows in its code what the compiler added (one function of ours, complain, as the witness,
# which keeps an array on its stack and formats into it): the stack protector's canary,
# FORTIFY's checked vsnprintf, and the processor's control-flow protection: x86_64's landing
# pad (endbr64, -fcf-protection), 64-bit Arm's signed return address (paciasp, which is a
# branch target too: -mbranch-protection=standard); 32-bit Arm has none. Whether the kernel
# may enforce that too is marked in the program's notes; Debian's C library start files lack
# the mark, so no build has it, and this says so.
elf_hardening() {
    local what=$1 program=$2 built=$3 preset=$4 name features processor protection
    name=$(basename "$program")
    "$(build_setting "$preset" CMAKE_STRIP)" -o "$work/stripped" "$built" && cmp -s "$work/stripped" "$program" ||
        fail "$what: $name is not $built stripped"
    if readelf -h "$program" | grep -q 'DYN (Position-Independent Executable'; then
        readelf -d "$program" | grep -q BIND_NOW || fail "$what: $name is not linked with -z now"
    else
        [ "$(static_kind "$preset")" = "static, not PIE" ] || fail "$what: $name is not a PIE"
    fi
    readelf -l "$program" | grep -q GNU_RELRO || fail "$what: $name is not linked with -z relro"
    "$(build_setting "$preset" CMAKE_OBJDUMP)" -d --no-show-raw-insn "$built" |
        awk '/^[0-9a-f]+ <_Z8complainPKcz>:$/ { on = 1; next } on && /^$/ { on = 0 } on' >"$work/complain"
    [ -s "$work/complain" ] || fail "$what: $built has no function complain to look at"
    grep -q '<__stack_chk_fail' "$work/complain" || fail "$what: $name has no stack protector"
    grep -q '<_*vsnprintf_chk' "$work/complain" || fail "$what: $name is not built with _FORTIFY_SOURCE"
    processor=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
    case $processor in
    *X86-64)
        grep -q '%fs:0x28' "$work/complain" || fail "$what: $name's stack protector has no canary"
        head -n1 "$work/complain" | grep -q endbr64 || fail "$what: $name is not built with -fcf-protection"
        protection="-fcf-protection (endbr64)"
        ;;
    AArch64)
        head -n1 "$work/complain" | grep -q paciasp || fail "$what: $name is not built with -mbranch-protection"
        protection="-mbranch-protection=standard (paciasp)"
        ;;
    ARM) protection="no control-flow protection (none for 32-bit Arm)" ;;
    *) fail "$what: $name is for $processor, which this check does not know" ;;
    esac
    features=$(readelf -n "$program" | sed -n 's/.*\(x86\|AArch64\) feature: //p')
    pass "$what: $name ($processor): $(readelf -h "$program" | grep -q 'DYN (' && echo "PIE, bind now" || echo "not PIE"), relro," \
        "stack protector, FORTIFY, $protection; marked for the kernel: ${features:-nothing (the start files of the C library are not)}"
}

# completions WHAT FOLDER: bash completes each program's options from FOLDER/PROGRAM, which
# is made from the program's --help: every option in the help, and FILE arguments as files.
completions() {
    local what=$1 folder=$2 program option
    for program in "${programs[@]}"; do
        env -u LANGUAGE LC_ALL=C "${emu[@]}" "$here/bin/$program" --help | sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z-]*\).*/\2/p' >"$work/options"
        [ -s "$work/options" ] || fail "$what: $program --help lists no options"
        while read -r option; do
            bash -c 'compopt() { :; }; . "$1"; COMP_WORDS=("$2" "$3"); COMP_CWORD=1; "_${2//-/_}"; printf "%s\n" "${COMPREPLY[@]}"' \
                completion "$folder/$program" "$program" "${option:0:4}" >"$work/completed" || fail "$what: $program's completion fails"
            grep -q -x -e "$option" -e "$option=" "$work/completed" || fail "$what: $program's completion does not offer $option"
        done <"$work/options"
    done
    pass "$what: bash completions of ${programs[*]} offer every option of their --help"
}

# help_fits WHAT FOLDER: each program's --help, in English and in Japanese, fits a terminal
# of 80 columns: no line is wider than 79, a Japanese character counting two, as terminals
# show it.
help_fits() {
    local what=$1 folder=$2 program setting
    for setting in LC_ALL=C "LANG=C.UTF-8 LANGUAGE=ja"; do
        read -r -a environment <<<"$setting"
        for program in "${programs[@]}"; do
            env -i "${environment[@]}" "${emu[@]}" "$folder/$program" --help >"$work/help" || fail "$what: $program --help failed"
            [ "$setting" = LC_ALL=C ] || grep -q '使い方' "$work/help" || fail "$what: $program --help in $setting is not Japanese"
            python3 -c '
import sys, unicodedata
for number, line in enumerate(open(sys.argv[1], encoding="utf-8").read().splitlines(), 1):
    width = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
    if width > 79:
        print("line %d, %d columns: %s" % (number, width, line))
' "$work/help" >"$work/wide"
            [ ! -s "$work/wide" ] || fail "$what: $program --help in $setting is too wide for 80 columns: $(cat "$work/wide")"
        done
    done
    pass "$what: the --help of ${programs[*]}, in English and Japanese, fits 80 columns"
}

# typed_completions WHAT FOLDER: the completions under FOLDER as a user types them, at an
# interactive bash in a terminal (python3's pty), where bash takes the = of --name=FILE for a
# word of its own and quotes what a completion of file names gives: each long FILE option of
# each program, typed up to its last letter and Tab, becomes --name= (no space, nothing
# quoted); --name= and Tab then gives the one file of the folder. Each line is made a comment
# (Ctrl-A #) and read back from the history.
typed_completions() {
    local what=$1 folder=$2 program option keys=() expected=()
    rm -rf "$work/typed"
    mkdir -p "$work/typed/here"
    : >"$work/typed/here/picture-1.png"
    for program in "${programs[@]}"; do
        while read -r option; do
            keys+=("$program ${option%?}"$'\t')
            expected+=("# $program $option=")
            keys+=("$program $option="$'\t')
            expected+=("# $program $option=picture-1.png ")
        done < <(env -u LANGUAGE LC_ALL=C "${emu[@]}" "$here/bin/$program" --help | sed -n 's/^  .*\(--[a-z-]*\)=FILE .*/\1/p')
    done
    [ ${#keys[@]} -gt 0 ] || fail "$what: no program's --help has an option that takes a FILE"
    printf '%s\n' "for file in \"$folder\"/*; do . \"\$file\"; done" "HISTFILE=" "PS1='$ '" >"$work/typed/rc"
    (cd "$work/typed/here" && env -i PATH="$PATH" HOME="$work/typed" TERM=dumb LANG=C.UTF-8 python3 -c '
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--noprofile", "--rcfile", sys.argv[1], "-i"])
for keys in sys.argv[2:]:
    os.write(fd, (keys + "\x01# \r").encode())
os.write(fd, b"history >&3; exit\r")
end = time.time() + 20
while time.time() < end:
    if select.select([fd], [], [], 1)[0]:
        try:
            if not os.read(fd, 4096):
                break
        except OSError:
            break
sys.exit(os.waitpid(pid, 0)[1] != 0)
' "$work/typed/rc" "${keys[@]}" 3>"$work/typed/history") || fail "$what: the interactive bash failed"
    sed -n 's/^ *[0-9]*  //p' "$work/typed/history" | grep '^#' >"$work/typed/lines" || true
    diff <(printf '%s\n' "${expected[@]}") "$work/typed/lines" >"$work/typed/diff" ||
        fail "$what: completions typed at bash give (< wanted, > got): $(cat "$work/typed/diff")"
    pass "$what: typed at an interactive bash, each --name=FILE option completes to --name= and its file names:" \
        "$(printf '%s; ' "${expected[@]}")"
}

# man_pages_render WHAT FOLDER [ja]: the man pages under FOLDER render, with the version in
# their footer (and with ja, in Japanese), and mandoc finds nothing to say about them.
man_pages_render() {
    local what=$1 folder=$2 language=${3:-} program
    rm -rf "$work/man"
    mkdir "$work/man"
    for program in "${programs[@]}"; do
        zcat "$folder/$program.1.gz" >"$work/man/$program.1" || fail "$what: no $program.1.gz"
        mandoc -T utf8 "$work/man/$program.1" >"$work/man/$program.txt" || fail "$what: $program.1 does not render"
        grep -q "${program^^}(1)" "$work/man/$program.txt" || fail "$what: $program.1 renders without its title"
        tail -n1 "$work/man/$program.txt" | grep -q "^qjbmp $version " ||
            fail "$what: $program.1's footer does not name qjbmp $version"
        [ "$language" != ja ] || grep -q 'ます' "$work/man/$program.txt" || fail "$what: $program.1 is not in Japanese"
    done
    sh tests/check-man.sh "$work/man" || fail "$what: mandoc finds fault with the man pages"
    pass "$what: the man pages${language:+ ($language)} render, name qjbmp $version in their footer, lint-clean"
}

# windows_steps README FIRST DOUBLECLICK: the steps a Windows user follows stand in README in
# order (FIRST, the first step's line; chcp 932; the run; echo %ERRORLEVEL%), and it says what a
# double-click does (a line with DOUBLECLICK).
windows_steps() {
    local readme=$1 first=$2 doubleClick=$3
    grep -n -e "$first" -e '^     chcp 932' -e '^     \.\.\\qjbmp-unpack' -e '^     echo %ERRORLEVEL%' "$readme" |
        cut -d: -f1 >"$work/steps"
    [ "$(wc -l <"$work/steps")" -eq 4 ] && sort -n -c "$work/steps" ||
        fail "$zip: $(basename "$readme") lacks the numbered steps cmd, chcp 932, run, echo %ERRORLEVEL%"
    grep -q "$doubleClick" "$readme" || fail "$zip: $(basename "$readme") does not say what a double-click does"
}

# --- the Windows zips
for bits in $windowsLegs; do
    leg "$bits"
    zip=$(artefact "$legPreset")
    top=${zip%.zip}
    arch=$legArch
    unzip -Z1 "dist/$zip" >"$work/listing"
    exes=()
    for program in "${programs[@]}"; do exes+=("$top/$program.exe"); done
    same_entries "$zip" "$top/" "${exes[@]}" "$top/README.txt" "$top/README-ja.txt" "$top/LICENSE.txt" \
        "$top/THIRD-PARTY-NOTICES.txt" "$top/CHANGELOG.txt" "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/" "$top/qjbmp.html"
    # Every entry: the release's time stamp (zip keeps it to 2 seconds) and a plain mode.
    TZ=UTC unzip -Z -T "dist/$zip" | awk '/^[d-]/ { print $1, $7 }' | sort -u >"$work/entries"
    ! grep -v -q -E "^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) ($down|$up)\$" "$work/entries" ||
        fail "$zip: entries not all of the time $SOURCE_DATE_EPOCH and mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
    pass "$zip: one top folder; every entry of the time $SOURCE_DATE_EPOCH, mode 755 or 644"

    unzip -q "dist/$zip" -d "$work/$arch"
    here="$work/$arch/$top"
    for text in README.txt README-ja.txt LICENSE.txt THIRD-PARTY-NOTICES.txt CHANGELOG.txt; do
        awk '!/\r$/ { bad = 1 } END { exit bad }' "$here/$text" || fail "$zip: $text has a line without CR LF"
    done
    same_licence "$here/LICENSE.txt"
    user_readme "$here/README.txt" "qjbmp $version for Windows ($arch)" "${readmeSections[@]}"
    windows_steps "$here/README.txt" '^1\. Open a command prompt' 'double-click'
    # README-ja.txt: the same in Japanese, in UTF-8 with its byte order mark, which Notepad
    # needs to tell it from the ANSI code page.
    [ "$(head -c3 "$here/README-ja.txt" | xxd -p)" = efbbbf ] || fail "$zip: README-ja.txt has no byte order mark"
    user_readme "$here/README-ja.txt" "qjbmp $version Windows ($arch) 版" "${readmeSectionsJa[@]}"
    windows_steps "$here/README-ja.txt" '^1\. フォルダー example でコマンドプロンプトを開きます' 'ダブルクリック'
    # Before the steps: extract the zip first, and what SmartScreen says of an unsigned exe.
    for readme in README.txt README-ja.txt; do
        first=$(grep -n -e '^1\. ' "$here/$readme" | head -n1 | cut -d: -f1)
        extract=$(grep -n -e 'Extract the zip first' -e 'まず zip を展開してください' "$here/$readme" | head -n1 | cut -d: -f1)
        [ -n "$extract" ] && [ "$extract" -lt "$first" ] || fail "$zip: $readme does not say to extract the zip before the steps"
        grep -q 'SmartScreen' "$here/$readme" && grep -q -e 'not signed' -e '署名がありません' "$here/$readme" ||
            fail "$zip: $readme does not say what SmartScreen shows for the unsigned exes"
        grep -q 'Windows Vista' "$here/$readme" || fail "$zip: $readme does not say which Windows it runs on"
        grep -q -e '"FC: no differences encountered"' -e '「FC: 相違点は検出されませんでした」' "$here/$readme" ||
            fail "$zip: $readme does not say what fc shows when the data files are the same"
    done
    notices "$here/THIRD-PARTY-NOTICES.txt" gpl3 mingw page
    changelog "$here/CHANGELOG.txt"
    cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$zip: example\\QJbmp.dat is not the example"
    same_page "$here/qjbmp.html" "$zip"
    pass "$zip: LICENSE.txt, the user's README.txt and README-ja.txt (UTF-8 with a byte order mark; the steps" \
        "in order in each, after extracting; SmartScreen), THIRD-PARTY-NOTICES.txt (stb, GCC runtime, MinGW-w64," \
        "with their licences), CHANGELOG.txt, CR LF; the example"

    for program in "${programs[@]}"; do
        sh tests/check-imports.sh "$here/$program.exe" "$bits" >/dev/null || fail "$zip: $program.exe needs more than Windows"
        sh tests/check-version.sh "$here/$program.exe" "$program" "$version" >"$work/out" ||
            fail "$zip: $(cat "$work/out")"
        sh tests/check-manifest.sh "$here/$program.exe" "$bits" >"$work/out" || fail "$zip: $(cat "$work/out")"
    done
    pass "$zip: $bits-bit console exes importing only KERNEL32 and msvcrt, version resource $version with" \
        "LICENSE's copyright, manifest asInvoker, Vista to 10/11, UTF-8 code page, long paths"
    # Hardening: DEP and ASLR (64-bit: high-entropy ASLR too). No stack protector: MinGW-w64's
    # libssp, the one that links statically, would import ADVAPI32 for its canary.
    aslr=DYNAMIC_BASE
    [ "$bits" = 32 ] || aslr="DYNAMIC_BASE HIGH_ENTROPY_VA"
    for program in "${programs[@]}"; do
        TZ=UTC "$legTriplet-objdump" -p "$here/$program.exe" >"$work/headers"
        for flag in NX_COMPAT $aslr; do
            grep -q -w "$flag" "$work/headers" || fail "$zip: $program.exe lacks $flag"
        done
        ! grep -q -a 'stack smashing detected' "$here/$program.exe" || fail "$zip: $program.exe has libssp, whose import check-imports must allow"
        # The link writes no time (--no-insert-timestamp); strip, as the installation runs
        # it, writes SOURCE_DATE_EPOCH's, as docs/packaging.md says.
        [ "$(sed -n 's/^Time\/Date[[:space:]]*//p' "$work/headers")" = "$(TZ=UTC LC_ALL=C date -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')" ] ||
            fail "$zip: $program.exe's header has the time $(sed -n 's/^Time\/Date[[:space:]]*//p' "$work/headers"), not SOURCE_DATE_EPOCH's"
    done
    pass "$zip: ${programs[*]}: DEP (NX_COMPAT), ASLR ($aslr), SOURCE_DATE_EPOCH in the header; no stack protector (MinGW-w64's libssp would import ADVAPI32)"

    # Under wine, with UTF-8 Unix arguments and the prefix's usual ANSI code page (1252):
    # only the manifest makes the exes take names outside it.
    read -r -a wine <<<"$legRun"  # the loader and what it runs under, words of their own
    run=(env LC_ALL=C.UTF-8 WINEPREFIX="$work/wine-$bits" WINEARCH="$legWineArch" "${wine[@]}")
    # One wine server for the leg's prefix, kept running: each wine run starting its own, one
    # could meet the last one's server as it left ("wine client error: recvmsg: Connection
    # reset by peer" on standard error). cleanup ends it.
    WINEPREFIX="$work/wine-$bits" wineServer start
    roundtrip "$zip under wine" "$here/example" "$here/qjbmp-unpack.exe" "$here/qjbmp-pack.exe" "${run[@]}"
    read_only "$zip under wine" windows "$here/qjbmp-unpack.exe" "${run[@]}"
    versions "$zip under wine" '\r' "$here" .exe "${run[@]}"
    help_beside_edits "$zip under wine" "$here/qjbmp-unpack.exe" '\r' "${run[@]}"
    # The help names /? too, which every exe answers, as Windows' own programs do.
    for program in "${programs[@]}"; do
        (cd "$work" && "${run[@]}" "$here/$program.exe" --help >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$zip under wine: $program.exe --help failed: $(cat "$work/err")"
        grep -q $'^  /?  *show this help and exit\r$' "$work/out" || fail "$zip under wine: $program.exe --help does not name /?"
    done
    pass "$zip under wine: the help of ${programs[*]} names /?"

    # The same in a folder whose name is outside the ANSI code page, with bitmap and output
    # names outside it too.
    far="$work/$arch-例え/画像"
    mkdir -p "$far/qjimg" "$far/顔"
    cp example/QJbmp.dat "$far/"
    (cd "$far" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$zip under wine: qjbmp-unpack failed in $far: $(cat "$work/err")"
    diff -r "$work/expected" "$far/qjimg" >/dev/null || fail "$zip under wine: the bitmaps unpacked in $far differ"
    operands=()
    for bitmap in "$far"/qjimg/qjbmp*.bmp; do
        number=${bitmap##*qjbmp}
        number=${number%.bmp}
        cp "$bitmap" "$far/顔/絵$number.bmp"
        operands+=("$number=顔/絵$number.bmp")
    done
    (cd "$far" && "${run[@]}" "$here/qjbmp-pack.exe" -o 出力.dat "${operands[@]}" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$zip under wine: qjbmp-pack -o 出力.dat ${operands[*]} failed: $(cat "$work/err")"
    cmp -s "$far/出力.dat" example/QJbmp.dat || fail "$zip under wine: 出力.dat is not the example's data file"
    pass "$zip under wine: both programs work in $far, and qjbmp-pack -o 出力.dat ${operands[*]} packs the example"

    # The missing data file's message is still its Shift_JIS bytes, and diagnostics name such
    # names as they are: lines of printable ASCII and valid UTF-8.
    mkdir "$far/空"
    status=0
    (cd "$far/空" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ $status -eq 1 ] && [ "$(xxd -p "$work/out" | tr -d '\n')" = "${noDataFile%0a}0d0a" ] && [ ! -s "$work/err" ] ||
        fail "$zip under wine: without QJbmp.dat, status $status and $(xxd -p "$work/out" | tr -d '\n'), not the message's 41 bytes with CR LF"
    printf 'A\n' >"$far/空/QJbmp.dat"
    status=0
    (cd "$far/空" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ $status -eq 2 ] || fail "$zip under wine: a bad data file gives status $status, not 2"
    mv "$work/err" "$work/err-unpack"
    status=0
    (cd "$far" && "${run[@]}" "$here/qjbmp-pack.exe" -o 出力.dat 1=顔/無い.bmp >"$work/out" 2>"$work/err" </dev/null) ||
        status=$?
    [ $status -eq 1 ] || fail "$zip under wine: a missing bitmap gives status $status, not 1"
    for err in "$work/err-unpack" "$work/err"; do
        [ -s "$err" ] && ! LC_ALL=C.UTF-8 grep -q -v -P '^[ -~\x{3000}-\x{9fff}]*\r$' "$err" ||
            fail "$zip under wine: a diagnostic that is not lines of printable ASCII and Japanese: $(cat -v "$err")"
    done
    grep -q -F "qjbmp-pack: 1=顔/無い.bmp: " "$work/err" || fail "$zip under wine: a missing bitmap is not named as given: $(cat "$work/err")"
    pass "$zip under wine: no QJbmp.dat gives the message's 41 Shift_JIS bytes; diagnostics name the files as given" \
        "($(tr -d '\r' <"$work/err"))"
    no_build_path "$zip" "$work/$arch"
done

# build_setting PRESET NAME: a setting of the preset's build, from its CMake cache.
build_setting() { sed -n "s/^$2:[A-Z]*=//p" "build-$1/CMakeCache.txt"; }

# static_kind PRESET: how the tar.gz's programs are linked: static PIEs where the build's C
# library has the start file for one (rcrt1.o), else static and not PIE.
static_kind() {
    if [ "$("$(cpack_setting "$1" CPACK_QJBMP_COMPILER)" -print-file-name=rcrt1.o)" = rcrt1.o ]; then
        echo "static, not PIE"
    else
        echo "static PIEs"
    fi
}

# buildinfo_glibc PRESET: the version of glibc that the preset's build links, from BUILDINFO:
# the version there of the package that holds the compiler's libc.a (a cross compiler's is
# glibc's with "cross1" after it).
buildinfo_glibc() {
    local libc package
    libc=$(readlink -f "$("$(cpack_setting "$1" CPACK_QJBMP_COMPILER)" -print-file-name=libc.a)")
    package=$(dpkg-query -S "$libc" | head -n1 | cut -d: -f1)
    sed -n "s/^  $package \(.*\)cross[0-9]*\$/\1/p; t; s/^  $package //p" "$buildinfo"
}

# one_architecture WHAT FILE ARCH...: FILE names each ARCH, and no other architecture of the
# release's Linux packages.
one_architecture() {
    local what=$1 file=$2 other
    shift 2
    for other in x86_64 amd64 aarch64 arm64 armhf; do
        if [[ " $* " == *" $other "* ]]; then
            grep -q -w -F "$other" "$file" || fail "$what: $(basename "$file") does not name $other"
        else
            ! grep -q -w -F "$other" "$file" || fail "$what: $(basename "$file") names $other: $(grep -m1 -w -F "$other" "$file")"
        fi
    done
}

# same_as_x86_64 WHAT DIR FOLDER [WRAPPER...]: what the programs in FOLDER made in DIR (the
# bitmaps in qjimg and new.dat, by roundtrip) and the sheets they draw of the example are byte
# for byte those of the x86_64 tar.gz's programs, which checked first leave them as the
# reference.
same_as_x86_64() {
    local what=$1 dir=$2 folder=$3 reference="$work/x86_64" options
    shift 3
    rm -f "$dir"/sheet-*.png
    for options in "" "--scale=1 --columns=3" "--scale=16 --columns=1"; do
        # shellcheck disable=SC2086 # the options are words
        (cd "$dir" && "$@" "$folder/qjbmp-sheet" $options -o "sheet-${options// /}.png" >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$what: qjbmp-sheet $options failed: $(cat "$work/err")"
    done
    if [ ! -d "$reference" ]; then
        mkdir "$reference"
        cp -r "$dir/qjimg" "$dir/new.dat" "$dir"/sheet-*.png "$reference/"
        pass "$what: the bitmaps, the data file packed again and three sheets, kept to compare the other builds' with"
        return
    fi
    diff -r "$reference/qjimg" "$dir/qjimg" >/dev/null && cmp -s "$reference/new.dat" "$dir/new.dat" ||
        fail "$what: the bitmaps or the data file packed again differ from the x86_64 programs'"
    for sheet in "$reference"/sheet-*.png; do
        cmp -s "$sheet" "$dir/${sheet##*/}" || fail "$what: ${sheet##*/} differs from the x86_64 qjbmp-sheet's"
    done
    pass "$what: the bitmaps, the round trip's data file and three sheets are byte for byte the x86_64 programs'"
}

# --- the Linux tar.gz
# check_tgz PRESET: the tar.gz of the preset's build; a cross-built one's programs run under
# the emulator its build names (qemu-user-static).
check_tgz() {
local preset=$1 tgz top arch here emu=() glibc tracer=() wait=1 locales
tgz=$(artefact "$preset")
top=${tgz%.tar.gz}
arch=${top##*-linux-}
read -r -a emu <<<"$(emulator "$preset")"
glibc=$(buildinfo_glibc "$preset")
tar -tzf "dist/$tgz" >"$work/listing"
binaries=()
pages=()
completions=()
for program in "${programs[@]}"; do
    binaries+=("$top/bin/$program")
    pages+=("$top/share/man/man1/$program.1.gz" "$top/share/man/ja/man1/$program.1.gz")
    completions+=("$top/share/bash-completion/completions/$program")
done
same_entries "$tgz" "$top/" "$top/bin/" "${binaries[@]}" "$top/share/" "$top/share/man/" "$top/share/man/man1/" \
    "$top/share/man/ja/" "$top/share/man/ja/man1/" "${pages[@]}" "$top/share/bash-completion/" \
    "$top/share/bash-completion/completions/" "${completions[@]}" "$top/share/doc/" "$top/share/doc/qjbmp/" \
    "$top/share/doc/qjbmp/THIRD-PARTY-NOTICES" "$top/share/doc/qjbmp/qjbmp.html" "$top/README" "$top/README-ja" "$top/LICENSE" "$top/CHANGELOG" \
    "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/"
# Every entry: owned by root, the release's time stamp, a plain mode.
stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
TZ=UTC tar -tzvf "dist/$tgz" --numeric-owner --full-time | awk '{ print $1, $2, $4, $5 }' | sort -u >"$work/entries"
! grep -v -q -e "^drwxr-xr-x 0/0 $stamp\$" -e "^-rwxr-xr-x 0/0 $stamp\$" -e "^-rw-r--r-- 0/0 $stamp\$" "$work/entries" ||
    fail "$tgz: entries not all root's, of the time $stamp, mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
pass "$tgz: one top folder; every entry root's, of the time $stamp UTC, mode 755 or 644"
mkdir "$work/tgz-$arch"
tar -xzf "dist/$tgz" -C "$work/tgz-$arch"
here="$work/tgz-$arch/$top"
same_licence "$here/LICENSE"
user_readme "$here/README" "qjbmp $version for Linux ($arch)" "${readmeSections[@]}"
user_readme "$here/README-ja" "qjbmp $version Linux ($arch) 版" "${readmeSectionsJa[@]}"
for readme in README README-ja; do
    lf_readme "$here/$readme"
    grep -q 'iconv -f CP932' "$here/$readme" || fail "$tgz: $readme does not say how to read the message"
    # shellcheck disable=SC2016 # the README's command, as it is written there
    grep -q -F 'for f in share/bash-completion/completions/*; do . "$f"; done' "$here/$readme" ||
        fail "$tgz: $readme does not say how to have bash read the completions"
done
cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$tgz: example/QJbmp.dat is not the example"
grep -A1 'they run as they are on any$' "$here/README" | tail -n1 | grep -q -w -F "$arch" &&
    grep 'ならどれでもそのまま' "$here/README-ja" | grep -q -w -F "$arch" ||
    fail "$tgz: README or README-ja does not say it runs on any $arch Linux"
one_architecture "$tgz" "$here/README" "$arch"
one_architecture "$tgz" "$here/README-ja" "$arch"
grep -A1 '^Linked statically into every program, so that they run on any$' "$here/share/doc/qjbmp/THIRD-PARTY-NOTICES" |
    tail -n1 | grep -q -w -F "$arch" || fail "$tgz: THIRD-PARTY-NOTICES does not say glibc makes them run on any $arch Linux"
if [ "$(static_kind "$preset")" = "static PIEs" ]; then
    grep -q 'They are static$' "$here/README" && grep -q '静的 PIE' "$here/README-ja"
else
    grep -q 'not position-independent' "$here/README" && grep -q 'PIE ではありません' "$here/README-ja"
fi || fail "$tgz: README or README-ja does not say that its programs are $(static_kind "$preset")"
notices "$here/share/doc/qjbmp/THIRD-PARTY-NOTICES" gpl3 lgpl page
changelog "$here/CHANGELOG"
same_page "$here/share/doc/qjbmp/qjbmp.html" "$tgz"
pass "$tgz: LICENSE, the user's README and README-ja (UTF-8, LF; any $arch Linux), the example," \
    "THIRD-PARTY-NOTICES (stb, GCC runtime, glibc $glibc with its source and relinking), CHANGELOG, qjbmp.html"
# Static (PIEs where the C library can make them): nothing of the system loaded, whatever its
# C library.
for program in "${programs[@]}"; do
    file -b "$here/bin/$program" | grep -q -e 'static-pie linked' -e 'statically linked' || fail "$tgz: $program is not static"
    [ "$(readelf -d "$here/bin/$program" | grep -c NEEDED || true)" -eq 0 ] || fail "$tgz: $program needs shared libraries"
    elf_hardening "$tgz" "$here/bin/$program" "build-$preset/$program" "$preset"
done
pass "$tgz: ${programs[*]}: $(static_kind "$preset"), no shared library needed"
roundtrip "$tgz" "$here/example" "$here/bin/qjbmp-unpack" "$here/bin/qjbmp-pack" "${emu[@]}"
read_only "$tgz" linux "$here/bin/qjbmp-unpack" "${emu[@]}"
same_as_x86_64 "$tgz" "$here/example" "$here/bin" "${emu[@]}"
versions "$tgz" '' "$here/bin" '' "${emu[@]}"
help_fits "$tgz" "$here/bin"
help_beside_edits "$tgz" "$here/bin/qjbmp-unpack" '' "${emu[@]}"
completions "$tgz" "$here/share/bash-completion/completions"
typed_completions "$tgz" "$here/share/bash-completion/completions"

# Their language, with nothing of the host: in non-UTF-8 Japanese locales (made here with
# localedef, into a LOCPATH of the check's own, so that the host's locales do not matter)
# each program answers at once, in English, and strace finds no shared object, gconv module or
# locale file opened; in ja_JP.UTF-8 it speaks Japanese, as a copy alone in another folder too.
# The programs of a cross build run under qemu, which traces their system calls itself
# (-strace) and takes a little longer to start.
locales="$work/locales"
if [ ! -d "$locales" ]; then
    mkdir -p "$locales"
    localedef -i ja_JP -f EUC-JP "$locales/ja_JP.eucJP"
    localedef -i ja_JP -f SHIFT_JIS --no-warnings=ascii "$locales/ja_JP.SJIS"
    localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
fi
rm -rf "$work/alone"
mkdir -p "$work/alone"
cp "$here/bin/"* "$work/alone/"
# shellcheck disable=SC2054 # one argument, strace's list of calls
tracer=(strace -f -o "$work/trace" -e trace=%file,open,openat)
[ ${#emu[@]} -eq 0 ] || { tracer=("${emu[@]}" -strace -D "$work/trace") && wait=5; }
mkdir -p "$work/blank"
printf '\n' >"$work/blank/QJbmp.dat"  # refused: a diagnostic, in the locale's language
# Besides, the locales the tests use: C, and C.UTF-8 with LANGUAGE=ja (Japanese).
for setting in LANG=ja_JP.eucJP LANG=ja_JP.SJIS LANG=ja_JP.UTF-8 LC_ALL=C "LANG=C.UTF-8 LANGUAGE=ja"; do
    read -r -a environment <<<"$setting"
    locale=${setting#*=}
    folder="$here/bin"
    [ "$locale" = ja_JP.eucJP ] || [ "$locale" = ja_JP.SJIS ] || [ "$locale" = C ] || { locale=ja_JP.UTF-8 && folder="$work/alone"; }
    for program in "${programs[@]}"; do
        args=(--no-such-option)
        [ "$program" != qjbmp-unpack ] || args=()
        status=0
        rm -f "$work/trace"
        (cd "$work/blank" && env -i PATH="$PATH" LOCPATH="$locales" "${environment[@]}" timeout $wait \
            "${tracer[@]}" "$folder/$program" "${args[@]}" \
            >"$work/out" 2>"$work/err" </dev/null) || status=$?
        [ $status -eq 2 ] || fail "$tgz: $program in $setting: status $status, not 2 within $wait s: $(cat "$work/err")"
        if grep -E '\.so[.0-9]*"|gconv|/locale|locale\.alias|LC_[A-Z]' "$work/trace" | grep -v execve >"$work/opened"; then
            fail "$tgz: $program in $setting opens what the host has: $(head -n3 "$work/opened")"
        fi
        if [ "$locale" = ja_JP.UTF-8 ]; then
            LC_ALL=C.UTF-8 grep -q -P '[\x{3040}-\x{30ff}]' "$work/err" || fail "$tgz: $program alone in $setting is not Japanese: $(cat "$work/err")"
        else
            LC_ALL=C grep -q -v '[^ -~]' "$work/err" && grep -q -e "unknown option" -e "blank line" "$work/err" ||
                fail "$tgz: $program in $setting is not in English: $(cat -v "$work/err")"
        fi
    done
done
pass "$tgz: ${programs[*]} in ja_JP.eucJP, ja_JP.SJIS and C: English at once; in ja_JP.UTF-8 and C.UTF-8 with" \
    "LANGUAGE=ja Japanese, copied alone into another folder; in each no shared object, gconv module or locale file" \
    "opened (${tracer[0]}${emu[0]:+ -strace})"
man_pages_render "$tgz" "$here/share/man/man1"
man_pages_render "$tgz" "$here/share/man/ja/man1" ja
no_build_path "$tgz" "$work/tgz-$arch"
}

# --- the .deb
# check_deb PRESET ARCH: the .deb of the preset's build, whose programs are ARCH's (as the
# tar.gz names it); a cross-built one's run under qemu with the target's C library.
check_deb() {
local preset=$1 arch=$2 deb here emu=() doc copyright needed binary debArch
deb=$(artefact "$preset")
debArch=${deb%.deb}
debArch=${debArch##*_}
read -r -a emu <<<"$(emulator "$preset")"
field() { dpkg-deb -f "dist/$deb" "$1"; }
[ "$(field Package)" = qjbmp ] || fail "$deb: Package is not qjbmp"
[ "$(field Version)" = "$version" ] || fail "$deb: Version is not $version"
[ "$(field Architecture)" = "$debArch" ] && [ "$(cpack_setting "$preset" CPACK_DEBIAN_PACKAGE_ARCHITECTURE)" = "$debArch" ] ||
    fail "$deb: Architecture is not $debArch, as its name says"
[ "$(field Section)" = graphics ] || fail "$deb: no Section graphics"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$deb: Maintainer is not a name and an address"
[[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\),\ zlib1g\ \(\>=\ [0-9:.]+\)$ ]] ||
    fail "$deb: Depends is '$(field Depends)', not libc6 and zlib1g as the binaries need"
[ -n "$(field Description)" ] || fail "$deb: no Description"
pass "$deb: Package, Version, Architecture, Section, Maintainer, Depends ($(field Depends)), Description"
dpkg-deb --contents "dist/$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
binaries=()
pages=()
completions=()
for program in "${programs[@]}"; do
    binaries+=("./usr/bin/$program")
    pages+=("./usr/share/man/man1/$program.1.gz" "./usr/share/man/ja/man1/$program.1.gz")
    completions+=("./usr/share/bash-completion/completions/$program")
done
doc=./usr/share/doc/qjbmp
same_entries "$deb" "${binaries[@]}" "${pages[@]}" "${completions[@]}" "$doc/README" \
    "$doc/README-ja" "$doc/THIRD-PARTY-NOTICES" "$doc/copyright" "$doc/changelog.gz" "$doc/examples/QJbmp.dat" \
    "$doc/qjbmp.html" ./usr/share/doc-base/qjbmp
dpkg-deb -x "dist/$deb" "$work/deb-$debArch"
here="$work/deb-$debArch/usr"
# copyright-format 1.0, with LICENSE's holders and text.
copyright="$work/deb-$debArch/$doc/copyright"
[ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$deb: copyright is not in copyright-format 1.0"
grep -q '^Files: \*$' "$copyright" && grep -q "^License: $license\$" "$copyright" &&
    grep -q "^Copyright: $(grep -m1 '^Copyright ' LICENSE | sed 's/^Copyright ([cC]) //')\$" "$copyright" ||
    fail "$deb: copyright has no Files: *, Copyright: of LICENSE's holders, License: $license"
sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /' >"$work/licence-text"
sed -n '/^ Permission/,/^$/p' "$copyright" | sed '/^$/d' | cmp -s - "$work/licence-text" || fail "$deb: copyright's licence text is not LICENSE's"
zcat "$work/deb-$debArch/$doc/changelog.gz" | head -n1 | grep -q "^qjbmp ($version) " || fail "$deb: changelog's first entry is not $version"
zcat "$work/deb-$debArch/$doc/changelog.gz" | sed -n '3,/^ -- /p' | sed '$d' | sed '${/^$/d}' >"$work/changes"
diff "$work/changes" <(tail -n +3 packaging/CHANGELOG.in) >/dev/null || fail "$deb: changelog's changes are not packaging/CHANGELOG.in's"
# A paragraph for stb, compiled in, and the GCC runtime's licence and Exception in the
# header, for qjbmp-pack and qjbmp-sheet alone: qjbmp-unpack holds nothing of libstdc++ (its
# build's copy, with its symbols, has none of std::).
grep -q '^Files: src/picture/stb.cpp$' "$copyright" && grep -q '^License: MIT or public-domain$' "$copyright" &&
    grep -q '^License: public-domain$' "$copyright" && grep -q '^ GCC RUNTIME LIBRARY EXCEPTION' "$copyright" &&
    grep -q '^ libgcc); qjbmp-unpack uses the C library alone\.' "$copyright" ||
    fail "$deb: copyright has no paragraph for stb, or not the GCC runtime's terms for the programs that hold it"
nm -C "build-$preset/qjbmp-unpack" >"$work/symbols"
! grep -q 'std::' "$work/symbols" || fail "$deb: qjbmp-unpack holds libstdc++, which copyright says it does not"
nm -C "build-$preset/qjbmp-pack" >"$work/symbols"
grep -q 'std::' "$work/symbols" || fail "$deb: qjbmp-pack holds no libstdc++ (nm cannot read it?)"
# Every licence paragraph is one that a Files paragraph names.
awk -v RS= '/^Files: / { if (match($0, /(^|\n)License: [^\n]*/)) { names = substr($0, RSTART, RLENGTH); sub(/.*License: /, "", names)
        n = split(names, parts, / (or|and) /); for (i = 1; i <= n; i++) used[parts[i]] = 1 } }
    /^License: / { name = $0; sub(/^License: /, "", name); sub(/\n.*/, "", name); alone[name] = 1 }
    END { for (name in alone) if (!(name in used)) print " " name }' "$copyright" >"$work/unused"
[ ! -s "$work/unused" ] || fail "$deb: copyright's licence paragraphs that no Files paragraph names:$(cat "$work/unused")"
grep -q '^ The web page qjbmp.html holds, compiled into its module, stb too, the WASI C$' "$copyright" ||
    fail "$deb: copyright does not say what the web page's module holds"
notices "$work/deb-$debArch/$doc/THIRD-PARTY-NOTICES" page
# For Debian 12 (glibc 2.36) and Ubuntu 24.04 (2.39) or later, as the READMEs and the
# description say: Depends asks for no newer C library.
needed=$(field Depends | sed -n 's/^libc6 (>= \([0-9.]*\)),.*$/\1/p')
[ "$(printf '%s\n' "$needed" 2.36 | sort -V | tail -n1)" = 2.36 ] || fail "$deb: needs libc6 $needed, newer than Debian 12's 2.36"
for readme in README README-ja; do
    grep -q "Debian 12, Ubuntu 24.04.*($debArch)" "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say which systems it is for"
    grep -q 'bash-completion' "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say what the completions need"
done
field Description | grep -q 'For Debian 12, Ubuntu 24.04 or later\.' || fail "$deb: Description does not say which systems it is for"
user_readme "$work/deb-$debArch/$doc/README" "qjbmp $version for Linux ($arch)" "${readmeSections[@]}"
user_readme "$work/deb-$debArch/$doc/README-ja" "qjbmp $version Linux ($arch) 版" "${readmeSectionsJa[@]}"
lf_readme "$work/deb-$debArch/$doc/README"
lf_readme "$work/deb-$debArch/$doc/README-ja"
cmp -s "$work/deb-$debArch/$doc/examples/QJbmp.dat" example/QJbmp.dat || fail "$deb: the example is not the example"
same_page "$work/deb-$debArch/$doc/qjbmp.html" "$deb"
pass "$deb: copyright (copyright-format 1.0, LICENSE's; stb, GCC runtime), changelog.gz of $version (CHANGELOG's" \
    "changes), THIRD-PARTY-NOTICES, the user's README and README-ja (UTF-8, LF; Debian 12, Ubuntu 24.04, libc6 >= $needed)," \
    "the example, qjbmp.html"
# Hardened as Debian builds programs, and stripped as it strips them.
for program in "${programs[@]}"; do
    binary="$here/bin/$program"
    elf_hardening "$deb" "$binary" "build-$preset/$program" "$preset"
    file -b "$binary" | grep -q "dynamically linked" || fail "$deb: $program is not linked dynamically"
    ! readelf -S "$binary" | grep -q -F -e ' .comment' -e ' .note ' || fail "$deb: $program keeps .comment"
done
pass "$deb: ${programs[*]}: no .comment"
# Their language as the static programs': the catalogue built in, the locale read by the program
# itself (so LANGUAGE counts beside C.UTF-8 with every glibc), Japanese only in a UTF-8 locale.
for setting in "LANG=C.UTF-8 LANGUAGE=ja" LANG=ja_JP.UTF-8 LANG=ja_JP.eucJP LC_ALL=C; do
    read -r -a environment <<<"$setting"
    for program in "${programs[@]}"; do
        args=(--no-such-option)
        [ "$program" != qjbmp-unpack ] || args=()
        status=0
        (cd "$work/blank" && env -i PATH="$PATH" LOCPATH="$work/locales" "${environment[@]}" "${emu[@]}" "$here/bin/$program" \
            "${args[@]}" >"$work/out" 2>"$work/err" </dev/null) || status=$?
        [ $status -eq 2 ] || fail "$deb: $program in $setting: status $status, not 2: $(cat "$work/err")"
        case $setting in
        *UTF-8*) LC_ALL=C.UTF-8 grep -q -P '[\x{3040}-\x{30ff}]' "$work/err" || fail "$deb: $program in $setting is not Japanese: $(cat "$work/err")" ;;
        *) LC_ALL=C grep -q -v '[^ -~]' "$work/err" || fail "$deb: $program in $setting is not in English: $(cat -v "$work/err")" ;;
        esac
    done
done
pass "$deb: ${programs[*]} in C.UTF-8 with LANGUAGE=ja and in ja_JP.UTF-8 Japanese, in ja_JP.eucJP and C English"
# lintian, with its informational tags (the hardening ones among them): any finding fails.
lintian --display-info --tag-display-limit 0 "dist/$deb" >"$work/lintian" 2>&1 || true
grep -v -x 'running with root privileges is not recommended!' "$work/lintian" >"$work/findings" || true
[ ! -s "$work/findings" ] || fail "$deb: lintian finds: $(cat "$work/findings")"
pass "$deb: lintian, informational tags too, finds nothing"
mkdir "$work/deb-example-$debArch" "$work/deb-example-$debArch/qjimg"
cp "$work/deb-$debArch/$doc/examples/QJbmp.dat" "$work/deb-example-$debArch/"
roundtrip "$deb" "$work/deb-example-$debArch" "$here/bin/qjbmp-unpack" "$here/bin/qjbmp-pack" "${emu[@]}"
read_only "$deb" linux "$here/bin/qjbmp-unpack" "${emu[@]}"
same_as_x86_64 "$deb" "$work/deb-example-$debArch" "$here/bin" "${emu[@]}"
versions "$deb" '' "$here/bin" '' "${emu[@]}"
help_beside_edits "$deb" "$here/bin/qjbmp-unpack" '' "${emu[@]}"
completions "$deb" "$here/share/bash-completion/completions"
typed_completions "$deb" "$here/share/bash-completion/completions"
man_pages_render "$deb" "$here/share/man/man1"
man_pages_render "$deb" "$here/share/man/ja/man1" ja
no_build_path "$deb" "$work/deb-$debArch"
}

check_tgz release
check_deb release-deb x86_64
# The Arm ones: each tar.gz with the .deb after it, of the same programs.
for ((i = 0; i < ${#armPresets[@]}; i += 2)); do
    check_tgz "${armPresets[i]}"
    top=$(artefact "${armPresets[i]}")
    top=${top%.tar.gz}
    check_deb "${armPresets[i + 1]}" "${top##*-linux-}"
done
pass "no artefact holds the build folder $root"

# --- made again: release.sh in a fresh copy of the tree (its tracked files as they stand,
# committed or not), in another folder, later, gives the same bytes. Nothing of the first
# build is reused.
# On another kind of file system where there is one (a tmpfs, beside the disk), which
# shows up what hangs on it, such as folders' sizes and the order they list their files in.
again="$work/made-again/qjbmp-source"
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" != "$(stat -f -c %T "$work")" ] &&
    [ "$(df --output=avail -k /dev/shm | tail -n1)" -gt 200000 ]; then
    elsewhere=$(mktemp -d /dev/shm/qjbmp-again.XXXXXX)
    again="$elsewhere/qjbmp-source"
fi
mkdir -p "$again"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    snapshot=$(git stash create)
    git archive "${snapshot:-HEAD}" | tar -x -C "$again"
else
    # Not a checkout (SOURCE_DATE_EPOCH is set, as project.sh demands): the tree less what
    # the builds made.
    tar -c --exclude='./build*' --exclude=./dist --exclude='./example/qjimg/*.bmp' . | tar -x -C "$again"
fi
start=$(date +%s)
(cd "$again" && bash packaging/release.sh >"$work/release.log" 2>&1) || fail "release.sh in $again failed: $(tail "$work/release.log")"
for file in "${artefacts[@]}" SHA256SUMS BUILDINFO; do
    cmp -s "dist/$file" "$again/dist/$file" || fail "$file made again in $again differs from dist/$file"
done
pass "release.sh in a fresh copy of the tree in $again ($(stat -f -c %T "$again"), $(($(date +%s) - start)) s)" \
    "gives the same bytes:" \
    "${artefacts[*]} SHA256SUMS BUILDINFO (the commit too, from git archive)"

echo "all release artefacts check out:"
ls -l dist
cat dist/SHA256SUMS
