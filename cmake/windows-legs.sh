# The two Windows legs, 64- and 32-bit, and what each needs: the preset that builds its exes,
# the MinGW-w64 triplet (its compiler, objdump and windres), the wine loader that runs them
# and its WINEARCH, and the Debian packages that bring them. The one place these are written.
#
# Sourced (. cmake/windows-legs.sh) by the scripts that build, test or check Windows exes:
# `leg BITS` sets legPreset, legTriplet, legWine, legServer, legWineArch and legPackages, and
# `wineServer start|stop` starts or ends the wine server of $WINEPREFIX. Run as a command, it
# answers CMake: `sh cmake/windows-legs.sh preset|triplet|wine|winearch|environment BITS`,
# and runs a server: `sh cmake/windows-legs.sh server start|stop BITS`.
windowsLegs="64 32"

# wine says nothing of itself on standard error.
WINEDEBUG=-all
export WINEDEBUG

leg() {
    case $1 in
    64)
        legPreset=windows legTriplet=x86_64-w64-mingw32 legWine=/usr/lib/wine/wine64 legWineArch=win64
        legPackages="g++-mingw-w64-x86-64 wine64"
        ;;
    32)
        legPreset=windows-x86 legTriplet=i686-w64-mingw32 legWine=/usr/lib/wine/wine legWineArch=win32
        legPackages="g++-mingw-w64-i686 wine32:i386 (after dpkg --add-architecture i386)"
        ;;
    *)
        echo "windows-legs.sh: no Windows leg of $1 bits (64 or 32)" >&2
        return 2
        ;;
    esac
    legServer=$(dirname "$legWine")/wineserver
}

# start: makes the prefix $WINEPREFIX if it is new (that takes a few seconds) and keeps a wine
# server running for it, so that each later wine starts in well under a second. stop: ends
# that server; one that has already gone is no failure. For the leg that leg last set.
wineServer() {
    case $1 in
    start)
        mkdir -p "$WINEPREFIX"
        WINEARCH=$legWineArch
        export WINEARCH
        # The server first: started after wineboot, it would find wineboot's own server still
        # there and leave at once, and that one ends when idle, under the tests' feet.
        "$legServer" --persistent >/dev/null 2>&1 </dev/null &
        # Output goes to files: wine's helpers keep inherited pipes open for seconds.
        "$legWine" wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
        ;;
    stop)
        "$legServer" --kill >/dev/null 2>&1 </dev/null || true
        ;;
    esac
}

case ${0##*/} in
windows-legs.sh)
    set -eu
    case ${1:-} in
    preset | triplet | wine | winearch | environment)
        leg "$2"
        case $1 in
        preset) echo "$legPreset" ;;
        triplet) echo "$legTriplet" ;;
        wine) echo "$legWine" ;;
        winearch) echo "$legWineArch" ;;
        environment) echo "WINEDEBUG=$WINEDEBUG" ;;  # what every wine of the tests needs
        esac
        ;;
    server)
        leg "$3"
        wineServer "$2"
        ;;
    *)
        echo "usage: windows-legs.sh preset|triplet|wine|winearch|environment BITS, or server start|stop BITS" >&2
        exit 2
        ;;
    esac
    ;;
esac
