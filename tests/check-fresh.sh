#!/usr/bin/env bash
# check-fresh.sh [--jobs=N,M] [--host] [--write-figures] [SUITE...]: runs the README's two
# quick-start commands, as a new user would, on fresh Debian systems that hold exactly the
# packages the README's quick start lists: a minimal system (debootstrap's minbase) of each
# SUITE (Debian 12 bookworm and Debian 13 trixie unless told), those packages installed without
# what they only recommend, and in it a clean export of the tree (git archive of HEAD, or the
# tree as it is outside a git checkout). Both commands must succeed; in such a system the test
# suite skips what needs tools it lacks, saying so on one line each. It prints what each
# command takes, in time and disk.
#
# --jobs=N,M runs them in each system once with each number of build and test jobs
# (CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL), each time in a fresh copy; without
# it, once, with the caller's. --host runs them once more, in another clean export on this
# machine itself, with whatever it has installed (the last number of jobs, or the caller's).
# --write-figures does all three (two systems, --jobs=2,4 unless told, --host) and writes the
# figures into CONTRIBUTING.md, in the words of tests/quick-start-figures.py, which prints them
# too after every run that measured them all.
#
# The systems are made once and kept in $QJBMP_CHROOT_CACHE (/var/cache/qjbmp-chroots), one
# archive per suite and list of packages, outside the tree; each run unpacks a fresh copy
# (tests/fresh-system.sh, which says what it needs: root, debootstrap, zstd and the Debian
# archive keyring). Needs python3 for the figures in CONTRIBUTING.md's words.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-fresh: $*" >&2
    exit 1
}
jobs=() host=false writeFigures=false suites=()
for argument; do
    case $argument in
    --jobs=*)
        IFS=, read -r -a jobs <<<"${argument#--jobs=}"
        for count in "${jobs[@]}"; do [[ $count =~ ^[1-9][0-9]*$ ]] || fail "--jobs takes numbers of jobs, as 2,4"; done
        ;;
    --host) host=true ;;
    --write-figures) writeFigures=true host=true ;;
    -*) fail "no option $argument (--jobs=N,M, --host, --write-figures)" ;;
    *) suites+=("$argument") ;;
    esac
done
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
if $writeFigures; then
    [ ${#jobs[@]} -gt 0 ] || jobs=(2 4)
    [ ${#suites[@]} -eq 2 ] && [ ${#jobs[@]} -eq 2 ] ||
        fail "--write-figures takes two systems and two numbers of jobs (the quick start's figures)"
    command -v python3 >/dev/null || fail "python3 is missing (apt-get install python3)"
fi
. tests/fresh-system.sh
reason=$(fresh_ready) || fail "$reason"

# The README's quick start: the packages named in its first paragraph, and the commands of
# its sh block.
quickStart=$(sed -n '/^## Quick start/,/^## /p' README.md)
# shellcheck disable=SC2016 # the backquotes of the README's Markdown
mapfile -t packages < <(printf '%s\n' "$quickStart" | sed -n '/^## Quick start/,/^```/p' | grep -o '`[^`]\+`' | tr -d '`')
# shellcheck disable=SC2016 # the backquotes of the README's Markdown
mapfile -t commands < <(printf '%s\n' "$quickStart" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
[ ${#packages[@]} -gt 0 ] && [ ${#commands[@]} -eq 2 ] ||
    fail "README.md's quick start names no packages, or has not two commands"

work=$(mktemp -d /var/tmp/qjbmp-fresh.XXXXXX)
mounted=()
cleanUp() {
    local point
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        point=${mounted[i]}
        umount -l "$point" 2>/dev/null || true
    done
    rm -rf --one-file-system "$work"
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The tree as a clean export: what a fresh clone holds.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    git archive --format=tar --prefix=qjbmp/ HEAD >"$work/tree.tar"
    echo "check-fresh: the tree of commit $(git rev-parse --short HEAD) (changes not committed are not in it)"
else
    tar --create --file="$work/tree.tar" --transform='s|^\.|qjbmp|' --exclude='./build*' --exclude=./dist .
fi

# What each run measured, a line a figure, for tests/quick-start-figures.py.
figures="$work/figures"
echo "cores $(nproc)" >"$figures"
echo "check-fresh: this machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# runCommands NAME LABEL TREE JOBS RUN...: runs the quick start's commands in TREE with JOBS
# jobs (the caller's when empty) through RUN (which runs the command that follows it, with the
# variables before that, in the system at hand), saying what each takes under LABEL; records
# the times as NAME.first and NAME.second, and the lines saying what the suite skipped as
# NAME.skipped.
runCommands() {
    local name=$1 label=$2 tree=$3 count=$4 log="$work/$1.log" command started elapsed which=first skipped=0
    shift 4
    local environment=(TERM=dumb)
    if [ -n "$count" ]; then
        environment+=(CMAKE_BUILD_PARALLEL_LEVEL="$count" CTEST_PARALLEL_LEVEL="$count")
    else
        environment+=(${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL}
            ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL})
    fi
    for command in "${commands[@]}"; do
        echo "check-fresh: $label: $command"
        started=$EPOCHREALTIME
        "$@" "${environment[@]}" bash -c "cd $(printf %q "$tree") && $command" >"$log" 2>&1 ||
            { tail -n 40 "$log"; cp "$log" "/var/tmp/qjbmp-fresh-$name.log"
                fail "$label: '$command' failed (its whole output: /var/tmp/qjbmp-fresh-$name.log)"; }
        elapsed=$(awk -v from="$started" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.0f", to - from }')
        grep '^SKIPPED' "$log" | sed "s/^/check-fresh: $label: /" || true
        skipped=$((skipped + $(grep -c '^SKIPPED' "$log" || true)))
        echo "check-fresh: $label: passed in $elapsed s"
        echo "$name.$which $elapsed" >>"$figures"
        echo "$name.$which.load $(cut -d' ' -f1 /proc/loadavg)" >>"$figures"
        which=second
    done
    echo "$name.skipped $skipped" >>"$figures"
}
# size NAME FIGURE PATH: records what PATH takes on the disk, in KiB, as NAME.FIGURE.
size() {
    echo "$1.$2 $(du -sk "$3" | cut -f1)" >>"$figures"
}
# What the commands left in TREE besides the export, and how much of the disk each takes.
made() {
    local exported
    exported=$(tar -t -f "$work/tree.tar" | cut -d/ -f2 | sort -u)
    (cd "$1" && for entry in * .[!.]*; do
        [ -e "$entry" ] && ! printf '%s\n' "$exported" | grep -qxF "$entry" && du -sh "$entry" | tr '\t' ' '
    done | paste -sd, - | sed 's/,/, /g' || true)
}

# Each system once with each number of jobs, or once with the caller's.
legs=("${jobs[@]}")
[ ${#legs[@]} -gt 0 ] || legs=("")
echo "suites ${suites[*]}" >>"$figures"
[ ${#jobs[@]} -eq 0 ] || echo "jobs ${jobs[*]}" >>"$figures"
for suite in "${suites[@]}"; do
    image=$(fresh_image "$suite" "$work" "${packages[@]}" 2> >(sed 's/^/check-fresh: /' >&2)) || fail "no fresh $suite"

    for count in "${legs[@]}"; do
        started=$SECONDS
        name=$suite${count:+.$count} label=$suite${count:+, $count jobs}
        root="$work/$name"
        fresh_unpack "$image" "$root"
        tar --extract --directory="$root/root" --file="$work/tree.tar"
        # Its name, as Debian 12: the first word of its NAME and its VERSION_ID.
        release="$root/etc/os-release"
        echo "$suite.name $(sed -n 's/^NAME="\?\([^ "]*\).*/\1/p' "$release") $(sed -n 's/^VERSION_ID="\?\([^"]*\)"\?$/\1/p' "$release")" >>"$figures"
        for point in proc sys dev dev/pts; do
            case $point in
            proc) mount -t proc proc "$root/proc" ;;
            sys) mount -t sysfs sysfs "$root/sys" ;;
            *) mount --bind "/$point" "$root/$point" ;;
            esac
            mounted+=("$root/$point")
        done
        runCommands "$name" "$label" /root/qjbmp "$count" \
            chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
        tree="$root/root/qjbmp"
        bitmaps=("$tree"/example/qjimg/*.bmp)
        [ -e "${bitmaps[0]}" ] || bitmaps=()
        echo "$name.bitmaps ${#bitmaps[@]}" >>"$figures"
        [ ! -d "$tree/build-tests" ] || size "$name" build-tests "$tree/build-tests"
        made=$(made "$tree")
        echo "check-fresh: $label: the commands made ${made:-nothing new}"
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount -l "${mounted[i]}"
        done
        mounted=()
        rm -rf --one-file-system "$root"
        echo "check-fresh: $label: both quick-start commands pass ($((SECONDS - started)) s)"
    done
done

# The same on this machine, with what it has: in CI, everything the suite can use.
if $host; then
    count=
    [ ${#jobs[@]} -eq 0 ] || count=${jobs[-1]}
    label="this machine${count:+, $count jobs}"
    mkdir "$work/host"
    tar --extract --directory="$work/host" --file="$work/tree.tar"
    tree="$work/host/qjbmp"
    exported=$(du -sk "$tree" | cut -f1)
    echo "host.jobs ${count:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" >>"$figures"
    # npm fetches into a cache of this run's own, as on a machine that has never run npm.
    runCommands host "$label" "$tree" "$count" /usr/bin/env -i PATH="$PATH" HOME="$HOME" npm_config_cache="$work/npm-cache"
    . cmake/windows-legs.sh
    for bits in $windowsLegs; do
        leg "$bits"
        prefix="$tree/build-tests/tests/wineprefix-$legPreset"
        [ ! -d "$prefix" ] || size host "wine$bits" "$prefix"
    done
    [ ! -d "$tree/tests/web/node_modules" ] || size host npm "$tree/tests/web/node_modules"
    [ ! -d "$work/npm-cache/_cacache" ] || size host npm-fetched "$work/npm-cache/_cacache"
    echo "host.made $(($(du -sk "$tree" | cut -f1) - exported))" >>"$figures"
    made=$(made "$tree")
    echo "check-fresh: $label: the commands made ${made:-nothing new}"
    rm -rf --one-file-system "$work/host"
    echo "check-fresh: $label: both quick-start commands pass"
fi

# The figures in CONTRIBUTING.md's words, when this run measured them all.
if command -v python3 >/dev/null && python3 tests/quick-start-figures.py text "$figures" >"$work/figures.md" 2>"$work/figures.err"; then
    echo "check-fresh: the quick start's figures:"
    cat "$work/figures.md"
    if $writeFigures; then
        python3 tests/quick-start-figures.py write CONTRIBUTING.md "$figures"
        echo "check-fresh: CONTRIBUTING.md has these figures now"
    fi
elif $writeFigures; then
    cat "$work/figures.err" >&2
    fail "CONTRIBUTING.md not written"
fi
