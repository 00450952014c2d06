#!/usr/bin/env bash
# Static checks: clang-format (sources must be formatted), clang-tidy (.clang-tidy) on the
# tools, the fuzz target and the web page's module, cppcheck, and mandoc's lint of the man
# pages (English and Japanese). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=(src/*/*.cpp src/*/*.h tests/*.cpp tests/*.h fuzz/*.cpp)

clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: clean"

# compile_commands.json for the tool's sources and, with clang, the fuzz target's.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DQJBMP_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DBUILD_TESTING=OFF >/dev/null
hostSources=()
for source in src/*/*.cpp; do
    [[ $source == src/web/* ]] || hostSources+=("$source")
done
clang-tidy --quiet -p build-lint "${hostSources[@]}" fuzz/*.cpp 2>build-lint/clang-tidy.log || { cat build-lint/clang-tidy.log >&2; exit 1; }
# The web page's module, as the preset web compiles it for WebAssembly. For that target
# clang-tidy takes the declaration of windowsColours in picture.h for a definition with a
# dynamic initialiser; the host's run above checks that header.
cmake --preset web -B build-lint-web -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
clang-tidy --quiet -p build-lint-web --checks=-bugprone-dynamic-static-initializers src/web/*.cpp 2>build-lint/clang-tidy-web.log || { cat build-lint/clang-tidy-web.log >&2; exit 1; }
echo "clang-tidy: clean"

cppcheck --std=c++17 --enable=warning,style,performance,portability --inline-suppr \
    --error-exitcode=1 --quiet -I src/common -I src/unpack -I src/pack -I src/picture -I src/sheet -I src/tool -I src/web src fuzz
echo "cppcheck: clean"

sh tests/check-man.sh man
sh tests/check-man.sh man/ja
echo "mandoc: clean (English and Japanese)"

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
echo "catalogues: clean"
