# shellcheck shell=bash
# Fresh minimal Debian systems (debootstrap's minbase), for the checks that try the project as
# a new user gets it: tests/check-fresh.sh (the quick start) and packaging/check-release.sh (the
# .deb on the oldest Debian it is for). Sourced; the caller has set -e and its own fail.
# Each system is made once and kept in $QJBMP_CHROOT_CACHE (/var/cache/qjbmp-chroots), one
# archive per suite and list of packages, outside the tree; each use unpacks a fresh copy.
# The packages come from the mirror the host's own apt sources name. Needs root, debootstrap,
# zstd and the Debian archive keyring (debian-archive-keyring, whose Debian 12 version holds
# the keys of Debian 11 and 13 too).
freshCache=${QJBMP_CHROOT_CACHE:-/var/cache/qjbmp-chroots}
freshKeyring=/usr/share/keyrings/debian-archive-keyring.gpg

# fresh_ready: whether fresh systems can be made here; if not, prints why.
fresh_ready() {
    local tool
    [ "$(id -u)" -eq 0 ] || { echo "needs root (debootstrap and chroot)"; return 1; }
    for tool in debootstrap zstd chroot; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install debootstrap zstd)"; return 1; }
    done
    [ -f "$freshKeyring" ] || { echo "$freshKeyring is missing (apt-get install debian-archive-keyring)"; return 1; }
}

# fresh_mirror: the host's Debian mirror: the first URI of its apt sources, in either format,
# that is not the security archive's.
fresh_mirror() {
    local deb822=() oneLine=() file
    for file in /etc/apt/sources.list.d/*.sources; do [ ! -f "$file" ] || deb822+=("$file"); done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ ! -f "$file" ] || oneLine+=("$file"); done
    {
        [ ${#deb822[@]} -eq 0 ] || awk '
            /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
            /^$/ { if (uri != "" && suites !~ /-security/) print uri; uri = ""; suites = "" }
            END { if (uri != "" && suites !~ /-security/) print uri }' "${deb822[@]}"
        [ ${#oneLine[@]} -eq 0 ] || awk '$1 == "deb" && $0 !~ /-security/ {
            for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' "${oneLine[@]}"
    } | sed -n 1p
}

# fresh_image SUITE WORK [PACKAGE...]: prints the cached archive of a minimal SUITE with the
# PACKAGEs installed (without what they only recommend), making it first when there is none;
# WORK is a folder for the making and its logs.
fresh_image() {
    local suite=$1 work=$2 url key image made started
    shift 2
    key=$(printf '%s\n' "$@" | LC_ALL=C sort | sha256sum | cut -c1-12)
    image="$freshCache/$suite-minbase-$key.tar.zst"
    if [ ! -f "$image" ]; then
        url=$(fresh_mirror)
        [ -n "$url" ] || { echo "no Debian mirror in the host's apt sources" >&2; return 1; }
        mkdir -p "$freshCache"
        echo "making a fresh $suite${*:+ with $*} (cached in $image)" >&2
        started=$SECONDS
        made="$work/make-$suite"
        debootstrap --variant=minbase --keyring="$freshKeyring" "$suite" "$made" "$url" >"$work/debootstrap-$suite.log" 2>&1 ||
            { tail -n 20 "$work/debootstrap-$suite.log" >&2; echo "debootstrap of $suite failed" >&2; return 1; }
        if [ $# -gt 0 ]; then
            chroot "$made" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
                sh -c "apt-get update -q && apt-get install -y -q --no-install-recommends $(printf '%q ' "$@") && apt-get clean" \
                >"$work/apt-$suite.log" 2>&1 ||
                { tail -n 20 "$work/apt-$suite.log" >&2; echo "installing the packages in $suite failed" >&2; return 1; }
        fi
        rm -rf "$made/var/lib/apt/lists/"*
        tar --create --directory="$made" --numeric-owner --xattrs --acls . | zstd -q -T0 -o "$image.part"
        mv "$image.part" "$image"
        rm -rf --one-file-system "$made"
        echo "$suite made in $((SECONDS - started)) s" >&2
    fi
    echo "$image"
}

# fresh_unpack IMAGE ROOT: a fresh copy of the system in IMAGE, in the new folder ROOT.
fresh_unpack() {
    mkdir "$2"
    zstd -q -d -c "$1" | tar --extract --directory="$2" --numeric-owner --xattrs --acls
}
