#!/usr/bin/env bash
# Benchmark, not a test: builds the Release tool, makes a full data file of 33 records, and
# prints in one run
#   - the wall time per run of the tool, of a shell loop over `xxd -r -p`, and of a small
#     Python script doing the same job (mean over RUNS runs, default 200);
#   - the tool's system calls (strace), split into the fixed start-up cost and the cost
#     per record, next to the start-up of a C program that does nothing.
# Needs cmake, a C compiler, xxd, python3 and strace.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
for command in cc xxd python3 strace; do
    command -v "$command" >/dev/null || { echo "bench: $command is needed" >&2; exit 1; }
done

cmake --preset default >/dev/null
cmake --build --preset default --target qjbmp-unpack >/dev/null
tool=$PWD/build/qjbmp-unpack
python=$PWD/bench/unpack.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/plain" bench/plain.c

records=33
mkdir -p "$work/full/qjimg" "$work/one/qjimg" "$work/empty/qjimg"
for n in $(seq 1 "$records"); do
    printf '%s %s\n' "$n" "$(head -c 246 /dev/urandom | xxd -p -c 246)"
done >"$work/full/QJbmp.dat"
head -n 1 "$work/full/QJbmp.dat" >"$work/one/QJbmp.dat"
: >"$work/empty/QJbmp.dat"
cd "$work/full"

# Mean wall time of one run of the command, in milliseconds.
per_run() {
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f", ns / n / 1e6 }'
}
xxd_loop='while read -r n hex; do printf %s "$hex" | xxd -r -p >"qjimg/qjbmp$n.bmp"; done <QJbmp.dat'

echo "Wall time per run, $records records ($(wc -c <QJbmp.dat) bytes), mean of $runs runs:"
echo
echo "| program | ms per run |"
echo "|---|---|"
echo "| qjbmp-unpack | $(per_run "$tool") |"
echo "| shell loop over xxd -r -p | $(per_run sh -c "$xxd_loop") |"
echo "| python3 bench/unpack.py | $(per_run python3 "$python") |"
echo "| (a C program that does nothing) | $(per_run "$work/plain") |"

# System calls of one run, by name, from strace's trace.
calls() {
    (cd "$1" && strace -o "$work/trace" "${@:2}" >/dev/null)
    sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$work/trace" | sort | uniq -c | awk '{ print $2, $1 }'
}
total() { awk '{ n += $2 } END { print n + 0 }'; }
calls "$work/empty" "$work/plain" >"$work/plain.calls"
calls "$work/one" "$tool" >"$work/one.calls"
calls "$work/full" "$tool" >"$work/full.calls"
# One record and 33 load alike (open, two reads, close), so their difference is the records'.
plain=$(total <"$work/plain.calls")
one=$(total <"$work/one.calls")
full=$(total <"$work/full.calls")
per_record=$(awk -v a="$full" -v b="$one" -v n=$((records - 1)) 'BEGIN { printf "%g", (a - b) / n }')
by_name=$(join -a 1 -e 0 -o 0,1.2,2.2 "$work/full.calls" "$work/one.calls" |
    awk -v n=$((records - 1)) '$2 != $3 { printf "%s%s %g", sep, $1, ($2 - $3) / n; sep = ", " }')

echo
echo "System calls (strace):"
echo
echo "| run | calls |"
echo "|---|---|"
echo "| a C program that does nothing | $plain |"
echo "| qjbmp-unpack, 1 record | $one |"
echo "| qjbmp-unpack, $records records | $full |"
echo "| fixed cost: start-up and loading | $(awk -v a="$one" -v p="$per_record" 'BEGIN { printf "%g", a - p }') |"
echo "| per record | $per_record ($by_name) |"
echo
echo "Fixed cost beyond the C program that does nothing (one record's calls taken off):"
join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/one.calls" "$work/plain.calls" |
    awk '{ d = $2 - $3 } $1 == "openat" || $1 == "write" || $1 == "close" { d-- } d != 0 { printf "  %s %+d\n", $1, d }'
