# shellcheck shell=sh
# The two Windows legs, 64- and 32-bit, and what each needs: the preset that builds its exes,
# the architecture as Windows names it (in the zips' names), the MinGW-w64 triplet (its
# compiler, objdump and windres), the wine loader that runs them and its WINEARCH, and the
# Debian packages that bring them. The one place these are written.
#
# Sourced (. cmake/windows-legs.sh) by the scripts that build, test or check Windows exes:
# `leg BITS` sets legPreset, legArch, legTriplet, legWine, legRun, legServer, legWineArch and
# legPackages, and `wineServer start|stop` starts or ends the wine server of $WINEPREFIX. Run
# as a command, it answers CMake: `sh cmake/windows-legs.sh legs`, `sh cmake/windows-legs.sh
# preset|arch|triplet|wine|run|winearch|environment BITS`, and runs a server:
# `sh cmake/windows-legs.sh server start|stop BITS`.
windowsLegs="64 32"

# wine says nothing of itself on standard error.
WINEDEBUG=-all
export WINEDEBUG

# How wine is started (legRun, the loader after it): with the address space laid out the
# same on every run (setarch -R), where the system lets a process ask for that. Debian's wine
# comes without wine's preloader, which would keep wine's addresses free, so the kernel puts
# the loader's heap anywhere in the 1 GiB above the loader (0x7d000000 for wine64); about
# once in a few thousand starts the heap covers 0x7ffe0000, the page wine must map its shared
# user data at, and wine ends with status 1, saying why only on its err channel, which
# WINEDEBUG=-all silences.
if setarch -R true >/dev/null 2>&1; then
    sameLayout="setarch -R"
else
    sameLayout=""
fi

leg() {
    case $1 in
    64)
        legPreset=windows legArch=x64 legTriplet=x86_64-w64-mingw32 legWine=/usr/lib/wine/wine64 legWineArch=win64
        legPackages="g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64"
        ;;
    32)
        legPreset=windows-x86 legArch=x86 legTriplet=i686-w64-mingw32 legWine=/usr/lib/wine/wine legWineArch=win32
        # shellcheck disable=SC2034 # read by the scripts that source this file
        legPackages="g++-mingw-w64-i686 libz-mingw-w64-dev wine32:i386 (after dpkg --add-architecture i386)"
        ;;
    *)
        echo "windows-legs.sh: no Windows leg of $1 bits (64 or 32)" >&2
        return 2
        ;;
    esac
    legServer=$(dirname "$legWine")/wineserver
    legRun="${sameLayout:+$sameLayout }$legWine"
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
        $legRun wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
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
    legs) echo "$windowsLegs" ;;
    preset | arch | triplet | wine | run | winearch | environment)
        leg "$2"
        case $1 in
        preset) echo "$legPreset" ;;
        arch) echo "$legArch" ;;
        triplet) echo "$legTriplet" ;;
        wine) echo "$legWine" ;;
        run) echo "$legRun" ;;
        winearch) echo "$legWineArch" ;;
        environment) echo "WINEDEBUG=$WINEDEBUG" ;;  # what every wine of the tests needs
        esac
        ;;
    server)
        leg "$3"
        wineServer "$2"
        ;;
    *)
        echo "usage: windows-legs.sh legs, preset|arch|triplet|wine|run|winearch|environment BITS, or server start|stop BITS" >&2
        exit 2
        ;;
    esac
    ;;
esac
