#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60) from its seed
# corpus: qjbmp-fuzz (data files) and qjbmp-fuzz-picture (picture files). Exits non-zero on
# any finding; the crashing input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz
cd build-fuzz
# target, seed corpus, then its own options. The data file target sets -max_len itself, to the
# most raw bytes the loader reads; pictures go a little past a 64x64 24-bit BMP.
fuzz() {
    local target=$1 seeds=$2
    shift 2
    mkdir -p "corpus-$target"
    echo "=== $target, $seconds s"
    "./fuzz/$target" -max_total_time="$seconds" "$@" -print_final_stats=1 \
        -artifact_prefix=./ "corpus-$target" "../fuzz/$seeds"
}
fuzz qjbmp-fuzz corpus
fuzz qjbmp-fuzz-picture corpus-picture -max_len=16384
