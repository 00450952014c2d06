#!/bin/sh
# check-hidden-characters.sh: src/messages/hidden-characters.h is what its generator makes of the
# Unicode data files installed (Debian's unicode-data), so that no one edits it by hand and it
# follows the data. Without python3 or unicode-data, or with data of another Unicode version than
# the table's, it is skipped, saying so (status 77); in CI (CI=true) that is a failure.
set -u
here=$(dirname "$0")
if ! command -v python3 >/dev/null; then
    echo "SKIPPED: python3 missing (apt-get install python3)"
    status=77
else
    python3 "$here/../src/messages/make-hidden-characters.py" --check
    status=$?
fi
if [ "$status" = 77 ] && [ "${CI:-}" = true ]; then
    exit 1
fi
exit "$status"
