#!/usr/bin/env bash
# Benchmark, not a test: builds the Release programs, makes a full data file of 33 records,
# and prints in one run
#   - the wall time per run of qjbmp-unpack, of a shell loop over `xxd -r -p`, and of a
#     small Python script doing the same job; then the same for qjbmp-pack against a shell
#     loop over `xxd -p` and Python (mean over RUNS runs, default 200);
#   - both programs' system calls (strace), split into the fixed start-up cost and the
#     cost per record or bitmap, next to the start-up of a C program that does nothing;
#   - bench/atomic.c, the floor: the unpacker's writes (a look at the old file and its
#     attributes, a temporary file, rename) in plain C, and how many times the floor the
#     unpacker takes (it should stay within 1.15x, at 5 system calls per record into an empty
#     qjimg and 6 replacing a bitmap);
#   - the wall time of qjbmp-pack packing 33 PNG pictures (64x64, 4x enlargements) against a
#     Python script with Pillow doing the same job (bench/pack_pictures.py);
#   - qjbmp-sheet drawing 33 pictures (bench/sheet-data.py; in standard colours, and in
#     colours of their own) at scales 1, 4 and 16, its time and its PNG's size against
#     bench/sheet.py, Pillow drawing the same pixels and saving them with optimize=True, and
#     its PNG's size against what optipng -o7 makes of it;
#   - the web page's size, and in each browser engine installed (chromium, firefox-esr,
#     WebKitGTK) the time from a 33-record data file chosen to every picture drawn, from a
#     128x128 PNG chosen to its record added, and from a paint, a fill and a flip to the
#     canvas drawn again (bench/web.mjs).
# Needs cmake, a C compiler, xxd, python3, Pillow (python3-pil) and strace, and for its
# column optipng; for the page,
# a browser engine (tests/web/engines.sh), npm and the WebAssembly toolchain (see docs/packaging.md).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
for command in cc xxd python3 strace; do
    command -v "$command" >/dev/null || { echo "bench: $command is needed" >&2; exit 1; }
done

cmake --preset default >/dev/null
cmake --build --preset default --target qjbmp-unpack qjbmp-pack qjbmp-sheet >/dev/null
tool=$PWD/build/qjbmp-unpack
packer=$PWD/build/qjbmp-pack
sheet=$PWD/build/qjbmp-sheet
bench=$PWD/bench
# A Python with Pillow: the one on the PATH, or the system's.
pil=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' 2>/dev/null; then pil=$candidate; break; fi
done
[ -n "$pil" ] || { echo "bench: Pillow is needed (apt-get install python3-pil)" >&2; exit 1; }
python=$PWD/bench/unpack.py
python_pack=$PWD/bench/pack.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/plain" bench/plain.c
cc -O2 -o "$work/atomic" bench/atomic.c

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
# shellcheck disable=SC2016 # a command for the timed shell to expand
xxd_loop='while read -r n hex; do printf %s "$hex" | xxd -r -p >"qjimg/qjbmp$n.bmp"; done <QJbmp.dat'

echo "Wall time per run, $records records ($(wc -c <QJbmp.dat) bytes), mean of $runs runs:"
echo
echo "| program | ms per run |"
echo "|---|---|"
unpack_ms=$(per_run "$tool")
atomic_ms=$(per_run "$work/atomic")
echo "| qjbmp-unpack | $unpack_ms |"
echo "| shell loop over xxd -r -p | $(per_run sh -c "$xxd_loop") |"
echo "| python3 bench/unpack.py | $(per_run python3 "$python") |"
echo "| bench/atomic.c: the same writes, done safely in C with the fewest calls | $atomic_ms |"
echo "| (a C program that does nothing) | $(per_run "$work/plain") |"
unpack_ratio=$(awk -v a="$unpack_ms" -v b="$atomic_ms" 'BEGIN { printf "%.3f", a / b }')
echo
echo "qjbmp-unpack takes ${unpack_ratio}x the time of bench/atomic.c."
awk -v r="$unpack_ratio" 'BEGIN { exit !(r > 1.15) }' &&
    echo "bench: qjbmp-unpack takes ${unpack_ratio}x of bench/atomic.c, more than 1.15x" >&2

"$tool"
# shellcheck disable=SC2016 # a command for the timed shell to expand
xxd_pack_loop='for f in qjimg/qjbmp*.bmp; do n=${f#qjimg/qjbmp}; printf "%s %s\n" "${n%.bmp}" "$(xxd -p -c 246 "$f")"; done >QJbmp.dat'
mkdir -p "$work/pack"
cp -r qjimg "$work/pack/"
cd "$work/pack"
echo
echo "Packing the $records bitmaps again, mean of $runs runs:"
echo
echo "| program | ms per run |"
echo "|---|---|"
echo "| qjbmp-pack -f | $(per_run "$packer" -f) |"
echo "| shell loop over xxd -p | $(per_run sh -c "$xxd_pack_loop") |"
echo "| python3 bench/pack.py | $(per_run python3 "$python_pack") |"
cmp -s QJbmp.dat "$work/full/QJbmp.dat" || { echo "bench: bench/pack.py did not give the data file back" >&2; exit 1; }
"$packer" -f
cmp -s QJbmp.dat "$work/full/QJbmp.dat" || { echo "bench: qjbmp-pack did not give the data file back" >&2; exit 1; }

# System calls of one run, by name, from strace's trace.
calls() {
    (cd "$1" && strace -o "$work/trace" "${@:2}" >/dev/null)
    sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$work/trace" | sort | uniq -c | awk '{ print $2, $1 }'
}
total() { awk '{ n += $2 } END { print n + 0 }'; }
# The calls per item between a run of one item (file $2) and of $records items (file $1):
# the mean, and the same by name.
per_item() {
    awk -v a="$(total <"$1")" -v b="$(total <"$2")" -v n=$((records - 1)) 'BEGIN { printf "%g", (a - b) / n }'
    printf ' (%s)' "$(join -a 1 -e 0 -o 0,1.2,2.2 "$1" "$2" |
        awk -v n=$((records - 1)) '$2 != $3 { printf "%s%s %g", sep, $1, ($2 - $3) / n; sep = ", " }')"
}
calls "$work/empty" "$work/plain" >"$work/plain.calls"
# As in the full folder, which the timed runs filled, the one record's bitmap is replaced.
(cd "$work/one" && "$tool")
calls "$work/one" "$tool" >"$work/one.calls"
calls "$work/full" "$tool" >"$work/full.calls"
# One record and 33 load alike (open, two reads, close), so their difference is the records'.
plain=$(total <"$work/plain.calls")
one=$(total <"$work/one.calls")
full=$(total <"$work/full.calls")
per_record=$(per_item "$work/full.calls" "$work/one.calls")
# The same into an empty qjimg: every bitmap new, no old file to look into.
mkdir -p "$work/one-new/qjimg" "$work/full-new/qjimg"
cp "$work/one/QJbmp.dat" "$work/one-new/"
cp "$work/full/QJbmp.dat" "$work/full-new/"
calls "$work/one-new" "$tool" >"$work/one-new.calls"
calls "$work/full-new" "$tool" >"$work/full-new.calls"
per_new=$(per_item "$work/full-new.calls" "$work/one-new.calls")

echo
echo "System calls (strace):"
echo
echo "| run | calls |"
echo "|---|---|"
echo "| a C program that does nothing | $plain |"
echo "| qjbmp-unpack, 1 record | $one |"
echo "| qjbmp-unpack, $records records | $full |"
echo "| fixed cost: start-up and loading | $(awk -v a="$one" -v p="${per_record%% *}" 'BEGIN { printf "%g", a - p }') |"
echo "| per record, replacing its bitmap | $per_record |"
echo "| per record, into an empty qjimg | $per_new |"
[ "${per_new%% *}" = 5 ] ||
    echo "bench: qjbmp-unpack makes ${per_new%% *} system calls per record into an empty qjimg, not 5" >&2
[ "${per_record%% *}" = 6 ] ||
    echo "bench: qjbmp-unpack makes ${per_record%% *} system calls per record replacing a bitmap, not 6" >&2
echo
echo "Fixed cost beyond the C program that does nothing (one record's calls taken off):"
join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/one.calls" "$work/plain.calls" |
    awk '{ d = $2 - $3 } $1 == "openat" || $1 == "write" || $1 == "close" || $1 == "renameat" || $1 == "llistxattr" { d-- } d != 0 { printf "  %s %+d\n", $1, d }'

# The packer: a folder of one bitmap against the folder of 33; -f, as the data file exists.
mkdir -p "$work/pack-one/qjimg"
cp "$work/one/qjimg/qjbmp1.bmp" "$work/pack-one/qjimg/"
: >"$work/pack-one/QJbmp.dat"
calls "$work/pack-one" "$packer" -f >"$work/pack-one.calls"
calls "$work/pack" "$packer" -f >"$work/pack-full.calls"
pack_one=$(total <"$work/pack-one.calls")
pack_full=$(total <"$work/pack-full.calls")
pack_per=$(per_item "$work/pack-full.calls" "$work/pack-one.calls")
echo
echo "| qjbmp-pack run | calls |"
echo "|---|---|"
echo "| 1 bitmap | $pack_one |"
echo "| $records bitmaps | $pack_full |"
echo "| fixed cost: start-up, listing, writing the data file | $(awk -v a="$pack_one" -v p="${pack_per%% *}" 'BEGIN { printf "%g", a - p }') |"
echo "| per bitmap | $pack_per |"
echo
echo "The packer's flushes (the data file before its rename, the folder after), in one run:"
grep -E '^(fsync|fdatasync)\(' "$work/trace" | sed 's/^/  /' || echo "  none"

per_bitmap=${pack_per%% *}
awk -v n="$per_bitmap" 'BEGIN { exit !(n > 5) }' &&
    echo "bench: qjbmp-pack makes $per_bitmap system calls per 246-byte bitmap, more than 5" >&2

# Pictures: 33 PNGs of 64x64 (each a 4x enlargement of a 16x16 picture of at most 16
# colours, some standard, some not), under the names the default run packs.
mkdir -p "$work/pictures/qjimg"
"$pil" - "$work/pictures/qjimg" "$records" <<'PYTHON'
import random
import sys

from PIL import Image

folder, count = sys.argv[1], int(sys.argv[2])
generator = random.Random(15)
standard = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (255, 255, 0), (0, 0, 255), (255, 255, 255)]
for n in range(1, count + 1):
    colours = standard if n % 2 else [tuple(generator.randrange(256) for _ in range(3)) for _ in range(16)]
    image = Image.new("RGB", (16, 16))
    image.putdata([generator.choice(colours) for _ in range(256)])
    image.resize((64, 64), Image.NEAREST).save(f"{folder}/qjbmp{n}.bmp", "PNG")
PYTHON
cd "$work/pictures"
echo
echo "Pictures: packing $records PNGs (64x64); mean of $runs runs:"
echo
echo "| program | ms per run |"
echo "|---|---|"
pack_ms=$(per_run "$packer" -f)
pack_py_ms=$(per_run "$pil" "$bench/pack_pictures.py")
cp QJbmp.dat python.dat
"$packer" -f
cmp -s QJbmp.dat python.dat || { echo "bench: bench/pack_pictures.py and qjbmp-pack disagree" >&2; exit 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "| qjbmp-pack -f ($records PNGs) | $pack_ms |"
echo "| python3 bench/pack_pictures.py (Pillow) | $pack_py_ms ($(ratio "$pack_ms" "$pack_py_ms")x of it: qjbmp-pack) |"

# The sheet: 33 records of pictures as an icon editor's user draws them (bench/sheet-data.py),
# in the standard colours (a palette) and in 16 colours of each picture's own (true colour),
# drawn at scales 1, 4 and 16 by qjbmp-sheet and by bench/sheet.py, Pillow drawing the same
# pixels and saving them with optimize=True, and qjbmp-sheet's PNG made smaller by optipng -o7
# where it is installed. The bars: qjbmp-sheet's PNG at most 1.10x optipng's, in at most a
# quarter of Pillow's time.
command -v optipng >/dev/null || echo "bench: optipng is not installed (apt-get install optipng): its column is empty" >&2
for colours in palette own; do
    mkdir -p "$work/sheet-$colours"
    cd "$work/sheet-$colours"
    if [ "$colours" = own ]; then
        "$pil" "$bench/sheet-data.py" --own-colours QJbmp.dat
        title="pictures of 16 colours of their own each (sheet-data.py --own-colours), in true colour"
    else
        "$pil" "$bench/sheet-data.py" QJbmp.dat
        title="pictures (bench/sheet-data.py), with a palette"
    fi
    echo
    echo "The sheet of $records $title, mean of $runs runs:"
    echo
    echo "| scale | qjbmp-sheet ms | Pillow ms | time ratio | qjbmp-sheet bytes | Pillow optimize=True bytes | optipng -o7 bytes | size ratio |"
    echo "|---|---|---|---|---|---|---|---|"
    for scale in 1 4 16; do
        sheet_ms=$(per_run "$sheet" -f --scale=$scale)
        sheet_py_ms=$(per_run "$pil" "$bench/sheet.py" --scale=$scale)
        "$sheet" -f --scale=$scale -o ours.png
        "$pil" "$bench/sheet.py" --scale=$scale
        "$pil" -c 'import sys; from PIL import Image
a, b = (Image.open(name).convert("RGB") for name in sys.argv[1:])
sys.exit(a.size != b.size or a.tobytes() != b.tobytes())' ours.png QJbmp.png ||
            { echo "bench: bench/sheet.py and qjbmp-sheet draw different sheets at scale $scale" >&2; exit 1; }
        ours=$(wc -c <ours.png)
        theirs=$(wc -c <QJbmp.png)
        optimised='' size_ratio=''
        if command -v optipng >/dev/null; then
            optipng -quiet -clobber -o7 -out optimised.png ours.png
            optimised=$(wc -c <optimised.png)
            size_ratio=$(ratio "$ours" "$optimised")
            awk -v r="$size_ratio" 'BEGIN { exit !(r > 1.10) }' &&
                echo "bench: at scale $scale qjbmp-sheet's PNG is ${size_ratio}x optipng's, more than 1.10x" >&2
        fi
        time_ratio=$(ratio "$sheet_ms" "$sheet_py_ms")
        echo "| $scale | $sheet_ms | $sheet_py_ms | $time_ratio | $ours | $theirs | $optimised | $size_ratio |"
        awk -v r="$time_ratio" 'BEGIN { exit !(r > 0.25) }' &&
            echo "bench: at scale $scale qjbmp-sheet takes ${time_ratio}x of Pillow's time, more than a quarter" >&2
    done
done

# The web page: its size, and its timings in each browser engine installed (bench/web.mjs).
echo
echo "The web page (bench/web.mjs; median of $runs runs):"
cd "$bench/.."
. tests/web/engines.sh
for missing in "${webMissing[@]}"; do
    echo "skipped: ${missing%%:*} (apt-get install ${missing#*: } nodejs npm)"
done
if [ ${#webEngines[@]} -gt 0 ]; then
    cmake --preset web >/dev/null
    cmake --build --preset web >/dev/null
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    for engine in "${webEngines[@]}"; do
        echo
        QJBMP_ENGINE=$engine node bench/web.mjs build-web/qjbmp.html "$runs"
    done
fi
