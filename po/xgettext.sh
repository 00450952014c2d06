# shellcheck shell=bash
# Sourced by po/update.sh and tests/lint.sh: make_template FILE writes the template of the
# texts marked with _() and N_() in the sources into FILE. Only its POT-Creation-Date differs
# between two runs on the same sources.
make_template() {
    local address
    address=$(sed -n 's/^set(QJBMP_MAINTAINER "[^<]*<\([^>]*\)>".*/\1/p' packaging/package.cmake)
    # shellcheck disable=SC2046 # the file names hold no spaces
    xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ --add-comments=TRANSLATORS: \
        --add-location=file --sort-by-file --package-name=qjbmp --msgid-bugs-address="$address" \
        -o "$1" $(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
}
