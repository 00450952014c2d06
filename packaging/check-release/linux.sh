# shellcheck shell=bash
# What the Linux tar.gz and .deb share: the files they install, each program's hardening, the
# programs at work, and the language they speak with nothing of the caller's locale.
. packaging/check-release/common.sh
. packaging/check-release/programs.sh

# installed PREFIX ZSH: the programs' files as a Linux artefact installs them under PREFIX, one a
# line: each program, its man pages in English and Japanese, its completions of bash, zsh (in
# share/zsh/ZSH) and fish.
installed() {
    local program
    for program in "${programs[@]}"; do
        printf '%s\n' "$1/bin/$program" "$1/share/man/man1/$program.1.gz" "$1/share/man/ja/man1/$program.1.gz" \
            "$1/share/bash-completion/completions/$program" "$1/share/zsh/$2/_$program" \
            "$1/share/fish/vendor_completions.d/$program.fish"
    done
}

# linux_programs WHAT EXAMPLE USR [WRAPPER...]: the programs installed under USR (bin and
# share) at work: the README's round trip in EXAMPLE (a copy of the example folder), a
# read-only bitmap, the same bytes as the x86_64 programs, --version, --help beside edited
# bitmaps, the completions as bash runs them and as a user types them, fish's and zsh's, the
# man pages in English and Japanese.
linux_programs() {
    local what=$1 example=$2 usr=$3
    shift 3
    roundtrip "$what" "$example" "$usr/bin/qjbmp-unpack" "$usr/bin/qjbmp-pack" "$@"
    read_only "$what" linux "$usr/bin/qjbmp-unpack" "$@"
    same_as_x86_64 "$what" "$example" "$usr/bin" "$@"
    versions "$what" '' "$usr/bin" '' "$@"
    help_beside_edits "$what" "$usr/bin/qjbmp-unpack" '' "$@"
    completions "$what" "$usr/share/bash-completion/completions" "$usr/bin" "$@"
    typed_completions "$what" "$usr/share/bash-completion/completions" "$usr/bin" "$@"
    fish_completions "$what" "$usr/share/fish/vendor_completions.d" "$usr/bin" "$@"
    zsh_completions "$what" "$usr/share/zsh"/*/ "$usr/bin" "$@"
    man_pages_render "$what" "$usr/share/man/man1"
    man_pages_render "$what" "$usr/share/man/ja/man1" ja
}

# own_locales: the Japanese locales the language checks run in (ja_JP in EUC-JP, Shift_JIS and
# UTF-8), made here with localedef into a LOCPATH of the check's own, $work/locales, so that the
# host's locales do not matter; and $work/blank, a folder whose data file is refused.
own_locales() {
    local locales="$work/locales"
    if [ ! -d "$locales" ]; then
        mkdir -p "$locales"
        localedef -i ja_JP -f EUC-JP "$locales/ja_JP.eucJP"
        localedef -i ja_JP -f SHIFT_JIS --no-warnings=ascii "$locales/ja_JP.SJIS"
        localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
    fi
    mkdir -p "$work/blank"
    printf '\n' >"$work/blank/QJbmp.dat"  # refused: a diagnostic, in the locale's language
}

# refused WHAT SETTING PROGRAM [WRAPPER...]: PROGRAM run in the locale SETTING (its words, such
# as "LANG=C.UTF-8 LANGUAGE=ja") with nothing of the caller's environment but PATH and the
# check's own locales, in $work/blank: qjbmp-unpack refuses the data file, the others the
# option --no-such-option, each with status 2, its diagnostic left in $work/err.
refused() {
    local what=$1 setting=$2 program=$3 environment args=(--no-such-option) status=0
    shift 3
    own_locales
    read -r -a environment <<<"$setting"
    [ "${program##*/}" != qjbmp-unpack ] || args=()
    (cd "$work/blank" && env -i PATH="$PATH" LOCPATH="$work/locales" "${environment[@]}" "$@" "$program" "${args[@]}" \
        >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ $status -eq 2 ] || fail "$what: ${program##*/} in $setting: status $status, not 2${*:+ (run by $*)}: $(cat "$work/err")"
}

# speaks WHAT WHO LANGUAGE: the diagnostic that refused left is in LANGUAGE: ja, Japanese (kana
# in it); en, English (something said, and nothing past printable ASCII).
speaks() {
    case $3 in
    ja) LC_ALL=C.UTF-8 grep -q -P '[\x{3040}-\x{30ff}]' "$work/err" || fail "$1: $2 is not Japanese: $(cat "$work/err")" ;;
    en) [ -s "$work/err" ] && ! LC_ALL=C grep -q '[^ -~]' "$work/err" ||
        fail "$1: $2 is not in English: $(cat -v "$work/err")" ;;
    esac
}

# buildinfo_glibc PRESET: the version of glibc that the preset's build links, from BUILDINFO:
# the version there of the package that holds the compiler's libc.a (a cross compiler's is
# glibc's with "cross1" after it).
buildinfo_glibc() {
    local libc package
    libc=$(readlink -f "$("$(cpack_setting "$1" CPACK_QJBMP_COMPILER)" -print-file-name=libc.a)")
    package=$(dpkg-query -S "$libc" | head -n1 | cut -d: -f1)
    sed -n "s/^  $package \(.*\)cross[0-9]*\$/\1/p; t; s/^  $package //p" "$buildinfo"
}

# notices_versions WHAT FILE PRESET: each version the notices FILE name is that of a package
# the preset's build read, as BUILDINFO has it: glibc's, each "BUILDINFO names it for PACKAGE
# (VERSION)" a line of BUILDINFO and the source's version glibc's of it, one version each;
# zlib's, the upstream version of the package whose zlib.h the build read.
notices_versions() {
    local what=$1 file=$2 preset=$3 package packageVersion glibc zlibPackage zlib named
    tr -d '\r' <"$file" >"$work/versions"
    glibc=$(buildinfo_glibc "$preset")
    while read -r package packageVersion; do
        grep -q -x -F "  $package $packageVersion" "$buildinfo" ||
            fail "$what: its notices name $package $packageVersion, which BUILDINFO does not"
        [ "${packageVersion%cross[0-9]*}" = "$glibc" ] || fail "$what: its notices name glibc's $package $packageVersion, not $glibc"
    done < <(sed -n 's/^BUILDINFO names it for \([^ ]*\) (\([^ ()]*\))\.$/\1 \2/p' "$work/versions")
    grep -q -x -F "  apt-get source glibc=$glibc" "$work/versions" || fail "$what: its notices' glibc source is not glibc=$glibc"
    named=$(grep -c -F 'glibc=' "$work/versions" || true)
    [ "$named" -eq 1 ] || fail "$what: its notices name a glibc source $named times"
    zlibPackage=$(dpkg-query -S "$(build_setting "$preset" ZLIB_INCLUDE_DIR)/zlib.h" | head -n1 | cut -d: -f1)
    zlib=$(sed -n "s/^  $zlibPackage //p" "$buildinfo" | sed 's/^[0-9]*://; s/[.+~]dfsg.*//; s/-[^-]*$//')
    [ -n "$zlib" ] || fail "$what: BUILDINFO has no $zlibPackage"
    ! grep -o 'zlib [0-9][0-9.]*' "$work/versions" | grep -v -x -F "zlib $zlib" >"$work/other" ||
        fail "$what: its notices name $(head -n1 "$work/other"), where the build read $zlibPackage of zlib $zlib"
    pass "$what: the notices' versions are those of the packages the build read: glibc $glibc, zlib $zlib"
}

# build_setting PRESET NAME: a setting of the preset's build, from its CMake cache.
build_setting() { sed -n "s/^$2:[A-Z]*=//p" "build-$1/CMakeCache.txt"; }

# static_kind PRESET: how the tar.gz's programs are linked: static PIEs where the build's C
# library has the start file for one (rcrt1.o), else static and not PIE.
static_kind() {
    if [ "$("$(cpack_setting "$1" CPACK_QJBMP_COMPILER)" -print-file-name=rcrt1.o)" = rcrt1.o ]; then
        echo "static, not PIE"
    else
        echo "static PIEs"
    fi
}

# elf_hardening WHAT PROGRAM BUILT PRESET: the Linux PROGRAM of an artefact is hardened: a PIE
# (but where the C library cannot make a static one: see static_kind), relro, bind now; and
# BUILT, the build's own copy of it (the same bytes, once stripped by the build's own strip),
# shows in its code what the compiler added (one function of ours, complain, as the witness,
# which keeps an array on its stack and formats into it): the stack protector's canary,
# FORTIFY's checked vsnprintf, and the processor's control-flow protection: x86_64's landing
# pad (endbr64, -fcf-protection), 64-bit Arm's signed return address (paciasp, which is a
# branch target too: -mbranch-protection=standard); 32-bit Arm has none. Whether the kernel
# may enforce that too is marked in the program's notes; Debian's C library start files lack
# the mark, so no build has it, and this says so.
elf_hardening() {
    local what=$1 program=$2 built=$3 preset=$4 name features processor protection
    name=$(basename "$program")
    "$(build_setting "$preset" CMAKE_STRIP)" -o "$work/stripped" "$built" && cmp -s "$work/stripped" "$program" ||
        fail "$what: $name is not $built stripped"
    if readelf -h "$program" | grep -q 'DYN (Position-Independent Executable'; then
        readelf -d "$program" | grep -q BIND_NOW || fail "$what: $name is not linked with -z now"
    else
        [ "$(static_kind "$preset")" = "static, not PIE" ] || fail "$what: $name is not a PIE"
    fi
    readelf -l "$program" | grep -q GNU_RELRO || fail "$what: $name is not linked with -z relro"
    "$(build_setting "$preset" CMAKE_OBJDUMP)" -d --no-show-raw-insn "$built" |
        awk '/^[0-9a-f]+ <_Z8complainPKcz>:$/ { on = 1; next } on && /^$/ { on = 0 } on' >"$work/complain"
    [ -s "$work/complain" ] || fail "$what: $built has no function complain to look at"
    grep -q '<__stack_chk_fail' "$work/complain" || fail "$what: $name has no stack protector"
    grep -q '<_*vsnprintf_chk' "$work/complain" || fail "$what: $name is not built with _FORTIFY_SOURCE"
    processor=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
    case $processor in
    *X86-64)
        grep -q '%fs:0x28' "$work/complain" || fail "$what: $name's stack protector has no canary"
        head -n1 "$work/complain" | grep -q endbr64 || fail "$what: $name is not built with -fcf-protection"
        protection="-fcf-protection (endbr64)"
        ;;
    AArch64)
        head -n1 "$work/complain" | grep -q paciasp || fail "$what: $name is not built with -mbranch-protection"
        protection="-mbranch-protection=standard (paciasp)"
        ;;
    ARM) protection="no control-flow protection (none for 32-bit Arm)" ;;
    *) fail "$what: $name is for $processor, which this check does not know" ;;
    esac
    features=$(readelf -n "$program" | sed -n 's/.*\(x86\|AArch64\) feature: //p')
    pass "$what: $name ($processor): $(readelf -h "$program" | grep -q 'DYN (' && echo "PIE, bind now" || echo "not PIE"), relro," \
        "stack protector, FORTIFY, $protection; marked for the kernel: ${features:-nothing (the start files of the C library are not)}"
}
