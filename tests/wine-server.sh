#!/bin/sh
# start WINE: makes the prefix $WINEPREFIX if it is new (that takes a few seconds) and
#             keeps a wine server running, so each test's wine starts in well under a second.
# stop WINE:  ends that server.
set -eu
wine=$2
server=$(dirname "$wine")/wineserver
export WINEDEBUG=-all
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    # The server first: started after wineboot, it would find wineboot's own server still
    # there and leave at once, and that one ends when idle, under the tests' feet.
    "$server" --persistent >/dev/null 2>&1 </dev/null &
    # Output goes to files: wine's helpers keep inherited pipes open for seconds.
    "$wine" wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
    ;;
stop)
    "$server" --kill >/dev/null 2>&1 </dev/null || true
    ;;
esac
