#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for SECONDS (default 60) from the seed
# corpus. Exits non-zero on any finding; the crashing input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
strict=()
[ "${CI:-}" = true ] && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake --preset fuzz "${strict[@]}"
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
work=build-fuzz/corpus
mkdir -p "$work"
cd build-fuzz
# The target sets -max_len itself, to the most raw bytes the loader reads.
./fuzz/qjbmp-fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=./ corpus ../fuzz/corpus
