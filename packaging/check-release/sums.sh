# shellcheck shell=bash
# The artefact list and where it comes from: dist/ holds exactly the artefacts, SHA256SUMS and
# BUILDINFO; SHA256SUMS lists each and matches; BUILDINFO names the version, the commit, the
# time stamp, the packages and the artefacts' SHA-256; and release.sh refuses a tree with
# changes and an argument it does not know.
. packaging/check-release/common.sh

check_sums() {
    sums_match
    buildinfo_names
    if in_checkout; then release_refuses; fi
}

sums_match() {
    ls dist >"$work/listing"
    diff <(LC_ALL=C sort "$work/listing") <(printf '%s\n' "${artefacts[@]}" SHA256SUMS BUILDINFO | LC_ALL=C sort) >/dev/null ||
        fail "dist/ holds $(tr '\n' ' ' <"$work/listing"), not exactly the artefacts, SHA256SUMS and BUILDINFO"
    diff <(awk '{ print $2 }' dist/SHA256SUMS | LC_ALL=C sort) <(printf '%s\n' "${artefacts[@]}" | LC_ALL=C sort) >/dev/null ||
        fail "dist/SHA256SUMS does not list exactly the artefacts"
    (cd dist && sha256sum --strict --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match the artefacts"
    pass "dist/SHA256SUMS lists every artefact, and each matches"
}

# BUILDINFO names the version, the commit that was built (in a checkout, the one checked
# out: release.sh refuses a tree with changes), the time stamp, the packages that go into the
# bytes, each with its version (the licence texts' base-files and gcc-*-base among them,
# dpkg-dev for Depends, sed and bash for the completions), and the artefacts' SHA-256.
buildinfo_names() {
    local package
    [ "$(head -n1 "$buildinfo")" = "qjbmp $version" ] ||
        fail "BUILDINFO is of '$(head -n1 "$buildinfo")', not qjbmp $version (made with --dirty? check-release checks releases)"
    if in_checkout; then
        grep -q -x "commit: $(git rev-parse HEAD)" "$buildinfo" || fail "BUILDINFO does not name the commit $(git rev-parse HEAD)"
    fi
    grep -q -x "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH" "$buildinfo" || fail "BUILDINFO does not give SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
    for package in 'g\+\+-[0-9]+' 'g\+\+-mingw-w64-x86-64.*' 'g\+\+-mingw-w64-i686.*' 'gcc-mingw-w64-x86-64.*' 'gcc-mingw-w64-i686.*' \
        'binutils-x86-64.*' 'binutils-mingw-w64-x86-64' 'binutils-mingw-w64-i686' 'mingw-w64-x86-64-dev' 'mingw-w64-i686-dev' \
        libc6 libc6-dev 'libstdc\+\+-[0-9]+-dev' 'libgcc-[0-9]+-dev' libstb-dev zlib1g-dev libz-mingw-w64-dev zlib-source \
        cmake dpkg zip gzip 'g\+\+-[0-9]+-aarch64-linux-gnu' 'g\+\+-[0-9]+-arm-linux-gnueabihf' libc6-dev-arm64-cross \
        libc6-dev-armhf-cross qemu-user-static base-files 'gcc-[0-9]+-base' 'gcc-[0-9]+-cross-base' mingw-w64-common \
        dpkg-dev sed bash wasi-libc; do
        grep -q -E "^  $package [^ ]+\$" "$buildinfo" || fail "BUILDINFO names no package $package with its version"
    done
    sed -n '/^Checksums-Sha256:$/,$p' "$buildinfo" | tail -n +2 | sed 's/^  //' | cmp -s - dist/SHA256SUMS ||
        fail "BUILDINFO's Checksums-Sha256 are not the artefacts' (SHA256SUMS)"
    pass "BUILDINFO: qjbmp $version, $(grep '^commit:' "$buildinfo"), SOURCE_DATE_EPOCH," \
        "$(sed -n '/^Debian packages/,/^Checksums/p' "$buildinfo" | grep -c '^  ') packages with their versions, the artefacts' SHA-256"
}

# release.sh refuses a checkout with changes (in a clone of it, changed), before it builds
# anything, and an argument it does not know.
release_refuses() {
    local status
    git clone -q --no-local "$root" "$work/changed"
    echo >>"$work/changed/README.md"
    status=0
    (cd "$work/changed" && bash packaging/release.sh >"$work/out" 2>"$work/err") || status=$?
    [ $status -eq 1 ] && grep -q 'the tree has changes' "$work/err" && grep -q 'README.md' "$work/err" && [ ! -e "$work/changed/dist" ] ||
        fail "release.sh in a changed tree: status $status, $(cat "$work/err")"
    status=0
    (cd "$work/changed" && git checkout -q README.md && bash packaging/release.sh --dirt >"$work/out" 2>"$work/err") || status=$?
    [ $status -eq 2 ] && [ ! -e "$work/changed/dist" ] || fail "release.sh --dirt: status $status, not 2"
    pass "release.sh refuses a tree with changes (naming them, --dirty to mark the version) and an unknown argument"
}
