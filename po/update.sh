#!/usr/bin/env bash
# Makes po/qjbmp.pot, the template of every translatable text, from the sources, and brings
# each po/LANG.po up to date with it (msgmerge: a changed English text becomes fuzzy, a new one
# untranslated, and tests/lint.sh fails until they are translated). Run it after changing a
# text in the sources; tests/lint.sh checks that the template is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
. po/xgettext.sh
make_template po/qjbmp.pot
shopt -s nullglob
for po in po/*.po; do
    msgmerge --quiet --update --backup=none --add-location=file "$po" po/qjbmp.pot
done
