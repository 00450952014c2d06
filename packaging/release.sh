#!/usr/bin/env bash
# Makes every release artefact from a fresh clone, into dist/:
#   qjbmp-VERSION-windows-x64.zip, qjbmp-VERSION-windows-x86.zip,
#   qjbmp-VERSION-linux-x86_64.tar.gz and qjbmp_VERSION_amd64.deb.
# Needs cmake, g++, gzip, dpkg-dev (dpkg-shlibdeps), g++-mingw-w64-x86-64 and
# g++-mingw-w64-i686. In CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
strict=()
[ "${CI:-}" = true ] && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
jobs=$(nproc 2>/dev/null || echo 2)

rm -rf dist
mkdir dist
for preset in release windows windows-x86; do
    cmake --preset "$preset" "${strict[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    # CPack works in a folder of its own; only the packages themselves go into dist/.
    rm -rf "build-$preset/cpack"
    (cd "build-$preset" && cpack -B "$PWD/cpack" >/dev/null)
    shopt -s nullglob
    made=("build-$preset"/cpack/*.zip "build-$preset"/cpack/*.tar.gz "build-$preset"/cpack/*.deb)
    shopt -u nullglob
    [ ${#made[@]} -gt 0 ] || { echo "release: cpack made no package in build-$preset" >&2; exit 1; }
    mv "${made[@]}" dist/
    rm -rf "build-$preset/cpack"
done
ls -l dist
