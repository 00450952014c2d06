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

# The C library's file and time calls of 32 bits, which a 32-bit program must not make: a
# file on btrfs, XFS or a NAS, whose inode number needs 64 bits, or larger than 2 GiB, makes
# them fail (EOVERFLOW), as does a time past 2038. With _FILE_OFFSET_BITS=64 and
# _TIME_BITS=64 glibc's headers name the calls of 64 bits in their place (open64,
# __fstat64_time64, __clock_gettime64, ...); msvcrt's 64-bit ones are named so (_fstat64,
# _wstat64, _lseeki64, _telli64, _wfindfirst64, _time64, ...).
narrowCalls=(
    glibc: open openat creat fopen freopen tmpfile stat fstat lstat fstatat stat64 fstat64 lstat64 fstatat64 lseek
    ftruncate truncate pread pwrite preadv pwritev fseeko ftello fgetpos fsetpos readdir readdir_r scandir alphasort
    getdents statfs fstatfs statvfs fstatvfs mmap posix_fadvise posix_fallocate fallocate lockf sendfile glob ftw nftw
    getrlimit setrlimit prlimit fcntl mkstemp mkostemp mkstemps mkostemps time gettimeofday clock_gettime clock_getres
    clock_nanosleep nanosleep utime utimes futimes lutimes utimensat futimens localtime localtime_r gmtime gmtime_r
    mktime timegm difftime ctime ctime_r
    msvcrt: _stat _wstat _fstat _stat32 _wstat32 _fstat32 _stati64 _wstati64 _fstati64 _lseek _tell fseek ftell
    _findfirst _wfindfirst _findnext _wfindnext _findfirst32 _wfindfirst32 _findnext32 _wfindnext32 _findfirsti64
    _wfindfirsti64 _findnexti64 _wfindnexti64 _utime _wutime _futime _utime32 _wutime32 _futime32 _chsize time
    _time32 mktime _mktime32 localtime _localtime32 gmtime _gmtime32 ctime _ctime32 difftime _difftime32 _ftime _ftime32
)

# narrow_names LIBRARY: the 32-bit calls of LIBRARY (glibc or msvcrt), one a line.
narrow_names() {
    printf '%s\n' "${narrowCalls[@]}" | awk -v want="$1:" '/:$/ { on = $0 == want; next } on'
}

# called NM WINDOWS FILE...: the functions FILE (objects, archives) call from elsewhere, one
# "WHERE SYMBOL" a line, WHERE the file or ARCHIVE(MEMBER); named as the C library names them,
# without the import prefix of a DLL's (__imp_), and for 32-bit Windows (WINDOWS 1) without
# the leading underscore and @N of its C names.
called() {
    local nm=$1 windows=$2
    shift 2
    "$nm" -u -A "$@" 2>/dev/null | awk -v windows="$windows" '{
        where = $1; sub(/:$/, "", where); if (split(where, at, ":") == 2) where = at[1] "(" at[2] ")"
        name = $NF; sub(/^__imp_/, "", name); if (windows) { sub(/^_/, "", name); sub(/@[0-9]+$/, "", name) }
        print where, name }'
}

# wide_file_calls WHAT PRESET: the programs of the preset's build, when it is for a 32-bit
# system, call no file or time function of 32 bits: none of the build's own objects does
# (nm), and of the prebuilt libraries' members that the links took (each program's link map,
# PROGRAM.map), those that do are named, as what the systems' builds of them leave.
wide_file_calls() {
    local what=$1 preset=$2 nm library windows=0 objects=() program archive found
    nm=$(build_setting "$preset" CMAKE_NM)
    if grep -q '^set(CMAKE_SYSTEM_NAME "Windows")$' "build-$preset"/CMakeFiles/*/CMakeSystem.cmake; then
        library=msvcrt windows=1
    else
        library=glibc
    fi
    if ! grep -q '^set(CMAKE_CXX_SIZEOF_DATA_PTR "4")$' "build-$preset"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
        pass "$what: built for a 64-bit system: its file and time calls are of 64 bits" && return
    fi
    narrow_names "$library" >"$work/narrow"
    mapfile -t objects < <(find "build-$preset/CMakeFiles" -name '*.o' -o -name '*.obj')
    [ ${#objects[@]} -gt 0 ] || fail "$what: build-$preset has no objects to look at"
    called "$nm" "$windows" "${objects[@]}" | awk 'NR == FNR { narrow[$1] = 1; next } $2 in narrow' "$work/narrow" - >"$work/narrow-ours"
    [ ! -s "$work/narrow-ours" ] ||
        fail "$what: objects of ours call file or time functions of 32 bits: $(sort -u "$work/narrow-ours" | tr '\n' ' ')"
    : >"$work/narrow-theirs"
    for program in "${programs[@]}"; do
        [ -f "build-$preset/$program.map" ] || fail "$what: build-$preset has no link map of $program"
        # the members the link took from archives outside the build, as ARCHIVE(MEMBER)
        grep -o '^/[^ ]*\.a([^)]*)' "build-$preset/$program.map" | sort -u >"$work/members"
        # (the C library's calls between its own parts are its own affair)
        sed 's/(.*//' "$work/members" | sort -u | grep -v '/libc\.a$' | while read -r archive; do
            called "$nm" "$windows" "$archive"
        done | awk 'FILENAME == ARGV[1] { narrow[$1] = 1; next } FILENAME == ARGV[2] { took[$1] = 1; next }
            ($1 in took) && ($2 in narrow) { member = $1; sub(/.*\//, "", member); print $2 " (" member ")" }' \
            "$work/narrow" "$work/members" - >>"$work/narrow-theirs"
    done
    found=$(sort -u "$work/narrow-theirs" | paste -sd, - | sed 's/,/, /g')
    pass "$what: none of our objects calls a file or time function of 32 bits (${programs[*]});" \
        "of the prebuilt libraries' code linked in, ${found:-none does}${found:+ call them}"
}
