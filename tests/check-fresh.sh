#!/usr/bin/env bash
# check-fresh.sh [SUITE...]: runs the README's two quick-start commands, as a new user would,
# on fresh Debian systems that hold exactly the packages the README's quick start lists:
# a minimal system (debootstrap's minbase) of each SUITE (Debian 12 bookworm and Debian 13
# trixie unless told), those packages installed without what they only recommend, and in it a
# clean export of the tree (git archive of HEAD, or the tree as it is outside a git checkout).
# Both commands must succeed; in such a system the test suite skips what needs tools it lacks,
# saying so on one line each.
#
# The systems are made once and kept in $QJBMP_CHROOT_CACHE (/var/cache/qjbmp-chroots), one
# archive per suite and list of packages, outside the tree; each run unpacks a fresh copy.
# The packages come from the mirror the host's own apt sources name. Needs root, debootstrap,
# zstd and the Debian archive keyring (debian-archive-keyring, whose Debian 12 version holds
# Debian 13's keys too).
set -euo pipefail
cd "$(dirname "$0")/.."

suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
cache=${QJBMP_CHROOT_CACHE:-/var/cache/qjbmp-chroots}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

fail() {
    echo "check-fresh: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"
for tool in debootstrap zstd chroot; do
    command -v "$tool" >/dev/null || fail "$tool is missing (apt-get install debootstrap zstd)"
done
[ -f "$keyring" ] || fail "$keyring is missing (apt-get install debian-archive-keyring)"

# The README's quick start: the packages named in its first paragraph, and the commands of
# its sh block.
quickStart=$(sed -n '/^## Quick start/,/^## /p' README.md)
# shellcheck disable=SC2016 # the backquotes of the README's Markdown
mapfile -t packages < <(printf '%s\n' "$quickStart" | sed -n '/^## Quick start/,/^```/p' | grep -o '`[^`]\+`' | tr -d '`')
# shellcheck disable=SC2016 # the backquotes of the README's Markdown
mapfile -t commands < <(printf '%s\n' "$quickStart" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
[ ${#packages[@]} -gt 0 ] && [ ${#commands[@]} -eq 2 ] ||
    fail "README.md's quick start names no packages, or has not two commands"

# The host's Debian mirror: the first URI of its apt sources, in either format, that is not
# the security archive's.
mirror() {
    local deb822=() oneLine=()
    for file in /etc/apt/sources.list.d/*.sources; do [ ! -f "$file" ] || deb822+=("$file"); done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ ! -f "$file" ] || oneLine+=("$file"); done
    [ ${#deb822[@]} -eq 0 ] || awk '
        /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
        /^$/ { if (uri != "" && suites !~ /-security/) print uri; uri = ""; suites = "" }
        END { if (uri != "" && suites !~ /-security/) print uri }' "${deb822[@]}"
    [ ${#oneLine[@]} -eq 0 ] || awk '$1 == "deb" && $0 !~ /-security/ {
        for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' "${oneLine[@]}"
}
url=$(mirror | sed -n 1p)
[ -n "$url" ] || fail "no Debian mirror in the host's apt sources"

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

mkdir -p "$cache"
key=$(printf '%s\n' "${packages[@]}" | LC_ALL=C sort | sha256sum | cut -c1-12)
for suite in "${suites[@]}"; do
    image="$cache/$suite-minbase-$key.tar.zst"
    if [ ! -f "$image" ]; then
        echo "check-fresh: making a fresh $suite with ${packages[*]} (cached in $image)"
        started=$SECONDS
        made="$work/make-$suite"
        debootstrap --variant=minbase --keyring="$keyring" "$suite" "$made" "$url" >"$work/debootstrap-$suite.log" 2>&1 ||
            { tail -n 20 "$work/debootstrap-$suite.log"; fail "debootstrap of $suite failed"; }
        chroot "$made" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
            sh -c "apt-get update -q && apt-get install -y -q --no-install-recommends $(printf '%q ' "${packages[@]}") && apt-get clean" \
            >"$work/apt-$suite.log" 2>&1 || { tail -n 20 "$work/apt-$suite.log"; fail "installing the packages in $suite failed"; }
        rm -rf "$made/var/lib/apt/lists/"*
        tar --create --directory="$made" --numeric-owner --xattrs --acls . | zstd -q -T0 -o "$image.part"
        mv "$image.part" "$image"
        rm -rf --one-file-system "$made"
        echo "check-fresh: $suite made in $((SECONDS - started)) s"
    fi

    started=$SECONDS
    root="$work/$suite"
    mkdir "$root"
    zstd -q -d -c "$image" | tar --extract --directory="$root" --numeric-owner --xattrs --acls
    tar --extract --directory="$root/root" --file="$work/tree.tar"
    for point in proc sys dev dev/pts; do
        case $point in
        proc) mount -t proc proc "$root/proc" ;;
        sys) mount -t sysfs sysfs "$root/sys" ;;
        *) mount --bind "/$point" "$root/$point" ;;
        esac
        mounted+=("$root/$point")
    done
    for command in "${commands[@]}"; do
        echo "check-fresh: $suite: $command"
        commandStarted=$SECONDS
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
            ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
            ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
            bash -c "cd /root/qjbmp && $command" >"$work/$suite.log" 2>&1 ||
            { tail -n 40 "$work/$suite.log"; cp "$work/$suite.log" "/var/tmp/qjbmp-fresh-$suite.log"
                fail "$suite: '$command' failed (its whole output: /var/tmp/qjbmp-fresh-$suite.log)"; }
        grep '^SKIPPED' "$work/$suite.log" | sed "s/^/check-fresh: $suite: /" || true
        echo "check-fresh: $suite: passed in $((SECONDS - commandStarted)) s"
    done
    # What the commands left in the tree besides the export, and how much of the disk each takes.
    exported=$(tar -t -f "$work/tree.tar" | cut -d/ -f2 | sort -u)
    made=$(cd "$root/root/qjbmp" && for entry in * .[!.]*; do
        [ -e "$entry" ] && ! printf '%s\n' "$exported" | grep -qxF "$entry" && du -sh "$entry" | tr '\t' ' '
    done | paste -sd, - | sed 's/,/, /g' || true)
    echo "check-fresh: $suite: the commands made ${made:-nothing new}"
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}"
    done
    mounted=()
    rm -rf --one-file-system "$root"
    echo "check-fresh: $suite: both quick-start commands pass ($((SECONDS - started)) s)"
done
