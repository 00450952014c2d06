#!/usr/bin/env bash
# Makes every release artefact, into dist/:
#   qjbmp-VERSION-windows-x64.zip, qjbmp-VERSION-windows-x86.zip,
#   qjbmp-VERSION-linux-x86_64.tar.gz and qjbmp_VERSION_amd64.deb, each with the web page
#   qjbmp.html, and qjbmp-VERSION-web.zip, the page alone,
# and SHA256SUMS, their checksums in sha256sum's format. The same commit gives the same
# bytes, in any folder, at any time: every time stamp is SOURCE_DATE_EPOCH (the commit's
# time unless it is set; outside a git checkout it must be set).
# Needs cmake, g++, gzip, dpkg-dev (dpkg-shlibdeps), g++-mingw-w64-x86-64,
# g++-mingw-w64-i686, and for the page clang, lld, wasi-libc, libc++-dev-wasm32 and
# libclang-rt-dev-wasm32. In CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/project.sh
umask 022  # the staged files' modes go into the archives

# cpack_setting PRESET NAME: a setting of the package that the preset's build makes.
cpack_setting() { sed -n "s/^set($2 \"\\(.*\\)\")\$/\\1/p" "build-$1/CPackConfig.cmake"; }

rm -rf dist
mkdir dist
# The web page first: every package holds it, and it goes alone into the web zip too.
webPage="$PWD/build-web/qjbmp.html"
cmake --preset web >/dev/null
cmake --build --preset web
for preset in "${presets[@]}"; do
    cmake --preset "$preset" -DQJBMP_WEB_PAGE="$webPage" >/dev/null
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
# qjbmp-VERSION-web.zip: the page and the licence (CR LF, as in the Windows zips), packed as
# they are.
stage="$PWD/build-web/stage"
rm -rf "$stage"
mkdir -p "$stage/qjbmp-$version-web"
cp "$webPage" "$stage/qjbmp-$version-web/"
cp build-windows/LICENSE.txt "$stage/qjbmp-$version-web/"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find "qjbmp-$version-web" | LC_ALL=C sort | TZ=UTC zip -X -9 -q -@ "../../dist/qjbmp-$version-web.zip")
rm -rf "$stage"
(cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)
ls -l dist
