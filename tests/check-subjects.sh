#!/bin/sh
# Every commit's subject line is at most 72 characters, as git's own history and every log
# viewer expect (the detail goes in the body). Commits up to and including LAST_LONG, the last
# one with a longer subject, are history and not read again. Run by tests/lint.sh; given a
# range (as git log takes it), checks that instead.
set -eu
cd "$(dirname "$0")/.."
LAST_LONG=d55de08
range=${1:-}
if [ -z "$range" ]; then
    if ! git rev-parse -q --verify "$LAST_LONG^{commit}" >/dev/null 2>&1; then
        echo "SKIPPED: commit subjects: $LAST_LONG is not in this clone's history (a shallow clone?)"
        exit 0
    fi
    range="$LAST_LONG..HEAD"
fi
long=$(git log --format='%h %s' "$range" | awk '{ subject = $0; sub(/^[^ ]+ /, "", subject) }
    length(subject) > 72 { print $1 ": " length(subject) " characters: " substr(subject, 1, 60) "..." }')
if [ -n "$long" ]; then
    echo "commit subjects longer than 72 characters (reword them: git rebase -i, reword):" >&2
    echo "$long" >&2
    exit 1
fi
echo "commit subjects: none longer than 72 characters"
