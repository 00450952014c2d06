#!/bin/sh
# check-catalogue-test.sh: the catalogues pass check-catalogue.py, and it does catch a
# translation that says something else: the help line translated as the version line, the
# hexadecimal refusal asking for decimal digits, a dropped option, a changed size; and one that
# is missing: a text left fuzzy (as msgmerge marks a translation it borrowed from another text),
# one left untranslated, one the catalogue lacks.
set -eu
# Needs python3 and perl with its whole library (Debian's perl; perl-base alone reads no UTF-8 file):
# without them the check is skipped, saying so (status 77), and in CI (CI=true) it fails.
missing=""
command -v python3 >/dev/null || missing="python3"
perl -e 'open(my $f, "<:encoding(UTF-8)", "/dev/null") or die' 2>/dev/null || missing="${missing:+$missing and }perl"
if [ -n "$missing" ]; then
    echo "SKIPPED: $missing missing (apt-get install python3 perl)"
    [ "${CI:-}" != true ] || exit 1
    exit 77
fi
here=$(dirname "$0")
po=$here/../po/ja.po
python3 "$here/check-catalogue.py" --template "$here/../po/qjbmp.pot" "$here"/../po/*.po
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mutate() {  # mutate NAME PERL-SUBSTITUTION: a copy of the catalogue with one translation changed
    perl -CSD -Mutf8 -0pe "$2" "$po" >"$work/$1.po"
    cmp -s "$po" "$work/$1.po" && { echo "the mutation $1 changes nothing" >&2; exit 1; }
    if python3 "$here/check-catalogue.py" --template "$here/../po/qjbmp.pot" "$work/$1.po" 2>"$work/found"; then
        echo "check-catalogue.py finds nothing wrong with $1" >&2
        exit 1
    fi
    grep -q "$1.po:[0-9]*: " "$work/found" || { echo "check-catalogue.py names no entry for $1:" >&2; cat "$work/found" >&2; exit 1; }
}
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate help 's/(msgid "show this help and exit"\nmsgstr )"[^"]*"/$1"バージョンを表示して終了します"/'
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate decimal 's/(hexadecimal digit \(0-9, a-f\)"\nmsgstr "[^"]*)16 進数字/${1}10 進数字/'
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate option 's/(msgid "already exists \(-f replaces it\)"\nmsgstr "[^"]*?)-f/$1/'
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate size 's/(msgid "%dx%d, not 16x16 or an exact enlargement of it"\nmsgstr "[^"]*?)16x16/${1}8x8/'
# A fuzzy mark alone, its translation right: msgmerge marks so a translation it borrowed from
# a like text, which the programs never show, and only the mark tells it.
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate fuzzy 's/\n(msgid "show the version and exit")/\n#, fuzzy\n$1/'
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate untranslated 's/(msgid "a symbolic link; read only when named on the command line"\nmsgstr )"[^"]*"/$1""/'
# shellcheck disable=SC2016 # perl's capture groups, not the shell's
mutate lacking 's/\n#[^\n]*\nmsgid "no file after \x27=\x27"\nmsgstr "[^"]*"\n//'
echo "the catalogues hold what their English says, and the check finds a wrong or missing translation"
