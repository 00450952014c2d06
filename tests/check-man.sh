#!/bin/sh
# check-man.sh FOLDER: fails unless mandoc finds nothing to say about the man pages
# (*.1) in FOLDER, read together from that folder so that each one's reference to another
# is found. The pages name their package and version in .Os (the footer, and "qjbmp" in
# place of "BSD" in the header), which mandoc's style check, meant for BSD's own pages,
# reports; that one report is expected.
set -eu
cd "$1"
findings=$(mandoc -T lint ./*.1 2>&1 | grep -v ': STYLE: operating system explicitly specified: Os qjbmp' || true)
[ -z "$findings" ] || { echo "$findings" >&2; exit 1; }
