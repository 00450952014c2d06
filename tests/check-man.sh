#!/bin/sh
# check-man.sh FOLDER: fails unless mandoc finds nothing to say about the man pages
# (*.1) in FOLDER, read together from that folder so that each one's reference to another
# is found. The English pages are mdoc(7) and name their package and version in .Os (the
# footer, and "qjbmp" in place of "BSD" in the header), which mandoc's style check, meant for
# BSD's own pages, reports; that one report is expected. The Japanese pages are man(7), as
# Japanese pages are, with Japanese section names (名前, 書式, 説明...), which mdoc does not
# take; their text lines are whole Japanese sentences, longer than the 80 bytes mandoc's
# style check likes, since a source line broken inside one shows a space: that report too
# is expected, for a page in Japanese.
# And rendered by mandoc and by groff (where it is installed; man-db's man uses it), no page
# shows a space between two Japanese characters: a source line broken inside a Japanese
# sentence shows one, which is why such a sentence's phrases stand on one source line,
# joined by \: (where groff may break the line). Nor does a space follow 、 or 。, which
# Japanese sets none after, before Latin letters either: a source line that ends in one and
# goes on into the next line's text or inline macro ends in \:\c. Nor does groff warn of
# anything at 80 columns (as man shows a page on an 80-column terminal): a Japanese page is
# set ragged right (.ad l) without hyphenation (.nh), since a line of Japanese has few spaces
# to stretch ("cannot adjust line"), and a number stands joined to its unit by "\ ".
set -eu
cd "$1"
japanesePages=$(grep -l -P '[\x{3040}-\x{30ff}]' ./*.1 || true)
findings=$(mandoc -T lint ./*.1 2>&1 | grep -v ': STYLE: operating system explicitly specified: Os qjbmp' |
    while IFS= read -r finding; do
        case $finding in
        *': STYLE: input text line longer than 80 bytes: '*)
            page=${finding#mandoc: }
            page=${page%%:*}
            echo "$japanesePages" | grep -qxF "$page" || echo "$finding"
            ;;
        *) echo "$finding" ;;
        esac
    done || true)
[ -z "$findings" ] || { echo "$findings" >&2; exit 1; }
japanese='[\x{3000}-\x{30ff}\x{4e00}-\x{9fff}\x{ff00}-\x{ffef}]'
# In the source: no text line that ends in Japanese followed by one that starts in it (the
# space would show wherever the output line does not break there).
broken=$(perl -CSD -ne "print \"\$ARGV:\$.: \$_\" if \$previous =~ /^[^.].*$japanese\\n\\z/ && /^$japanese/; \$previous = \$_; close ARGV if eof" ./*.1)
[ -z "$broken" ] || { printf 'a source line broken inside Japanese text, which shows a space:\n%s\n' "$broken" >&2; exit 1; }
# Outside literal displays, where the lines stand as they are.
punctuation='[\x{3001}\x{3002}]'
unjoined=$(perl -CSD -ne '
    $literal = 1 if /^\.(Bd -literal|nf|EX)\b/;
    $literal = 0 if /^\.(Ed|fi|EE)\b/;
    print "$ARGV:$.: $previous" if !$literal && $previous =~ /^[^.].*'"$punctuation"'\n\z/ && !/^\.(Pp|Sh|Ss|It|Bl|El|Bd|Ed|PP|SH|SS|TP|IP|RS|RE|nf|fi|br)\b/;
    $previous = $_;
    close ARGV if eof' ./*.1)
[ -z "$unjoined" ] || { printf 'a source line ends in 、 or 。 before more text, without \\:\\c, which shows a space:\n%s\n' "$unjoined" >&2; exit 1; }
for page in ./*.1; do
    for renderer in "mandoc -T utf8" "groff -k -mandoc -Tutf8"; do
        command -v "${renderer%% *}" >/dev/null || continue
        spaced=$($renderer "$page" 2>/dev/null | sed 's/.\x08//g' | LC_ALL=C.UTF-8 grep -P "$japanese +$japanese|$punctuation +\S" || true)
        [ -z "$spaced" ] || { printf '%s, rendered by %s: a space inside Japanese text:\n%s\n' "$page" "${renderer%% *}" "$spaced" >&2; exit 1; }
    done
    if command -v groff >/dev/null; then
        warnings=$(groff -k -mandoc -Tutf8 -ww -rLL=78n "$page" 2>&1 >/dev/null || true)
        [ -z "$warnings" ] || { printf '%s, rendered by groff at 80 columns, warns:\n%s\n' "$page" "$warnings" >&2; exit 1; }
    fi
done
# whatis, as man-db indexes an installed page, finds each Japanese page's name line under 名前:
# its pages are indexed here as they would be in share/man/ja/man1.
# Without man-db that is skipped, but not in CI (CI=true), which installs it.
if [ -n "$japanesePages" ] && ! command -v mandb >/dev/null && [ "${CI:-}" = true ]; then
    echo "man-db's mandb and whatis are missing" >&2
    exit 1
fi
if [ -n "$japanesePages" ] && command -v mandb >/dev/null && command -v whatis >/dev/null; then
    index=$(mktemp -d)
    trap 'rm -rf "$index"' EXIT
    mkdir -p "$index/ja/man1"
    # shellcheck disable=SC2086 # one page a word; the names hold no spaces
    cp $japanesePages "$index/ja/man1/"
    mandb -q "$index" >/dev/null 2>&1 || { echo "mandb cannot index the pages" >&2; exit 1; }
    for page in $japanesePages; do
        name=$(basename "$page" .1)
        line=$(sed -n '/^\.SH 名前$/{n;s/\\-/-/;p;q}' "$page")
        [ -n "$line" ] || { echo "$page: no name line under .SH 名前" >&2; exit 1; }
        found=$(MANPATH=$index whatis -L ja -l "$name" 2>&1 | sed 's/ *([0-9]*) *- / - /' || true)
        [ "$found" = "$line" ] || { printf '%s: whatis -L ja %s says\n  %s\nnot its name line\n  %s\n' "$page" "$name" "$found" "$line" >&2; exit 1; }
    done
fi
