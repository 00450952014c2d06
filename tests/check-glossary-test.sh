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
# The ways of writing what is not a word: a line of each old form, in a file of its own, is
# found and named (the file, the number of the line with the form, its lines); then the lines
# where the English forms are right.
while IFS='|' read -r file number text; do
    printf '%b\n' "$text" >"$work/$file"
    if sh "$here/check-glossary.sh" "$glossary" "$work/$file" 2>"$work/found"; then
        echo "check-glossary.sh finds nothing in $file:" >&2
        cat "$work/$file" >&2
        exit 1
    fi
    grep -q "$file:$number: " "$work/found" || { echo "check-glossary.sh does not name line $number of $file:" >&2; cat "$work/found" >&2; exit 1; }
done <<'CASES'
range.po|2|msgid "x (0-9)"\nmsgstr "%s は 10 進数字 (0-9) ではありません"
range.1|2|.PP\n492\\ 桁の 16\\ 進数字 (0\\(en9\\ と a\\(enf)。
from.1|2|.PP\n各画像を 1\\ から 16\\ 倍に拡大します。
tilde.txt|1|16 進数字 (0～9、a～f)
key.1|2|.PP\nWindows\\ では、\\:Ctrl-C\\ で終わります。
escaped-key.1|2|.PP\nWindows\\ では、\\:Ctrl\\-Break\\ で終わります。
bracket.po|3|msgid "Solid rectangle (or hold Shift)"\nmsgstr ""\n"塗りつぶした四角形（Shift を押しながらでも）"
colon.po|2|msgid "Arrow keys: move"\nmsgstr "矢印キー：カーソルを動かす"
comma.txt|1|Debian 12, Ubuntu 24.04 以降用です。
number.txt|1|ビットマップは1 つずつ書き出します。
vowel.txt|1|C ライブラリーが何であっても
times.txt|1|二度与えられた番号
written.txt|1|  0  書きました
CASES
cat >"$work/english-forms.txt" <<'LINES'
.TH QJBMP-PACK 1 2026-12-22 "qjbmp @PROJECT_VERSION@" "qjbmp マニュアル"
qjbmp\-unpack: QJbmp.dat:2:101: \(aqA\(aq is not a hexadecimal digit (0\-9, a\-f)
    英語: 'A' is not a hexadecimal digit (0-9, a-f)
  -o, --output=FILE  QJbmp.dat の代わりに FILE に書きます
データファイルの %2$d 文字のうち %1$d 文字、%7$d-%8$d-%9$d ビット
LINES
sh "$here/check-glossary.sh" "$glossary" "$work/english-forms.txt"
echo "the glossary holds, and its check finds a variant"
