#!/usr/bin/env bash
# release.sh [--dirty]: makes every release artefact, into dist/:
#   qjbmp-VERSION-windows-x64.zip, qjbmp-VERSION-windows-x86.zip,
#   qjbmp-VERSION-linux-x86_64.tar.gz and qjbmp_VERSION_amd64.deb, the same for 64-bit Arm
#   (qjbmp-VERSION-linux-aarch64.tar.gz, qjbmp_VERSION_arm64.deb) and 32-bit Arm
#   (qjbmp-VERSION-linux-armhf.tar.gz, qjbmp_VERSION_armhf.deb), each with the web page
#   qjbmp.html, and qjbmp-VERSION-web.zip, the page alone,
# SHA256SUMS, their checksums in sha256sum's format, and BUILDINFO: where they come from
# (the version, the commit, SOURCE_DATE_EPOCH, the Debian packages that go into their bytes,
# found by dpkg -S over what the builds read, each with its version, and the artefacts' SHA-256). The same commit gives the same bytes, in any folder, at any
# time: every time stamp is SOURCE_DATE_EPOCH (the commit's time unless it is set; outside a
# git checkout it must be set).
# A checkout with changes (git status --porcelain says anything) is refused: its artefacts
# would carry the commit's name and version without being its. --dirty makes them anyway,
# with -dirty after the version in every name and text.
# Needs cmake, g++, gzip, dpkg-dev (dpkg-shlibdeps, dpkg-source), zlib1g-dev, g++-mingw-w64-x86-64,
# g++-mingw-w64-i686, libz-mingw-w64-dev, g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf,
# zlib1g-dev:arm64 and zlib1g-dev:armhf (with those architectures added to dpkg),
# qemu-user-static (the Arm builds run their programs under it for the completions), and for
# the page clang, lld, wasi-libc, libc++-dev-wasm32 and
# libclang-rt-dev-wasm32. In CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/project.sh
umask 022  # the staged files' modes go into the archives

suffix=""
case ${1:-} in
"") ;;
--dirty) suffix=-dirty ;;
*)
    echo "usage: bash packaging/release.sh [--dirty]" >&2
    exit 2
    ;;
esac
# The commit: git's, in a checkout; else what git archive wrote into packaging/commit.
if in_checkout; then
    commit=$(git rev-parse HEAD)
    changes=$(git status --porcelain)
    if [ -n "$changes" ] && [ -z "$suffix" ]; then
        printf '%s\n' "release: the tree has changes, so the artefacts would not be commit $commit's:" "$changes" \
            "Commit them (or stash them), or make artefacts marked VERSION-dirty with --dirty." >&2
        exit 1
    fi
else
    commit=$(cat packaging/commit)
    case $commit in *Format*) commit="unknown (not a git checkout, nor made by git archive)" ;; esac
fi

# cpack and the archivers read file names in the locale's character set: in a UTF-8 one,
# whatever the caller's, so that a folder named outside ASCII packs too.
export LC_ALL=C.UTF-8

rm -rf dist
mkdir dist
# The web page first: every package holds it, and it goes alone into the web zip too.
webPage="$PWD/build-web/qjbmp.html"
cmake --preset web >/dev/null
cmake --build --preset web
for preset in "${presets[@]}"; do
    # The Windows zips' PowerShell completion is made from the --help of the x86_64 Linux
    # build's programs, built before them.
    helpFrom=()
    [[ " $windowsPresets " != *" $preset "* ]] || helpFrom=(-DQJBMP_HELP_FROM="$PWD/build-release")
    cmake --preset "$preset" -DQJBMP_RELEASE=ON -DQJBMP_VERSION_SUFFIX="$suffix" -DQJBMP_WEB_PAGE="$webPage" \
        "${helpFrom[@]}" >/dev/null
    cmake --build --preset "$preset"
    name=$(cpack_setting "$preset" CPACK_PACKAGE_FILE_NAME)
    stage="$PWD/build-$preset/stage"
    rm -rf "$stage"
    case $(cpack_setting "$preset" CPACK_GENERATOR) in
    DEB)
        # CPack makes the control file, with Depends from dpkg-shlibdeps. Its Installed-Size
        # counts the folders' own sizes, which differ from one file system to another, so
        # the size is counted again as dpkg-gencontrol counts it (each file in KiB, rounded
        # up; anything else 1), and dpkg-deb packs the package again: in name order, owned
        # by root, no time later than SOURCE_DATE_EPOCH.
        (cd "build-$preset" && cpack -B "$stage" >/dev/null)
        package=$(basename "$stage"/*.deb)
        dpkg-deb --raw-extract "$stage/$package" "$stage/root"
        size=$(cd "$stage/root" && find . -path ./DEBIAN -prune -o \( -type f -printf '%s\n' -o -printf '1\n' \) |
            awk '{ kib += $1 == 1 ? 1 : int(($1 + 1023) / 1024) } END { print kib }')
        sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$stage/root/DEBIAN/control"
        # A cross compiler's C library (libc6-ARCH-cross) names in its shlibs the target's
        # libc6 with the architecture (libc6:arm64), which on the target is plain libc6.
        arch=$(sed -n 's/^Architecture: //p' "$stage/root/DEBIAN/control")
        sed -i "/^Depends: /s/:$arch\b//g" "$stage/root/DEBIAN/control"
        dpkg-deb --root-owner-group --build "$stage/root" "dist/$package" >/dev/null
        ;;
    TGZ | ZIP)
        # The installation, in one top folder, packed in name order with one time, owner
        # and set of modes for every entry.
        cmake --install "build-$preset" --prefix "$stage/$name" --strip >/dev/null
        find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
        case $(cpack_setting "$preset" CPACK_GENERATOR) in
        TGZ)
            (cd "$stage" && tar --create --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
                --mtime="@$SOURCE_DATE_EPOCH" --mode=u+rw,go-w,a+rX "$name") | gzip -9 -n >"dist/$name.tar.gz"
            ;;
        ZIP)
            # Zip keeps local times: UTC, for the same bytes in every time zone.
            (cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -9 -q -@ "../../dist/$name.zip")
            ;;
        esac
        ;;
    *)
        echo "release: build-$preset makes no package release.sh knows" >&2
        exit 1
        ;;
    esac
    rm -rf "$stage"
done
# qjbmp-VERSION-web.zip: the page, the licence, the page's notices, its README and README-ja
# (the page's sections of the user's) and the CHANGELOG (CR LF, as in the Windows zips),
# packed as they are.
webStem=$(web_stem "$suffix")
stage="$PWD/build-web/stage"
rm -rf "$stage"
mkdir -p "$stage/$webStem"
cp "$webPage" "$stage/$webStem/"
cp build-windows/LICENSE.txt "$stage/$webStem/"
cp build-windows/THIRD-PARTY-NOTICES-web.txt "$stage/$webStem/THIRD-PARTY-NOTICES.txt"
cp build-windows/README-web.txt "$stage/$webStem/README.txt"
cp build-windows/README-ja-web.txt "$stage/$webStem/README-ja.txt"
cp build-windows/CHANGELOG.txt "$stage/$webStem/"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find "$webStem" | LC_ALL=C sort | TZ=UTC zip -X -9 -q -@ "../../dist/$webStem.zip")
rm -rf "$stage"
(cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)

# owner FILE: the Debian package that holds FILE (a path, or a command on PATH) and its version.
owner() {
    local file=$1 package="" path
    case $file in */*) ;; *) file=$(command -v "$file") ;; esac
    # As dpkg has it: where a symbolic link leads (the compiler itself, not its alias), or the
    # file itself, in /usr or merged into it.
    for path in "$(readlink -f "$file")" "$file" "$(readlink -f "$file" | sed 's|^/usr||')" "${file#/usr}"; do
        [ -n "$package" ] || package=$(dpkg-query -S "$path" 2>/dev/null | head -n1 | cut -d: -f1 || true)
    done
    [ -n "$package" ] || { echo "release: no Debian package holds $file" >&2; exit 1; }
    dpkg-query -W -f='${Package} ${Version}\n' "$package"
}
# owners: owner of each file named on standard input, all in one dpkg-query.
owners() {
    local files=() file
    mapfile -t files
    for file in "${files[@]}"; do readlink -f "$file"; done | LC_ALL=C sort -u >"$work/inputs"
    sed 's|^/usr/|/|' "$work/inputs" | cat - "$work/inputs" | xargs dpkg-query -S 2>/dev/null |
        grep -v '^diversion' | awk -F': ' '{ n = split($1, p, ", "); for (i = 1; i <= n; i++) print $2 "\t" p[i] }' >"$work/owned" || true
    # each file as itself, or without /usr where the package has it outside /usr
    awk -F'\t' 'NR == FNR { owner[$1] = $2; next }
        { file = $0; bare = file; sub(/^\/usr\//, "/", bare) }
        file in owner { print owner[file]; next }
        bare in owner { print owner[bare]; next }
        { print "release: no Debian package holds " file >"/dev/stderr"; bad = 1 }
        END { exit bad }' "$work/owned" "$work/inputs" >"$work/packages"
    # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
    cut -d: -f1 "$work/packages" | LC_ALL=C sort -u | xargs dpkg-query -W -f='${Package} ${Version}\n'
}
# build_inputs: every file from outside the tree that the builds read: the headers (from
# ninja's record of what each compilation included), what each link read (the linker's
# dependency files), the licence texts of the notices (release-inputs.txt), and the programs
# that ran: the compilers and what they run, the archivers and strippers, and what runs the
# cross-built programs for their completions.
build_inputs() {
    local build compiler program
    for build in build-web "${presets[@]/#/build-}"; do
        ninja -C "$build" -t deps | sed -n 's/^    \(\/.*\)$/\1/p'
        cat "$build"/*.link.d 2>/dev/null | tr ' ' '\n' | grep '^/' | grep -v ':$' || true
        cat "$build/release-inputs.txt" 2>/dev/null || true
        compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake)
        echo "$compiler"
        for program in cc1plus collect2 as ld wasm-ld; do
            program=$("$compiler" -print-prog-name=$program)
            if [[ $program == */* ]]; then echo "$program"; fi
        done
        sed -n 's/^CMAKE_\(AR\|RANLIB\|STRIP\|OBJCOPY\|RC_COMPILER\):FILEPATH=\(\/.*\)$/\2/p' "$build/CMakeCache.txt"
        if [ -f "$build/CPackConfig.cmake" ]; then
            program=$(cpack_setting "${build#build-}" CPACK_QJBMP_EMULATOR)
            if [ -n "$program" ]; then command -v "${program%% *}"; fi
        fi
    done | grep -v "^$PWD/"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
    echo "qjbmp $version$suffix"
    echo "commit: $commit${suffix:+ with changes}"
    echo "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH"
    echo "Debian packages that go into the artefacts' bytes (those holding what the builds read):"
    {
        # and the tools that made the packages and the texts around the programs: the man
        # pages' and the catalogue's, the completions', the archivers, Depends' dpkg-shlibdeps.
        {
            build_inputs
            for tool in cmake ninja msgfmt gzip zip dpkg-deb dpkg-shlibdeps tar sed bash; do command -v "$tool"; done
        } | owners
        # The web page's WebAssembly libraries: the C library, libc++ and clang's builtins.
        owner /usr/lib/wasm32-wasi/libc.a
        owner /usr/lib/wasm32-wasi/libc++.a
        owner "$(clang++ --target=wasm32-wasi -print-libgcc-file-name)"
        # zlib, which the page's module is built from Debian's source of, at the version of the
        # libz.a the programs link (which the link inputs above name).
        echo "zlib-source $(cat build-web/zlib-source/debian-version)"
        dpkg-query -W -f='${Package} ${Version}\n' libc6
    } | LC_ALL=C sort -u | sed 's/^/  /'
    # The artefacts it describes, as Debian's .buildinfo binds itself to them.
    echo "Checksums-Sha256:"
    sed 's/^/  /' dist/SHA256SUMS
} >dist/BUILDINFO
ls -l dist
