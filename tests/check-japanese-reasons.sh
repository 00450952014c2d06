#!/usr/bin/env bash
# check-japanese-reasons.sh FOLDER [WRAPPER...]: each program in FOLDER (qjbmp-unpack,
# qjbmp-pack, qjbmp-sheet; run through WRAPPER, an emulator, when one is given) refuses its most
# common cases in Japanese throughout: in ja_JP.UTF-8 and in C.UTF-8 with LANGUAGE=ja, every part
# of every diagnostic after the program and the file it names (each part after ": " or inside
# parentheses) holds Japanese, the system's reasons included, and a missing file's reason, and
# a link loop's, are the catalogue's own words (po/ja.po), not the C library's, whether the
# program is static or not. It needs no locale installed. Run by ctest on the build's programs and by
# check-release.sh on the tar.gz's static ones.
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
wrapper=("$@")
po=$(dirname "$0")/../po/ja.po
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The catalogue's translation of a one-line English text.
translation() {
    sed -n "/^msgid \"$1\"\$/{n;s/^msgstr \"\\(.*\\)\"\$/\\1/p;q}" "$po"
}
# The reasons a case names (reason=NAME), in English.
declare -A reasons=([missing]="No such file or directory" [loop]="Too many levels of symbolic links")

record=$(printf '1 %0492d' 0)
failed=0
cases=0
# refuses SETTING STATUS PROGRAM ARGUMENT...: run in a fresh folder made by the case's set-up
# (the function setup), the program ends with STATUS and each line of its standard error is
# Japanese in every part.
refuses() {
    local setting=$1 status=$2 program=$3 got=0 line rest part
    shift 3
    rm -rf "$work/run"
    mkdir "$work/run"
    (cd "$work/run" && setup)
    # shellcheck disable=SC2086 # the setting is one or two NAME=VALUE words
    (cd "$work/run" && env -i PATH="$PATH" $setting "${wrapper[@]}" "$bin/$program" "$@" \
        </dev/null >/dev/null 2>"$work/err") || got=$?
    cases=$((cases + 1))
    if [ "$got" != "$status" ]; then
        echo "$program $* in $setting: status $got, not $status: $(cat "$work/err")" >&2
        failed=1
        return
    fi
    [ -s "$work/err" ] || { echo "$program $* in $setting: nothing on standard error" >&2; failed=1; return; }
    while IFS= read -r line; do
        rest=${line#"$program: "}
        # The file named first, with its line and column when it has them, stays as it is.
        for name in "${names[@]}"; do
            case $rest in "$name: "* | "$name:"[0-9]*) rest=${rest#"$name"} && rest=${rest#*: } ;; esac
        done
        # shellcheck disable=SC2001 # one part a line, at ": " and at parentheses
        while IFS= read -r part; do
            [ -n "$part" ] || continue
            if ! LC_ALL=C.UTF-8 grep -q -P '[^\x00-\x7f]' <<<"$part"; then
                echo "$program $* in $setting: \"$part\" is not Japanese: $line" >&2
                failed=1
            fi
        done < <(sed 's/: /\n/g; s/ (/\n/g; s/)$//' <<<"$rest")
    done <"$work/err"
    if [ -n "${reason:-}" ]; then
        local words
        words=$(translation "${reasons[$reason]}")
        if [ -z "$words" ]; then
            echo "$po: no translation of \"${reasons[$reason]}\"" >&2
            failed=1
        elif ! grep -q -F ": $words" "$work/err"; then
            echo "$program $* in $setting: the reason is not the catalogue's \"$words\": $(cat "$work/err")" >&2
            failed=1
        fi
    fi
}

for setting in LANG=ja_JP.UTF-8 "LANG=C.UTF-8 LANGUAGE=ja"; do
    # The unpacker: a refused data file, no folder qjimg, a file named qjimg.
    names=(QJbmp.dat) reason=
    setup() { printf '1 %0491d\n' 0 >QJbmp.dat; }
    refuses "$setting" 2 qjbmp-unpack
    names=(./qjimg/qjbmp1.bmp) reason=missing
    setup() { printf '%s\n' "$record" >QJbmp.dat; }
    refuses "$setting" 3 qjbmp-unpack
    reason=
    setup() { printf '%s\n' "$record" >QJbmp.dat && : >qjimg; }
    refuses "$setting" 3 qjbmp-unpack
    # The packer: a missing bitmap, an empty qjimg, no qjimg, a file that is no picture, an
    # output that exists, an output in a missing folder, a link that loops, an unknown option.
    names=("6=nonexist.bmp") reason=missing
    setup() { :; }
    refuses "$setting" 1 qjbmp-pack -o - 6=nonexist.bmp
    names=(./qjimg qjimg) reason=
    setup() { mkdir qjimg; }
    refuses "$setting" 2 qjbmp-pack
    reason=missing
    setup() { :; }
    refuses "$setting" 1 qjbmp-pack
    names=("6=notes.txt") reason=
    setup() { echo notes >notes.txt; }
    refuses "$setting" 2 qjbmp-pack -o - 6=notes.txt
    names=(QJbmp.dat "6=a.bmp")  # a.bmp, packed as it stands, is warned about
    setup() { head -c 246 /dev/zero >a.bmp && : >QJbmp.dat; }
    refuses "$setting" 2 qjbmp-pack 6=a.bmp
    names=(none/out.dat "6=a.bmp") reason=missing
    setup() { head -c 246 /dev/zero >a.bmp; }
    refuses "$setting" 3 qjbmp-pack -o none/out.dat 6=a.bmp
    names=("6=loop") reason=loop
    setup() { ln -s loop loop; }
    refuses "$setting" 1 qjbmp-pack -o - 6=loop
    names=() reason=
    setup() { :; }
    refuses "$setting" 2 qjbmp-pack --bogus
    # The sheet: no data file, a refused one, one with no records, an output that exists.
    names=(QJbmp.dat) reason=missing
    refuses "$setting" 1 qjbmp-sheet
    reason=
    setup() { printf '1 %0491dA\n' 0 >QJbmp.dat; }
    refuses "$setting" 2 qjbmp-sheet
    setup() { : >QJbmp.dat; }
    refuses "$setting" 2 qjbmp-sheet
    names=(QJbmp.png QJbmp.dat)  # its record, no bitmap, is warned about
    setup() { printf '%s\n' "$record" >QJbmp.dat && : >QJbmp.png; }
    refuses "$setting" 2 qjbmp-sheet
done
[ "$failed" = 0 ] || exit 1
echo "$bin: $cases refusals in Japanese, each reason in Japanese (a missing file's and a link loop's as the catalogue says them)"
