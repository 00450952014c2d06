# shellcheck shell=bash
# shellcheck disable=SC2034 # what this sets is read by the parts that source it
# What every part of check-release.sh stands on, sourced by each from the top of the tree
# (once: again it does nothing): the project's settings (packaging/project.sh), the check's
# work folder (removed at the end, with the wine servers the Windows part starts), fail and
# pass, the artefacts' names, the example's bitmaps decoded here, and what an archive's
# listing and time stamps must be.
[ -z "${checkReleaseCommon:-}" ] || return 0
checkReleaseCommon=1
root=$PWD
. packaging/project.sh  # version, licence, programs, presets and artefacts, SOURCE_DATE_EPOCH, the Windows legs
work=$(mktemp -d)
cleanup() {
    for bits in $windowsLegs; do
        leg "$bits"
        [ ! -d "$work/wine-$bits" ] || WINEPREFIX="$work/wine-$bits" wineServer stop
    done
    rm -rf "$work" "${elsewhere:-}"
}
trap cleanup EXIT
fail() {
    echo "check-release: $*" >&2
    exit 1
}
pass() { echo "ok: $*"; }

# The artefacts' names, as the builds that release.sh made them with name them, and where
# they come from.
zips=()
for bits in $windowsLegs; do
    leg "$bits"
    zips+=("$(artefact "$legPreset")")
done
linuxArtefacts=()
for preset in release release-deb "${armPresets[@]}"; do linuxArtefacts+=("$(artefact "$preset")"); done
webStem=$(web_stem "")
web=$webStem.zip
artefacts=("${zips[@]}" "${linuxArtefacts[@]}" "$web")
buildinfo=dist/BUILDINFO

# The example's bitmaps, decoded independently of the programs.
mkdir "$work/expected"
while read -r number digits; do
    printf '%s' "$digits" | xxd -r -p >"$work/expected/qjbmp$number.bmp"
done <example/QJbmp.dat

# same_entries WHAT EXPECTED...: the listing made of WHAT ($work/listing) holds exactly these
# entries.
same_entries() {
    local what=$1
    shift
    diff <(LC_ALL=C sort "$work/listing") <(printf '%s\n' "$@" | LC_ALL=C sort) ||
        fail "$what does not hold exactly what it should"
    pass "$what holds exactly: $*"
}

# zip_stamps ZIP MODES: every entry of dist/ZIP has the release's time stamp, which zip keeps
# to 2 seconds, and one of MODES (an extended regular expression of unzip's modes).
zip_stamps() {
    local down up
    down=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
    up=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH + SOURCE_DATE_EPOCH % 2))" +%Y%m%d.%H%M%S)
    TZ=UTC unzip -Z -T "dist/$1" | awk '/^[d-]/ { print $1, $7 }' | sort -u >"$work/entries"
    ! grep -v -q -E "^($2) ($down|$up)\$" "$work/entries" ||
        fail "$1: entries not all of the time $SOURCE_DATE_EPOCH and mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
}
