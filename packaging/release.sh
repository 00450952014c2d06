#!/usr/bin/env bash
# Makes every release artefact, into dist/:
#   qjbmp-VERSION-windows-x64.zip, qjbmp-VERSION-windows-x86.zip,
#   qjbmp-VERSION-linux-x86_64.tar.gz and qjbmp_VERSION_amd64.deb,
# and SHA256SUMS, their checksums in sha256sum's format. The same commit gives the same
# bytes, in any folder, at any time: every time stamp is SOURCE_DATE_EPOCH (the commit's
# time unless it is set; outside a git checkout it must be set).
# Needs cmake, g++, gzip, dpkg-dev (dpkg-shlibdeps), g++-mingw-w64-x86-64 and
# g++-mingw-w64-i686. In CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/project.sh
umask 022  # the staged files' modes go into the archives
strict=()
[ "${CI:-}" = true ] && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
jobs=$(nproc 2>/dev/null || echo 2)

# cpack_setting PRESET NAME: a setting of the package that the preset's build makes.
cpack_setting() { sed -n "s/^set($2 \"\\(.*\\)\")\$/\\1/p" "build-$1/CPackConfig.cmake"; }

rm -rf dist
mkdir dist
for preset in "${presets[@]}"; do
    cmake --preset "$preset" "${strict[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    name=$(cpack_setting "$preset" CPACK_PACKAGE_FILE_NAME)
    stage="$PWD/build-$preset/stage"
    rm -rf "$stage"
    case $(cpack_setting "$preset" CPACK_GENERATOR) in
    DEB)
        # CPack's DEB generator computes Depends with dpkg-shlibdeps, writes its files in
        # name order, owned by root, and takes its times from SOURCE_DATE_EPOCH.
        (cd "build-$preset" && cpack -B "$stage" >/dev/null)
        mv "$stage"/*.deb dist/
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
(cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)
ls -l dist
