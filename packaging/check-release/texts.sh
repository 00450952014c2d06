# shellcheck shell=bash
# The texts every artefact gives its user: the licence, the user's README and README-ja
# (made from packaging/README.in and README-ja.in, not the developer's README.md), the
# THIRD-PARTY-NOTICES with each licence's text, the CHANGELOG, their line ends, and no trace
# of the folder the artefacts were built in.
. packaging/check-release/common.sh

# The sections of the user's README, in English (packaging/README.in) and in Japanese
# (packaging/README-ja.in).
# shellcheck disable=SC2034 # read by the parts that check the programs' artefacts
readmeSections=("Trying it" "Unpacking" "Packing" "Seeing the pictures" "In the browser" "The data file" "Language" "Exit status"
    "Leftovers" "Licence")
# shellcheck disable=SC2034 # read by the parts that check the programs' artefacts
readmeSectionsJa=("試してみる" "書き出す" "まとめる" "画像を見る" "ブラウザーで使う" "データファイル" "言語" "終了ステータス" "残るもの"
    "ライセンス")

# user_readme FILE FIRSTLINE SECTION...: a README made for the user: UTF-8, its own title
# (after the byte order mark of README-ja.txt), no tag of the source left, its sections.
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

# bom FILE: FILE starts with UTF-8's byte order mark.
bom() { [ "$(head -c3 "$1" | xxd -p)" = efbbbf ]; }

# crlf WHAT FILE: every line of FILE ends in CR LF.
crlf() {
    awk '!/\r$/ { bad = 1 } END { exit bad }' "$2" || fail "$1: ${2##*/} has a line without CR LF"
}

# lf_readme FILE: a README of the Linux packages: no byte order mark, no CR.
lf_readme() {
    ! bom "$1" || fail "$1 starts with a byte order mark"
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
# stb's and zlib's (always), the GCC runtime's exception, and for each WHAT (gpl3; glibc=VERSION,
# where glibc's source of that version is and how to link the programs with another, with
# the LGPL's text where it is lgpl=VERSION, or else where Debian keeps it; mingw; page: the web
# page's parts) that text.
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
        lgpl=*) grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$file" && grep -q 'Version 2.1, February 1999' "$file" &&
            grep -q -x -F "  apt-get source glibc=${what#lgpl=}" "$file" && grep -q 'libqjbmp_\*\.a' "$file" ;;
        glibc=*) grep -q -F '/usr/share/common-licenses/LGPL-2.1' "$file" &&
            grep -q -x -F "  apt-get source glibc=${what#glibc=}" "$file" && grep -q 'libqjbmp_\*\.a' "$file" ;;
        mingw) grep -q 'the mingw-w64 project' "$file" && grep -q 'License: ZPL-2.1' "$file" &&
            grep -q 'mingw_pformat' "$file" && grep -q "gdtoa" "$file" && grep -q 'getopt (from' "$file" &&
            grep -q '^License: Lucent' "$file" && grep -q '^License: David-Gay' "$file" &&
            grep -q '^License: BSD-2-clause-NetBSD and ISC' "$file" ;;
        page) page_notices "$file" ;;
        esac || fail "$name: no ${what%%=*} text"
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
