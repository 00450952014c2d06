#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60) from its seed
# corpus and its past findings: qjbmp-fuzz (data files; fuzz/corpus/, fuzz/findings/) and
# qjbmp-fuzz-picture (picture files; fuzz/corpus-picture/, fuzz/findings-picture/). Exits
# non-zero on any finding; the crashing input is left in build-fuzz/ (crash-*, leak-*,
# timeout-*, oom-*). Once the fault is fixed, commit that input to the target's findings
# folder under a name that says what it showed: ctest replays every file there (fuzz.replay,
# fuzz.replay-picture), so the fault stays fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz
cd build-fuzz
# target, seed corpus, findings folder, then its own options. The data file target sets
# -max_len itself, to the most raw bytes the loader reads; pictures go a little past a 64x64
# 24-bit BMP.
fuzz() {
    local target=$1 seeds=$2 findings=$3
    shift 3
    mkdir -p "corpus-$target"
    echo "=== $target, $seconds s"
    if ! "./fuzz/$target" -max_total_time="$seconds" "$@" -print_final_stats=1 \
        -artifact_prefix=./ "corpus-$target" "../fuzz/$seeds" "../fuzz/$findings"; then
        echo "=== $target found a fault: its input is in build-fuzz/; once the fault is fixed," \
            "commit the input to fuzz/$findings/, named for what it showed" >&2
        return 1
    fi
}
fuzz qjbmp-fuzz corpus findings
fuzz qjbmp-fuzz-picture corpus-picture findings-picture -max_len=16384
