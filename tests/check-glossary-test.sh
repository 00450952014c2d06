#!/bin/sh
# check-glossary-test.sh: the Japanese texts of the tree use the glossary's terms
# (po/GLOSSARY-ja), and check-glossary.sh does find a variant: in a catalogue's translation
# and in a man page, not in a catalogue's English, nor in a line the glossary excepts.
set -eu
# Needs perl with its whole library (Debian's perl; perl-base alone reads no UTF-8 file): without it the
# check is skipped, saying so (status 77), and in CI (CI=true) it fails.
if ! perl -e 'open(my $f, "<:encoding(UTF-8)", "/dev/null") or die' 2>/dev/null; then
    echo "SKIPPED: perl with its library is missing (apt-get install perl)"
    [ "${CI:-}" != true ] || exit 1
    exit 77
fi
here=$(dirname "$0")
glossary=$here/../po/GLOSSARY-ja
sh "$here/check-glossary.sh" "$glossary"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'msgid "pixel"\nmsgstr ""\n"透明な画素があります"\n' >"$work/bad.po"
printf '.PP\n空のセルとして描きます。\n' >"$work/bad.1"
printf 'msgid "十進"\nmsgstr "ピクセル"\n' >"$work/english.po"
printf 'まず zip を展開してください。\nピクセルの各ブロック、細い枠線\n' >"$work/excepted.txt"
for bad in bad.po bad.1; do
    if sh "$here/check-glossary.sh" "$glossary" "$work/$bad" 2>"$work/found"; then
        echo "check-glossary.sh finds nothing in $bad:" >&2
        cat "$work/$bad" >&2
        exit 1
    fi
    grep -q "$bad:[23]: " "$work/found" || { echo "check-glossary.sh does not name the line of $bad:" >&2; cat "$work/found" >&2; exit 1; }
done
sh "$here/check-glossary.sh" "$glossary" "$work/english.po" "$work/excepted.txt"
echo "the glossary holds, and its check finds a variant"
