# shellcheck shell=bash
# The Linux tar.gz, of the x86_64 build and of each Arm one: exactly its files in one top
# folder, root's, of the release's time and plain modes; the user's texts; static programs,
# hardened, at work; and their language with nothing of the host.
. packaging/check-release/common.sh
. packaging/check-release/texts.sh
. packaging/check-release/web.sh
. packaging/check-release/linux.sh

# check_tgz PRESET: the tar.gz of the preset's build; a cross-built one's programs run under
# the emulator its build names (qemu-user-static). The steps after it read its locals.
check_tgz() {
    local preset=$1 tgz top arch here emu=() glibc
    tgz=$(artefact "$preset")
    top=${tgz%.tar.gz}
    arch=${top##*-linux-}
    here="$work/tgz-$arch/$top"
    read -r -a emu <<<"$(emulator "$preset")"
    glibc=$(buildinfo_glibc "$preset")
    tgz_contents
    tgz_texts
    tgz_static
    linux_programs "$tgz" "$here/example" "$here" "${emu[@]}"
    help_fits "$tgz" "$here/bin" "${emu[@]}"
    tgz_language
    tgz_local
    no_build_path "$tgz" "$work/tgz-$arch"
}


# one_architecture WHAT FILE ARCH...: FILE names each ARCH, and no other architecture of the
# release's Linux packages.
one_architecture() {
    local what=$1 file=$2 other
    shift 2
    for other in x86_64 amd64 aarch64 arm64 armhf; do
        if [[ " $* " == *" $other "* ]]; then
            grep -q -w -F "$other" "$file" || fail "$what: $(basename "$file") does not name $other"
        else
            ! grep -q -w -F "$other" "$file" || fail "$what: $(basename "$file") names $other: $(grep -m1 -w -F "$other" "$file")"
        fi
    done
}

# Exactly its files, every entry owned by root, of the release's time stamp, a plain mode.
tgz_contents() {
    local stamp installs
    tar -tzf "dist/$tgz" >"$work/listing"
    mapfile -t installs < <(installed "$top" site-functions)
    same_entries "$tgz" "$top/" "$top/bin/" "$top/share/" "$top/share/man/" "$top/share/man/man1/" \
        "$top/share/man/ja/" "$top/share/man/ja/man1/" "$top/share/bash-completion/" \
        "$top/share/bash-completion/completions/" "$top/share/zsh/" "$top/share/zsh/site-functions/" \
        "$top/share/fish/" "$top/share/fish/vendor_completions.d/" "${installs[@]}" "$top/share/doc/" "$top/share/doc/qjbmp/" \
        "$top/share/doc/qjbmp/THIRD-PARTY-NOTICES" "$top/share/doc/qjbmp/qjbmp.html" "$top/README" "$top/README-ja" "$top/LICENSE" \
        "$top/CHANGELOG" "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/"
    stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
    TZ=UTC tar -tzvf "dist/$tgz" --numeric-owner --full-time | awk '{ print $1, $2, $4, $5 }' | sort -u >"$work/entries"
    ! grep -v -q -e "^drwxr-xr-x 0/0 $stamp\$" -e "^-rwxr-xr-x 0/0 $stamp\$" -e "^-rw-r--r-- 0/0 $stamp\$" "$work/entries" ||
        fail "$tgz: entries not all root's, of the time $stamp, mode 755 or 644: $(tr '\n' ' ' <"$work/entries")"
    pass "$tgz: one top folder; every entry root's, of the time $stamp UTC, mode 755 or 644"
    mkdir "$work/tgz-$arch"
    tar -xzf "dist/$tgz" -C "$work/tgz-$arch"
}

# The licence, the user's README and README-ja (UTF-8, LF; any $arch Linux, and how the
# programs are linked), the example, the notices (glibc's with it), the CHANGELOG, the page.
tgz_texts() {
    local readme
    same_licence "$here/LICENSE"
    user_readme "$here/README" "qjbmp $version for Linux ($arch)" "${readmeSections[@]}"
    user_readme "$here/README-ja" "qjbmp $version Linux ($arch) 版" "${readmeSectionsJa[@]}"
    for readme in README README-ja; do
        lf_readme "$here/$readme"
        grep -q 'iconv -f CP932' "$here/$readme" || fail "$tgz: $readme does not say how to read the message"
        # shellcheck disable=SC2016 # the README's command, as it is written there
        grep -q -F 'for f in share/bash-completion/completions/*; do . "$f"; done' "$here/$readme" ||
            fail "$tgz: $readme does not say how to have bash read the completions"
    done
    cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$tgz: example/QJbmp.dat is not the example"
    grep -A1 'so they run as they are, from this folder$' "$here/README" | tail -n1 | grep -q -w -F "$arch" &&
        grep 'ならどれでもそのまま' "$here/README-ja" | grep -q -w -F "$arch" ||
        fail "$tgz: README or README-ja does not say it runs on any $arch Linux"
    one_architecture "$tgz" "$here/README" "$arch"
    one_architecture "$tgz" "$here/README-ja" "$arch"
    grep -A1 '^Linked statically into every program, so that they run on any$' "$here/share/doc/qjbmp/THIRD-PARTY-NOTICES" |
        tail -n1 | grep -q -w -F "$arch" || fail "$tgz: THIRD-PARTY-NOTICES does not say glibc makes them run on any $arch Linux"
    if [ "$(static_kind "$preset")" = "static PIEs" ]; then
        grep -q '^They are static PIEs' "$here/README" && grep -q '静的 PIE' "$here/README-ja"
    else
        grep -q 'not position-independent' "$here/README" && grep -q 'PIE ではありません' "$here/README-ja"
    fi || fail "$tgz: README or README-ja does not say that its programs are $(static_kind "$preset")"
    notices "$here/share/doc/qjbmp/THIRD-PARTY-NOTICES" gpl3 "lgpl=$glibc" page
    notices_versions "$tgz" "$here/share/doc/qjbmp/THIRD-PARTY-NOTICES" "$preset"
    changelog "$here/CHANGELOG"
    same_page "$here/share/doc/qjbmp/qjbmp.html" "$tgz"
    pass "$tgz: LICENSE, the user's README and README-ja (UTF-8, LF; any $arch Linux), the example," \
        "THIRD-PARTY-NOTICES (stb, GCC runtime, glibc $glibc with its source and relinking), CHANGELOG, qjbmp.html"
}

# Static (PIEs where the C library can make them): nothing of the system loaded, whatever its
# C library; and hardened.
tgz_static() {
    local program
    for program in "${programs[@]}"; do
        file -b "$here/bin/$program" | grep -q -e 'static-pie linked' -e 'statically linked' || fail "$tgz: $program is not static"
        [ "$(readelf -d "$here/bin/$program" | grep -c NEEDED || true)" -eq 0 ] || fail "$tgz: $program needs shared libraries"
        elf_hardening "$tgz" "$here/bin/$program" "build-$preset/$program" "$preset"
    done
    pass "$tgz: ${programs[*]}: $(static_kind "$preset"), no shared library needed"
    wide_file_calls "$tgz" "$preset"
}

# Installed for one user as the READMEs say, bin and share copied into ~/.local of a new home:
# with ~/.local/bin on PATH, man finds the manual pages (the Japanese ones in a Japanese
# locale), bash-completion loads the bash completion when it is first asked for, fish finds
# its completions by itself.
tgz_local() {
    local home="$work/home-$arch" program page locale environment
    rm -rf "$home"
    mkdir -p "$home/.local" "$work/fish-here"
    cp -r "$here/bin" "$here/share" "$home/.local/"
    own_locales
    environment=(env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" LOCPATH="$work/locales")
    for program in "${programs[@]}"; do
        for locale in C.UTF-8:man1 ja_JP.UTF-8:ja/man1; do
            page=$("${environment[@]}" LANG="${locale%%:*}" man -w "$program" 2>&1) || true
            [ "$page" = "$home/.local/share/man/${locale#*:}/$program.1.gz" ] ||
                fail "$tgz: copied into ~/.local, man -w $program in ${locale%%:*} finds '$page'"
        done
        # shellcheck disable=SC2016 # the arguments of the shells run here
        [ "$("${environment[@]}" bash -c '. /usr/share/bash-completion/bash_completion && __load_completion "$1" && complete -p "$1"' \
            bash "$program")" = "complete -F _${program//-/_} $program" ] ||
            fail "$tgz: copied into ~/.local, bash-completion does not find $program's completion"
        # shellcheck disable=SC2016 # fish's own variable
        (cd "$work/fish-here" && "${environment[@]}" fish -c 'complete -C "$argv[1] --ve"' "$program") | grep -q '^--version' ||
            fail "$tgz: copied into ~/.local, fish does not find $program's completion"
    done
    pass "$tgz: bin and share copied into ~/.local: man finds the pages (English, Japanese), bash-completion and fish" \
        "the completions"
}

# Their language, with nothing of the host: in non-UTF-8 Japanese locales (own_locales) each
# program answers at once, in English, and strace finds no shared object, gconv module or
# locale file opened; in ja_JP.UTF-8 it speaks Japanese, as a copy alone in another folder
# too. The programs of a cross build run under qemu, which traces their system calls itself
# (-strace) and takes a little longer to start. Besides, the locales the tests use: C, and
# C.UTF-8 with LANGUAGE=ja (Japanese); and in both Japanese settings each program's common
# refusals are Japanese throughout, the system's reasons too (tests/check-japanese-reasons.sh).
tgz_language() {
    local tracer wait=1 setting locale folder program
    rm -rf "$work/alone"
    mkdir -p "$work/alone"
    cp "$here/bin/"* "$work/alone/"
    # shellcheck disable=SC2054 # one argument, strace's list of calls
    tracer=(strace -f -o "$work/trace" -e trace=%file,open,openat)
    [ ${#emu[@]} -eq 0 ] || { tracer=("${emu[@]}" -strace -D "$work/trace") && wait=5; }
    for setting in LANG=ja_JP.eucJP LANG=ja_JP.SJIS LANG=ja_JP.UTF-8 LC_ALL=C "LANG=C.UTF-8 LANGUAGE=ja"; do
        locale=${setting#*=}
        folder="$here/bin"
        [ "$locale" = ja_JP.eucJP ] || [ "$locale" = ja_JP.SJIS ] || [ "$locale" = C ] || { locale=ja_JP.UTF-8 && folder="$work/alone"; }
        for program in "${programs[@]}"; do
            rm -f "$work/trace"
            refused "$tgz" "$setting" "$folder/$program" timeout "$wait" "${tracer[@]}"
            if grep -E '\.so[.0-9]*"|gconv|/locale|locale\.alias|LC_[A-Z]' "$work/trace" | grep -v execve >"$work/opened"; then
                fail "$tgz: $program in $setting opens what the host has: $(head -n3 "$work/opened")"
            fi
            if [ "$locale" = ja_JP.UTF-8 ]; then
                speaks "$tgz" "$program alone in $setting" ja
            else
                speaks "$tgz" "$program in $setting" en
                grep -q -e "unknown option" -e "blank line" "$work/err" || fail "$tgz: $program in $setting is not in English: $(cat -v "$work/err")"
            fi
        done
    done
    bash tests/check-japanese-reasons.sh "$here/bin" "${emu[@]}" >"$work/reasons" 2>&1 ||
        fail "$tgz: a refusal in Japanese is not Japanese throughout: $(cat "$work/reasons")"
    pass "$tgz: ${programs[*]} in ja_JP.eucJP, ja_JP.SJIS and C: English at once; in ja_JP.UTF-8 and C.UTF-8 with" \
        "LANGUAGE=ja Japanese, copied alone into another folder; in each no shared object, gconv module or locale file" \
        "opened (${tracer[0]}${emu[0]:+ -strace}); their common refusals Japanese throughout, the system's reasons too"
}
