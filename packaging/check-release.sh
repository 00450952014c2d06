#!/usr/bin/env bash
# Checks the release artefacts in dist/ as a user gets them, and that they can be made
# again: SHA256SUMS lists each and matches; each archive holds exactly what it should, in
# one top folder, with one time, owner and set of modes; its licence and README are the
# user's, and so is its README in Japanese (README-ja.txt in the zips, UTF-8 with a byte
# order mark); each holds the web page qjbmp.html, the same as the web zip's, which holds
# its module; the Linux packages hold the Japanese man pages and, when the tree has
# po/ja.po, the Japanese catalogue; the README's own steps, run with its programs (the
# Windows exes under wine, 64- and 32-bit), unpack the example into its five bitmaps and
# pack them back into the same data file; the exes carry their version resource and
# manifest, and under wine take names outside the ANSI code page; the tar.gz's programs
# run on any x86_64 Linux; the .deb's metadata, copyright and changelog are Debian's and
# lintian finds nothing; the man pages (English and Japanese) render with the version; no
# artefact holds the build folder; and a second release.sh, in a fresh copy of the tree in
# another folder, gives the same bytes.
# Exits non-zero at the first failure.
# Needs unzip, dpkg-deb, lintian, mandoc, xxd, file, binutils, python3, wine64 and
# wine32:i386, MinGW-w64's objdump and windres, and what release.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. packaging/project.sh  # version, programs, presets, SOURCE_DATE_EPOCH
. cmake/windows-legs.sh  # the wine of each Windows leg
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

zips=("qjbmp-$version-windows-x64.zip" "qjbmp-$version-windows-x86.zip")
tgz="qjbmp-$version-linux-x86_64.tar.gz"
deb="qjbmp_${version}_amd64.deb"
web="qjbmp-$version-web.zip"
artefacts=("${zips[@]}" "$tgz" "$deb" "$web")
# Programs that take options (all but qjbmp-unpack, which ignores its arguments).
optionPrograms=()
for program in "${programs[@]}"; do
    [ "$program" = qjbmp-unpack ] || optionPrograms+=("$program")
done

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
    printf 'License MIT: <https://spdx.org/licenses/MIT.html>.\n'
    printf 'This is free software: you are free to change and redistribute it.\n'
    printf 'There is NO WARRANTY, to the extent permitted by law.\n'
}

# --- SHA256SUMS
ls dist >"$work/listing"
diff <(LC_ALL=C sort "$work/listing") <(printf '%s\n' "${artefacts[@]}" SHA256SUMS | LC_ALL=C sort) >/dev/null ||
    fail "dist/ holds $(tr '\n' ' ' <"$work/listing"), not exactly the artefacts and SHA256SUMS"
diff <(awk '{ print $2 }' dist/SHA256SUMS | LC_ALL=C sort) <(printf '%s\n' "${artefacts[@]}" | LC_ALL=C sort) >/dev/null ||
    fail "dist/SHA256SUMS does not list exactly the artefacts"
(cd dist && sha256sum --strict --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match the artefacts"
pass "dist/SHA256SUMS lists every artefact, and each matches"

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

# catalogue FOLDER: the Japanese catalogue, FOLDER/ja/LC_MESSAGES/qjbmp.mo, is a compiled
# one (GNU .mo, little-endian magic number), in the packages only where the tree has
# po/ja.po to make it from.
catalogue_entries() { [ ! -f po/ja.po ] || printf '%s\n' "$1/locale/" "$1/locale/ja/" "$1/locale/ja/LC_MESSAGES/" "$1/locale/ja/LC_MESSAGES/qjbmp.mo"; }
catalogue() {
    [ -f po/ja.po ] || return 0
    [ "$(head -c4 "$1/ja/LC_MESSAGES/qjbmp.mo" | xxd -p)" = de120495 ] || fail "$1/ja/LC_MESSAGES/qjbmp.mo is not a .mo file"
    pass "$1/ja/LC_MESSAGES/qjbmp.mo: the Japanese catalogue"
}

# same_licence FILE: FILE is LICENSE, line for line (CR LF or LF).
same_licence() {
    tr -d '\r' <"$1" | cmp -s - LICENSE || fail "$1 is not LICENSE"
}

# no_build_path WHAT FOLDER: no file under FOLDER holds the folder the artefacts were built in.
no_build_path() {
    ! grep -r -l -F -a "$root" "$2" >"$work/paths" || fail "$1: $(head -n1 "$work/paths") holds the build folder $root"
}

# same_page WHAT FILE: FILE is the web page of the web zip.
same_page() {
    cmp -s "$1" "$work/web/qjbmp-$version-web/qjbmp.html" || fail "$2: its qjbmp.html is not the web zip's"
}

# --- the web zip: the page, whole in one file (its module inside), and the licence
unzip -Z1 "dist/$web" >"$work/listing"
same_entries "$web" "qjbmp-$version-web/" "qjbmp-$version-web/qjbmp.html" "qjbmp-$version-web/LICENSE.txt"
# The zips' entries: the release's time stamp, which zip keeps to 2 seconds.
down=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
up=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH + SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
TZ=UTC unzip -Z -T "dist/$web" | awk '/^[d-]/ { print $1, $7 }' | sort -u >"$work/entries"
! grep -v -q -E "^(drwxr-xr-x|-rw-r--r--) ($down|$up)\$" "$work/entries" ||
    fail "$web: entries not all of the time $SOURCE_DATE_EPOCH and mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
unzip -q "dist/$web" -d "$work/web"
same_licence "$work/web/qjbmp-$version-web/LICENSE.txt"
page="$work/web/qjbmp-$version-web/qjbmp.html"
grep -q '<script type="application/octet-stream" id="module">AGFzbQ' "$page" ||
    fail "$web: qjbmp.html holds no WebAssembly module"
! grep -q -E '(src|href)="[a-z]+:' "$page" || fail "$web: qjbmp.html names something outside itself"
pass "$web: one top folder, every entry of the time $SOURCE_DATE_EPOCH; LICENSE.txt; qjbmp.html with its module" \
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

# versions LABEL NEWLINE FOLDER SUFFIX [WRAPPER...]: --version of each program that takes
# options, in the GNU form, with NEWLINE ending each line.
versions() {
    local label=$1 newline=$2 folder=$3 suffix=$4 program
    shift 4
    for program in "${optionPrograms[@]}"; do
        (cd "$work" && "$@" "$folder/$program$suffix" --version >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$label: $program --version failed: $(cat "$work/err")"
        cmp -s "$work/out" <(version_text "$program" | sed "s/\$/$newline/") ||
            fail "$label: $program --version shows '$(cat "$work/out")'"
    done
    pass "$label: --version of ${optionPrograms[*]} names the package, $version, the copyright and the licence"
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
for zip in "${zips[@]}"; do
    top=${zip%.zip}
    arch=${top##*-}
    bits=64
    [ "$arch" = x86 ] && bits=32
    leg "$bits"
    unzip -Z1 "dist/$zip" >"$work/listing"
    exes=()
    for program in "${programs[@]}"; do exes+=("$top/$program.exe"); done
    same_entries "$zip" "$top/" "${exes[@]}" "$top/README.txt" "$top/README-ja.txt" "$top/LICENSE.txt" \
        "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/" "$top/qjbmp.html"
    # Every entry: the release's time stamp (zip keeps it to 2 seconds) and a plain mode.
    TZ=UTC unzip -Z -T "dist/$zip" | awk '/^[d-]/ { print $1, $7 }' | sort -u >"$work/entries"
    ! grep -v -q -E "^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) ($down|$up)\$" "$work/entries" ||
        fail "$zip: entries not all of the time $SOURCE_DATE_EPOCH and mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
    pass "$zip: one top folder; every entry of the time $SOURCE_DATE_EPOCH, mode 755 or 644"

    unzip -q "dist/$zip" -d "$work/$arch"
    here="$work/$arch/$top"
    for text in README.txt README-ja.txt LICENSE.txt; do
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
    cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$zip: example\\QJbmp.dat is not the example"
    same_page "$here/qjbmp.html" "$zip"
    pass "$zip: LICENSE.txt, the user's README.txt and README-ja.txt (UTF-8 with a byte order mark; the steps" \
        "in order in each), CR LF; the example"

    for program in "${programs[@]}"; do
        sh tests/check-imports.sh "$here/$program.exe" $bits >/dev/null || fail "$zip: $program.exe needs more than Windows"
        sh tests/check-version.sh "$here/$program.exe" "$program" "$version" >"$work/out" ||
            fail "$zip: $(cat "$work/out")"
        sh tests/check-manifest.sh "$here/$program.exe" $bits >"$work/out" || fail "$zip: $(cat "$work/out")"
    done
    pass "$zip: $bits-bit console exes importing only KERNEL32 and msvcrt, version resource $version with" \
        "LICENSE's copyright, manifest asInvoker, Vista to 10/11, UTF-8 code page, long paths"

    # Under wine, with UTF-8 Unix arguments and the prefix's usual ANSI code page (1252):
    # only the manifest makes the exes take names outside it.
    run=(env LC_ALL=C.UTF-8 WINEPREFIX="$work/wine-$bits" WINEARCH="$legWineArch" "$legWine")
    roundtrip "$zip under wine" "$here/example" "$here/qjbmp-unpack.exe" "$here/qjbmp-pack.exe" "${run[@]}"
    versions "$zip under wine" '\r' "$here" .exe "${run[@]}"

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

    # The missing data file's message is still its Shift_JIS bytes, and diagnostics, even
    # about such names, stay plain ASCII.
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
        [ -s "$err" ] && ! LC_ALL=C grep -q -v $'^[ -~]*\r$' "$err" ||
            fail "$zip under wine: a diagnostic that is not plain ASCII lines: $(cat -v "$err")"
    done
    pass "$zip under wine: no QJbmp.dat gives the message's 41 Shift_JIS bytes; diagnostics are plain ASCII" \
        "($(tr -d '\r' <"$work/err"))"
    no_build_path "$zip" "$work/$arch"
done

# --- the Linux tar.gz
top=${tgz%.tar.gz}
tar -tzf "dist/$tgz" >"$work/listing"
binaries=()
pages=()
for program in "${programs[@]}"; do
    binaries+=("$top/bin/$program")
    pages+=("$top/share/man/man1/$program.1.gz" "$top/share/man/ja/man1/$program.1.gz")
done
mapfile -t catalogueEntries < <(catalogue_entries "$top/share")
same_entries "$tgz" "$top/" "$top/bin/" "${binaries[@]}" "$top/share/" "$top/share/man/" "$top/share/man/man1/" \
    "$top/share/man/ja/" "$top/share/man/ja/man1/" "${pages[@]}" "${catalogueEntries[@]}" "$top/README" \
    "$top/README-ja" "$top/LICENSE" "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/" \
    "$top/share/doc/" "$top/share/doc/qjbmp/" "$top/share/doc/qjbmp/qjbmp.html"
# Every entry: owned by root, the release's time stamp, a plain mode.
stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
TZ=UTC tar -tzvf "dist/$tgz" --numeric-owner --full-time | awk '{ print $1, $2, $4, $5 }' | sort -u >"$work/entries"
! grep -v -q -e "^drwxr-xr-x 0/0 $stamp\$" -e "^-rwxr-xr-x 0/0 $stamp\$" -e "^-rw-r--r-- 0/0 $stamp\$" "$work/entries" ||
    fail "$tgz: entries not all root's, of the time $stamp, mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
pass "$tgz: one top folder; every entry root's, of the time $stamp UTC, mode 755 or 644"
mkdir "$work/tgz"
tar -xzf "dist/$tgz" -C "$work/tgz"
here="$work/tgz/$top"
same_licence "$here/LICENSE"
user_readme "$here/README" "qjbmp $version for Linux (x86_64)" "${readmeSections[@]}"
user_readme "$here/README-ja" "qjbmp $version Linux (x86_64) 版" "${readmeSectionsJa[@]}"
for readme in README README-ja; do
    lf_readme "$here/$readme"
    grep -q 'iconv -f CP932' "$here/$readme" || fail "$tgz: $readme does not say how to read the message"
done
cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$tgz: example/QJbmp.dat is not the example"
same_page "$here/share/doc/qjbmp/qjbmp.html" "$tgz"
pass "$tgz: LICENSE, the user's README and README-ja (UTF-8, LF), the example"
catalogue "$here/share/locale"
# Static, or needing nothing newer than glibc 2.17 (Debian 8, Ubuntu 14.04, RHEL 7).
for program in "${programs[@]}"; do
    binary="$here/bin/$program"
    if ! file -b "$binary" | grep -q 'statically linked'; then
        newest=$(objdump -T "$binary" | sed -n 's/.*GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n1)
        [ "$(printf '%s\n' "$newest" 2.17 | sort -V | tail -n1)" = 2.17 ] ||
            fail "$tgz: $program needs glibc $newest, newer than 2.17"
    fi
    [ "$(objdump -p "$binary" | grep -c NEEDED || true)" -eq 0 ] || fail "$tgz: $program needs shared libraries"
done
pass "$tgz: ${programs[*]}: static or needing no glibc newer than 2.17, no shared library needed"
roundtrip "$tgz" "$here/example" "$here/bin/qjbmp-unpack" "$here/bin/qjbmp-pack"
versions "$tgz" '' "$here/bin" ''
man_pages_render "$tgz" "$here/share/man/man1"
man_pages_render "$tgz" "$here/share/man/ja/man1" ja
no_build_path "$tgz" "$work/tgz"

# --- the .deb
field() { dpkg-deb -f "dist/$deb" "$1"; }
[ "$(field Package)" = qjbmp ] || fail "$deb: Package is not qjbmp"
[ "$(field Version)" = "$version" ] || fail "$deb: Version is not $version"
[ "$(field Architecture)" = amd64 ] || fail "$deb: Architecture is not amd64"
[ "$(field Section)" = graphics ] || fail "$deb: no Section graphics"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$deb: Maintainer is not a name and an address"
[[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$deb: Depends is '$(field Depends)', not libc6 alone as the binaries need"
[ -n "$(field Description)" ] || fail "$deb: no Description"
pass "$deb: Package, Version, Architecture, Section, Maintainer, Depends ($(field Depends)), Description"
dpkg-deb --contents "dist/$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
binaries=()
pages=()
for program in "${programs[@]}"; do
    binaries+=("./usr/bin/$program")
    pages+=("./usr/share/man/man1/$program.1.gz" "./usr/share/man/ja/man1/$program.1.gz")
done
doc=./usr/share/doc/qjbmp
mapfile -t catalogueEntries < <(catalogue_entries ./usr/share | grep -v '/$' || true)
same_entries "$deb" "${binaries[@]}" "${pages[@]}" "${catalogueEntries[@]}" "$doc/README" "$doc/README-ja" \
    "$doc/copyright" "$doc/changelog.gz" "$doc/examples/QJbmp.dat" "$doc/qjbmp.html" ./usr/share/doc-base/qjbmp
dpkg-deb -x "dist/$deb" "$work/deb"
here="$work/deb/usr"
# copyright-format 1.0, with LICENSE's holders and text.
copyright="$work/deb/$doc/copyright"
[ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$deb: copyright is not in copyright-format 1.0"
grep -q '^Files: \*$' "$copyright" && grep -q '^License: MIT$' "$copyright" &&
    grep -q "^Copyright: $(grep -m1 '^Copyright ' LICENSE | sed 's/^Copyright ([cC]) //')\$" "$copyright" ||
    fail "$deb: copyright has no Files: *, Copyright: of LICENSE's holders, License: MIT"
sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /' >"$work/licence-text"
sed -n '/^ Permission/,$p' "$copyright" | cmp -s - "$work/licence-text" || fail "$deb: copyright's licence text is not LICENSE's"
zcat "$work/deb/$doc/changelog.gz" | head -n1 | grep -q "^qjbmp ($version) " || fail "$deb: changelog's first entry is not $version"
user_readme "$work/deb/$doc/README" "qjbmp $version for Linux (x86_64)" "${readmeSections[@]}"
user_readme "$work/deb/$doc/README-ja" "qjbmp $version Linux (x86_64) 版" "${readmeSectionsJa[@]}"
lf_readme "$work/deb/$doc/README"
lf_readme "$work/deb/$doc/README-ja"
cmp -s "$work/deb/$doc/examples/QJbmp.dat" example/QJbmp.dat || fail "$deb: the example is not the example"
same_page "$work/deb/$doc/qjbmp.html" "$deb"
pass "$deb: copyright (copyright-format 1.0, LICENSE's), changelog.gz of $version, the user's README and" \
    "README-ja (UTF-8, LF), the example"
catalogue "$here/share/locale"
# Hardened as Debian builds programs, and stripped as it strips them.
for program in "${programs[@]}"; do
    binary="$here/bin/$program"
    readelf -d "$binary" | grep -q 'BIND_NOW' || fail "$deb: $program is not linked with -z now"
    readelf -l "$binary" | grep -q 'GNU_RELRO' || fail "$deb: $program is not linked with -z relro"
    readelf -h "$binary" | grep -q 'DYN (Position-Independent Executable' || fail "$deb: $program is not a PIE"
    ! readelf -S "$binary" | grep -q -F -e ' .comment' -e ' .note ' || fail "$deb: $program keeps .comment"
done
pass "$deb: ${programs[*]}: PIE, relro, bind now, no .comment"
# lintian, with its informational tags (the hardening ones among them): any finding fails.
lintian --display-info --tag-display-limit 0 "dist/$deb" >"$work/lintian" 2>&1 || true
grep -v -x 'running with root privileges is not recommended!' "$work/lintian" >"$work/findings" || true
[ ! -s "$work/findings" ] || fail "$deb: lintian finds: $(cat "$work/findings")"
pass "$deb: lintian, informational tags too, finds nothing"
mkdir "$work/deb-example" "$work/deb-example/qjimg"
cp "$work/deb/$doc/examples/QJbmp.dat" "$work/deb-example/"
roundtrip "$deb" "$work/deb-example" "$here/bin/qjbmp-unpack" "$here/bin/qjbmp-pack"
versions "$deb" '' "$here/bin" ''
man_pages_render "$deb" "$here/share/man/man1"
man_pages_render "$deb" "$here/share/man/ja/man1" ja
no_build_path "$deb" "$work/deb"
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
for file in "${artefacts[@]}" SHA256SUMS; do
    cmp -s "dist/$file" "$again/dist/$file" || fail "$file made again in $again differs from dist/$file"
done
pass "release.sh in a fresh copy of the tree in $again ($(stat -f -c %T "$again"), $(($(date +%s) - start)) s)" \
    "gives the same bytes:" \
    "${artefacts[*]} SHA256SUMS"

echo "all release artefacts check out:"
ls -l dist
cat dist/SHA256SUMS
