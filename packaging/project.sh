# Sourced by release.sh and check-release.sh, from the top of the source tree: what they
# take from CMakeLists.txt (the version; qjbmpPrograms, the one list of programs), the
# presets that make the artefacts, and the release's one time stamp.
version=$(sed -n 's/^project(qjbmp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
read -r -a programs <<<"$(sed -n 's/^set(qjbmpPrograms \(.*\))$/\1/p' CMakeLists.txt)"
[ -n "$version" ] && [ ${#programs[@]} -gt 0 ] || { echo "no version or programs in CMakeLists.txt" >&2; exit 1; }
# The Linux tar.gz (static), the .deb (hardened, dynamic), the 64- and 32-bit zips.
presets=(release release-deb windows windows-x86)

# SOURCE_DATE_EPOCH: every time stamp in the artefacts. Unless it is set, the time of the
# commit the tree is checked out at.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$PWD" ]; then
        echo "$(basename "$0"): $PWD is not a git checkout: set SOURCE_DATE_EPOCH to the release's time stamp" \
            "(seconds since 1970, e.g. git log -1 --format=%ct in the checkout it came from)" >&2
        exit 1
    fi
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
