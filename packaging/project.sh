# shellcheck shell=bash
# Sourced by release.sh and check-release.sh, from the top of the source tree: what they
# take from CMakeLists.txt (the version; the licence's SPDX name; qjbmpPrograms, the one list
# of programs), the presets that make the artefacts and their names, and the release's one
# time stamp.
version=$(sed -n 's/^project(qjbmp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
license=$(sed -n 's/^set(QJBMP_LICENSE \(.*\))$/\1/p' CMakeLists.txt)
read -r -a programs <<<"$(sed -n 's/^set(qjbmpPrograms \(.*\))$/\1/p' CMakeLists.txt)"
[ -n "$version" ] && [ -n "$license" ] && [ ${#programs[@]} -gt 0 ] ||
    { echo "no version, licence or programs in CMakeLists.txt" >&2; exit 1; }
# The Linux tar.gz (static), the .deb (hardened, dynamic), each for x86_64 and cross-built
# for the Arm ones (armPresets: the tar.gz, then the .deb, of each), and a zip for each
# Windows leg.
. cmake/windows-legs.sh
armPresets=(release-aarch64 release-deb-arm64 release-armhf release-deb-armhf)
presets=(release release-deb "${armPresets[@]}")
windowsPresets=""
for bits in $windowsLegs; do
    leg "$bits"
    presets+=("$legPreset")
    windowsPresets+=" $legPreset"
done

# cpack_setting PRESET NAME: a setting of the package that the preset's build makes.
cpack_setting() { sed -n "s/^set($2 \"\\(.*\\)\")\$/\\1/p" "build-$1/CPackConfig.cmake"; }
# emulator PRESET: what runs the programs of the preset's build here, as its toolchain file
# gives it (qemu-user-static for a cross-built one; nothing for the host's own).
emulator() { cpack_setting "$1" CPACK_QJBMP_EMULATOR; }
# artefact PRESET: the file name package.cmake gives the artefact of the preset's build.
artefact() {
    case $(cpack_setting "$1" CPACK_GENERATOR) in
    DEB) cpack_setting "$1" CPACK_DEBIAN_FILE_NAME ;;
    TGZ) echo "$(cpack_setting "$1" CPACK_PACKAGE_FILE_NAME).tar.gz" ;;
    ZIP) echo "$(cpack_setting "$1" CPACK_PACKAGE_FILE_NAME).zip" ;;
    *) echo "build-$1 makes no package these scripts know (configure its preset first)" >&2; exit 1 ;;
    esac
}

# web_stem [SUFFIX]: the web zip's name without .zip, which is also its one top folder.
web_stem() { echo "qjbmp-$version${1:-}-web"; }

# in_checkout: whether the current folder is the top of a git checkout, rather than a tree
# unpacked from a source archive.
in_checkout() { [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; }

# SOURCE_DATE_EPOCH: every time stamp in the artefacts. Unless it is set, the time of the
# commit the tree is checked out at.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! in_checkout; then
        echo "$(basename "$0"): $PWD is not a git checkout: set SOURCE_DATE_EPOCH to the release's time stamp" \
            "(seconds since 1970, e.g. git log -1 --format=%ct in the checkout it came from)" >&2
        exit 1
    fi
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
