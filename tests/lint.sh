#!/usr/bin/env bash
# Static checks: clang-format (sources must be formatted), shellcheck (every shell script;
# .shellcheckrc), clang-tidy (.clang-tidy, and tests/.clang-tidy for the tests) on the tools, the
# tests, the fuzz target and the web page's module, cppcheck on the same, ESLint on every
# JavaScript file (tests/web/eslint.config.mjs), mandoc's lint of the man pages (English and
# Japanese), the sources' layers (tests/check-layers.sh), the Japanese texts' terms
# (po/GLOSSARY-ja), the catalogues, the quick start's figures in CONTRIBUTING.md as
# tests/check-fresh.sh --write-figures writes them, the README's lines' width and the commits'
# subject lines (tests/check-subjects.sh). Exits non-zero on any
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=(src/*/*.cpp src/*/*.h tests/*.cpp tests/*.h fuzz/*.cpp)
# Every folder of src, as the build gives each file the folders of what it includes.
sourceIncludes=()
for folder in src/*/; do sourceIncludes+=(-I "${folder%/}"); done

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

sh tests/check-subjects.sh

# compile_commands.json for the tool's sources, the tests' (with GoogleTest) and, with clang, the
# fuzz target's.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DQJBMP_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DBUILD_TESTING=ON >/dev/null
# A system's own half of a module (src/*/*-windows.cpp, src/*/*-wasi.cpp) is not in this build:
# Windows' is checked with the 64-bit MinGW-w64 compiler's headers, where that is installed,
# less GCC's own (its intrinsics), which clang has; the web page's module (src/web) and the
# WebAssembly halves as the preset web compiles them. The tests take tests/.clang-tidy, which
# says what it leaves off and why.
tidySources=(fuzz/*.cpp)
for source in src/*/*.cpp; do
    [[ $source == src/web/* || $source == *-windows.cpp || $source == *-wasi.cpp ]] || tidySources+=("$source")
done
testsTidied=
if grep -q '"file": "[^"]*/tests/[^"/]*\.cpp"' build-lint/compile_commands.json; then
    tidySources+=(tests/*.cpp)
    testsTidied=", the tests"
elif [ "${CI:-}" = true ]; then
    echo "error: clang-tidy cannot check the tests: GoogleTest (libgtest-dev) missing" >&2
    exit 1
else
    echo "SKIPPED: clang-tidy on the tests: GoogleTest missing (apt-get install libgtest-dev to check them)"
fi
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
printf '%s\0' "${tidySources[@]}" | xargs -0 -P "$jobs" -n 4 clang-tidy --quiet -p build-lint \
    >build-lint/clang-tidy.log 2>&1 || { cat build-lint/clang-tidy.log >&2; exit 1; }
# For WebAssembly clang-tidy takes the declaration of windowsColours in picture.h for a
# definition with a dynamic initialiser; the host's run above checks that header.
cmake --preset web -B build-lint-web -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
clang-tidy --quiet -p build-lint-web --checks=-bugprone-dynamic-static-initializers src/web/*.cpp src/*/*-wasi.cpp 2>build-lint/clang-tidy-web.log ||
    { cat build-lint/clang-tidy-web.log >&2; exit 1; }
. cmake/windows-legs.sh
leg 64
if command -v "$legTriplet-g++" >/dev/null; then
    headers=$(echo | "$legTriplet-g++" -x c++ -E -v - 2>&1 |
        sed -n '/^#include <...> search starts here:/,/^End of search list\./p' | grep -v '/lib/gcc/[^ ]*/include\(-fixed\)\?$' |
        sed -n 's/^ \(\/.*\)/-isystem\1/p')
    # shellcheck disable=SC2086 # one -isystem a folder
    clang-tidy --quiet src/*/*-windows.cpp -- --target="$legTriplet" -std=c++17 "${sourceIncludes[@]}" $headers \
        2>build-lint/clang-tidy-windows.log || { cat build-lint/clang-tidy-windows.log >&2; exit 1; }
    echo "clang-tidy: clean (the tools$testsTidied, the Windows halves, the web page's module)"
else
    echo "clang-tidy: clean (the tools$testsTidied, the web page's module; the Windows halves skipped: $legPackages missing)"
fi

cppcheck --std=c++17 --enable=warning,style,performance,portability --inline-suppr \
    --error-exitcode=1 --quiet "${sourceIncludes[@]}" src fuzz
# The tests, with GoogleTest's macros known. Left off there: useStlAlgorithm (a test's plain
# loop reads as well as an algorithm), and knownConditionTrueFalse, which takes two calls of a
# Folder's contents() around a run of a program for the same value (a const member of Folder
# runs the program that changes the files it returns).
cppcheck --std=c++17 --library=googletest --enable=warning,style,performance,portability --inline-suppr \
    --suppress='useStlAlgorithm:tests/*' --suppress='knownConditionTrueFalse:tests/*' \
    --error-exitcode=1 --quiet "${sourceIncludes[@]}" -I tests tests/*.cpp
echo "cppcheck: clean (the tools, the fuzz target, the tests)"

# The JavaScript (the page's script, its tests and its benchmark) by ESLint's recommended rules,
# as tests/web/eslint.config.mjs sets them; ESLint comes from tests/web/package-lock.json. The
# page's script is linted as the page holds it, its files put together by page.cmake (each
# uses what the others declare); a finding's line is the joined script's.
jsTools=()
for tool in node npm; do command -v "$tool" >/dev/null || jsTools+=("$tool"); done
if [ ${#jsTools[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ]; then
        echo "error: ESLint cannot run: ${jsTools[*]} missing" >&2
        exit 1
    fi
    echo "SKIPPED: ESLint: ${jsTools[*]} missing (apt-get install nodejs npm to run it)"
else
    [ -x tests/web/node_modules/.bin/eslint ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    mapfile -t jsFiles < <(git ls-files 'tests/web/*.mjs' 'bench/*.mjs')
    tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs --max-warnings 0 "${jsFiles[@]}"
    pageScript=$(mktemp)
    cmake -DSOURCE=src/web -DOUTPUT="$pageScript" -DSCRIPT_ONLY=ON -P src/web/page.cmake
    tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs --max-warnings 0 \
        --stdin --stdin-filename src/web/page.js <"$pageScript" || { rm -f "$pageScript"; exit 1; }
    rm -f "$pageScript"
    echo "ESLint: clean (${#jsFiles[@]} files and the page's script)"
fi

sh tests/check-man.sh man
sh tests/check-man.sh man/ja
echo "mandoc: clean (English and Japanese)"

sh tests/check-layers.sh
echo "layers: every include points down"

sh tests/check-glossary.sh po/GLOSSARY-ja
echo "glossary: every Japanese text uses its terms"

python3 tests/quick-start-figures.py check CONTRIBUTING.md
echo "CONTRIBUTING: the quick start's figures as tests/check-fresh.sh --write-figures writes them"
# README.md read in a terminal or an editor: no line wider than 100 columns but a table's row,
# which Markdown cannot break.
python3 -c '
import sys
wide = [(n, len(line)) for n, line in enumerate(open("README.md", encoding="utf-8").read().splitlines(), 1)
        if len(line) > 100 and not line.startswith("|")]
for n, width in wide:
    print("README.md:%d: %d columns, more than 100" % (n, width), file=sys.stderr)
sys.exit(1 if wide else 0)'
echo "README: no line wider than 100 columns outside its tables"

# The catalogues: the template holds exactly the texts the sources mark (po/update.sh remakes
# it), and every catalogue is as msgfmt --check accepts it.
. po/xgettext.sh
make_template build-lint/qjbmp.pot
diff <(grep -v '^"POT-Creation-Date:' po/qjbmp.pot) <(grep -v '^"POT-Creation-Date:' build-lint/qjbmp.pot) >&2 ||
    { echo "po/qjbmp.pot is not the sources' texts: run bash po/update.sh" >&2; exit 1; }
for po in po/*.po; do
    msgfmt --check -o /dev/null "$po"
done
# And what msgfmt cannot see: a text of the template missing, untranslated or fuzzy, two
# English texts translated alike, an option, a number or a name of the English missing from
# its translation.
python3 tests/check-catalogue.py --template po/qjbmp.pot po/*.po
echo "catalogues: clean"
