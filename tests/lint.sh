#!/usr/bin/env bash
# Static checks: clang-format (sources must be formatted), shellcheck (every shell script;
# .shellcheckrc), clang-tidy (.clang-tidy) on the tools, the fuzz target and the web page's
# module, cppcheck, and mandoc's lint of the man pages (English and Japanese), the Japanese
# texts' terms (po/GLOSSARY-ja), and the catalogues. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=(src/*/*.cpp src/*/*.h tests/*.cpp tests/*.h fuzz/*.cpp)

clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: clean"

# Every shell script: the *.sh files (some only sourced, each saying its shell) and whatever
# else starts with a sh or bash #! line, such as .ci/run. .shellcheckrc holds what is left off.
scripts=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] || continue
    if [[ $file == *.sh ]] || head -n1 "$file" | grep -q -E '^#! */(usr/)?bin/(env +)?(ba)?sh( |$)'; then
        scripts+=("$file")
    fi
done < <(git ls-files -z)
shellcheck --external-sources "${scripts[@]}"
echo "shellcheck: clean (${#scripts[@]} scripts)"

# compile_commands.json for the tool's sources and, with clang, the fuzz target's.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DQJBMP_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DBUILD_TESTING=OFF >/dev/null
# A system's own half of a module (src/*/*-windows.cpp) is not in this build: it is checked with
# the 64-bit MinGW-w64 compiler's headers, where that is installed, less GCC's own (its
# intrinsics), which clang has. The web page's module (src/web) is checked as the preset web
# compiles it.
hostSources=()
for source in src/*/*.cpp; do
    [[ $source == src/web/* || $source == *-windows.cpp ]] || hostSources+=("$source")
done
clang-tidy --quiet -p build-lint "${hostSources[@]}" fuzz/*.cpp 2>build-lint/clang-tidy.log ||
    { cat build-lint/clang-tidy.log >&2; exit 1; }
# For WebAssembly clang-tidy takes the declaration of windowsColours in picture.h for a
# definition with a dynamic initialiser; the host's run above checks that header.
cmake --preset web -B build-lint-web -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
clang-tidy --quiet -p build-lint-web --checks=-bugprone-dynamic-static-initializers src/web/*.cpp 2>build-lint/clang-tidy-web.log ||
    { cat build-lint/clang-tidy-web.log >&2; exit 1; }
. cmake/windows-legs.sh
leg 64
if command -v "$legTriplet-g++" >/dev/null; then
    headers=$(echo | "$legTriplet-g++" -x c++ -E -v - 2>&1 |
        sed -n '/^#include <...> search starts here:/,/^End of search list\./p' | grep -v '/lib/gcc/[^ ]*/include\(-fixed\)\?$' |
        sed -n 's/^ \(\/.*\)/-isystem\1/p')
    # shellcheck disable=SC2086 # one -isystem a folder
    clang-tidy --quiet src/*/*-windows.cpp -- --target="$legTriplet" -std=c++17 -Isrc/common $headers \
        2>build-lint/clang-tidy-windows.log || { cat build-lint/clang-tidy-windows.log >&2; exit 1; }
    echo "clang-tidy: clean (and the Windows halves, and the web page's module)"
else
    echo "clang-tidy: clean (and the web page's module; the Windows halves skipped: $legPackages missing)"
fi

cppcheck --std=c++17 --enable=warning,style,performance,portability --inline-suppr \
    --error-exitcode=1 --quiet -I src/common -I src/unpack -I src/pack -I src/picture -I src/sheet -I src/tool -I src/web src fuzz
echo "cppcheck: clean"

sh tests/check-man.sh man
sh tests/check-man.sh man/ja
echo "mandoc: clean (English and Japanese)"

sh tests/check-glossary.sh po/GLOSSARY-ja
echo "glossary: every Japanese text uses its terms"

# The catalogues: the template holds exactly the texts the sources mark (po/update.sh remakes
# it), and every catalogue translates each of them, none fuzzy, as msgfmt --check accepts.
. po/xgettext.sh
make_template build-lint/qjbmp.pot
diff <(grep -v '^"POT-Creation-Date:' po/qjbmp.pot) <(grep -v '^"POT-Creation-Date:' build-lint/qjbmp.pot) >&2 ||
    { echo "po/qjbmp.pot is not the sources' texts: run bash po/update.sh" >&2; exit 1; }
for po in po/*.po; do
    msgfmt --check -o /dev/null "$po"
    msgmerge --quiet -o build-lint/merged.po "$po" po/qjbmp.pot
    left=$(msgattrib --untranslated build-lint/merged.po; msgattrib --only-fuzzy build-lint/merged.po)
    [ -z "$left" ] || { echo "$po: untranslated or fuzzy texts:" >&2; echo "$left" >&2; exit 1; }
done
# And what msgfmt cannot see: two English texts translated alike, an option, a number or a
# name of the English missing from its translation.
python3 tests/check-catalogue.py po/*.po
echo "catalogues: clean"
