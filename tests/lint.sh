#!/usr/bin/env bash
# Static checks: clang-format (sources must be formatted), clang-tidy (.clang-tidy) on the
# tools and the fuzz target, cppcheck, and mandoc's lint of the man pages (English and
# Japanese). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=(src/*/*.cpp src/*/*.h tests/*.cpp tests/*.h fuzz/*.cpp)

clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: clean"

# compile_commands.json for the tool's sources and, with clang, the fuzz target's.
cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DQJBMP_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DBUILD_TESTING=OFF >/dev/null
clang-tidy --quiet -p build-lint src/*/*.cpp fuzz/*.cpp 2>build-lint/clang-tidy.log || { cat build-lint/clang-tidy.log >&2; exit 1; }
echo "clang-tidy: clean"

cppcheck --std=c++17 --enable=warning,style,performance,portability --inline-suppr \
    --error-exitcode=1 --quiet -I src/common -I src/unpack -I src/pack -I src/picture -I src/sheet -I src/tool src fuzz
echo "cppcheck: clean"

sh tests/check-man.sh man
sh tests/check-man.sh man/ja
echo "mandoc: clean (English and Japanese)"
