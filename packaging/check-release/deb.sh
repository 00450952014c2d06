# shellcheck shell=bash
# The .deb, of the x86_64 build and of each Arm one: its fields, its files, Debian's copyright
# and changelog, the user's texts, the tar.gz's static programs, nothing for lintian to find
# but what its overrides say, the programs at work, and the package installed on the oldest
# Debian it is for, in a fresh system that leaves out the doc folder and the man pages.
. packaging/check-release/common.sh
. packaging/check-release/texts.sh
. packaging/check-release/web.sh
. packaging/check-release/linux.sh
. tests/fresh-system.sh

# check_deb PRESET TGZPRESET ARCH: the .deb of the preset's build, whose programs are ARCH's (as
# the tar.gz names it) and the same as those of TGZPRESET's build (the tar.gz's); a cross-built
# one's run under qemu. The steps after it read its locals.
check_deb() {
    local preset=$1 tgzPreset=$2 arch=$3 deb debArch here emu=() doc=./usr/share/doc/qjbmp data=./usr/share/qjbmp
    deb=$(artefact "$preset")
    debArch=${deb%.deb}
    debArch=${debArch##*_}
    read -r -a emu <<<"$(emulator "$preset")"
    deb_fields
    deb_contents
    deb_copyright
    deb_texts
    deb_binaries
    wide_file_calls "$deb" "$preset"
    deb_language
    deb_lintian
    mkdir "$work/deb-example-$debArch" "$work/deb-example-$debArch/qjimg"
    cp "$work/deb-$debArch/$data/example/QJbmp.dat" "$work/deb-example-$debArch/"
    linux_programs "$deb" "$work/deb-example-$debArch" "$here" "${emu[@]}"
    no_build_path "$deb" "$work/deb-$debArch"
    deb_oldest
}

# field NAME: the .deb's control field NAME.
field() { dpkg-deb -f "dist/$deb" "$1"; }

deb_fields() {
    [ "$(field Package)" = qjbmp ] || fail "$deb: Package is not qjbmp"
    [ "$(field Version)" = "$version" ] || fail "$deb: Version is not $version"
    [ "$(field Architecture)" = "$debArch" ] && [ "$(cpack_setting "$preset" CPACK_DEBIAN_PACKAGE_ARCHITECTURE)" = "$debArch" ] ||
        fail "$deb: Architecture is not $debArch, as its name says"
    [ "$(field Section)" = graphics ] || fail "$deb: no Section graphics"
    [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$deb: Maintainer is not a name and an address"
    [ -z "$(field Depends)" ] && [ -z "$(field Pre-Depends)" ] ||
        fail "$deb: Depends is '$(field Depends)$(field Pre-Depends)', where its static programs need nothing"
    [ -n "$(field Description)" ] || fail "$deb: no Description"
    pass "$deb: Package, Version, Architecture, Section, Maintainer, no Depends (static programs), Description"
}

# Exactly its files, unpacked into $work/deb-ARCH.
deb_contents() {
    local installs
    dpkg-deb --contents "dist/$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
    mapfile -t installs < <(installed ./usr vendor-completions)
    same_entries "$deb" "${installs[@]}" "$doc/README" \
        "$doc/README-ja" "$doc/THIRD-PARTY-NOTICES" "$doc/copyright" "$doc/changelog.gz" "$data/example/QJbmp.dat" \
        "$data/qjbmp.html" ./usr/share/lintian/overrides/qjbmp
    dpkg-deb -x "dist/$deb" "$work/deb-$debArch"
    here="$work/deb-$debArch/usr"
}

# copyright-format 1.0, with LICENSE's holders and text; the changelog's first entry this
# version, its changes packaging/CHANGELOG.in's; a paragraph for stb, compiled in, and in the
# header the GCC runtime's licence and Exception and glibc's: libstdc++ for qjbmp-pack and
# qjbmp-sheet alone, libgcc for all, as each program's link map says what it took (and
# qjbmp-unpack's build's copy, with its symbols, has none of std::); every licence paragraph
# one that a Files paragraph names.
deb_copyright() {
    local copyright="$work/deb-$debArch/$doc/copyright"
    [ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$deb: copyright is not in copyright-format 1.0"
    grep -q '^Files: \*$' "$copyright" && grep -q "^License: $license\$" "$copyright" &&
        grep -q "^Copyright: $(grep -m1 '^Copyright ' LICENSE | sed 's/^Copyright ([cC]) //')\$" "$copyright" ||
        fail "$deb: copyright has no Files: *, Copyright: of LICENSE's holders, License: $license"
    sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /' >"$work/licence-text"
    sed -n '/^ Permission/,/^$/p' "$copyright" | sed '/^$/d' | cmp -s - "$work/licence-text" || fail "$deb: copyright's licence text is not LICENSE's"
    zcat "$work/deb-$debArch/$doc/changelog.gz" | head -n1 | grep -q "^qjbmp ($version) " || fail "$deb: changelog's first entry is not $version"
    zcat "$work/deb-$debArch/$doc/changelog.gz" | sed -n '3,/^ -- /p' | sed '$d' | sed '${/^$/d}' >"$work/changes"
    diff "$work/changes" <(tail -n +3 packaging/CHANGELOG.in) >/dev/null || fail "$deb: changelog's changes are not packaging/CHANGELOG.in's"
    grep -q '^Files: src/picture/stb.cpp$' "$copyright" && grep -q '^License: MIT or public-domain$' "$copyright" &&
        grep -q '^License: public-domain$' "$copyright" && grep -q '^ GCC RUNTIME LIBRARY EXCEPTION' "$copyright" &&
        grep -q '^ its paragraph below), the GNU C++ library (libstdc++) and zlib (Zlib);$' "$copyright" &&
        grep -q '^ every program holds the GCC runtime (libgcc) and the GNU C$' "$copyright" &&
        grep -q '^ /usr/share/common-licenses/LGPL-2.1; where its source is' "$copyright" ||
        fail "$deb: copyright has no paragraph for stb, or not the runtimes' terms for the programs that hold them"
    runtimes "$deb" "$preset"
    nm -C "build-$preset/qjbmp-unpack" >"$work/symbols"
    ! grep -q 'std::' "$work/symbols" || fail "$deb: qjbmp-unpack holds libstdc++, which copyright says it does not"
    awk -v RS= '/^Files: / { if (match($0, /(^|\n)License: [^\n]*/)) { names = substr($0, RSTART, RLENGTH); sub(/.*License: /, "", names)
            n = split(names, parts, / (or|and) /); for (i = 1; i <= n; i++) used[parts[i]] = 1 } }
        /^License: / { name = $0; sub(/^License: /, "", name); sub(/\n.*/, "", name); alone[name] = 1 }
        END { for (name in alone) if (!(name in used)) print " " name }' "$copyright" >"$work/unused"
    [ ! -s "$work/unused" ] || fail "$deb: copyright's licence paragraphs that no Files paragraph names:$(cat "$work/unused")"
    grep -q '^ The web page qjbmp.html holds, compiled into its module, stb too, the WASI C$' "$copyright" ||
        fail "$deb: copyright does not say what the web page's module holds"
}

# The notices (glibc's with where its source is, of the version the build linked), the
# user's README and README-ja, for Debian 11 and Ubuntu 20.04 or later as they and the
# description say (deb_oldest installs it there), the example and the page, in
# /usr/share/qjbmp as the READMEs say.
deb_texts() {
    local readme
    notices "$work/deb-$debArch/$doc/THIRD-PARTY-NOTICES" page "glibc=$(buildinfo_glibc "$preset")"
    notices_versions "$deb" "$work/deb-$debArch/$doc/THIRD-PARTY-NOTICES" "$preset"
    for readme in README README-ja; do
        # README-ja lists them with the Japanese comma
        grep -q "Debian 11\(, \|、\)Ubuntu 20.04.*($debArch)" "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say which systems it is for"
        grep -q 'bash-completion' "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say what the completions need"
        grep -q -F "cp /usr/share/qjbmp/example/QJbmp.dat ." "$work/deb-$debArch/$doc/$readme" &&
            grep -q -F "/usr/share/qjbmp/qjbmp.html" "$work/deb-$debArch/$doc/$readme" ||
            fail "$deb: $readme does not say the example and the page are in /usr/share/qjbmp"
    done
    field Description | grep -q 'For Debian 11, Ubuntu 20.04 or later\.' || fail "$deb: Description does not say which systems it is for"
    user_readme "$work/deb-$debArch/$doc/README" "qjbmp $version for Linux ($arch)" "${readmeSections[@]}"
    user_readme "$work/deb-$debArch/$doc/README-ja" "qjbmp $version Linux ($arch) 版" "${readmeSectionsJa[@]}"
    lf_readme "$work/deb-$debArch/$doc/README"
    lf_readme "$work/deb-$debArch/$doc/README-ja"
    cmp -s "$work/deb-$debArch/$data/example/QJbmp.dat" example/QJbmp.dat || fail "$deb: the example is not the example"
    same_page "$work/deb-$debArch/$data/qjbmp.html" "$deb"
    pass "$deb: copyright (copyright-format 1.0, LICENSE's; stb, GCC runtime, glibc), changelog.gz of $version (CHANGELOG's" \
        "changes), THIRD-PARTY-NOTICES, the user's README and README-ja (UTF-8, LF; Debian 11, Ubuntu 20.04)," \
        "the example and qjbmp.html in /usr/share/qjbmp"
}

# The tar.gz's programs, byte for byte (static and hardened as it checks them), stripped as
# Debian strips them.
deb_binaries() {
    local program binary
    for program in "${programs[@]}"; do
        binary="$here/bin/$program"
        elf_hardening "$deb" "$binary" "build-$preset/$program" "$preset"
        cmp -s "$binary" "$work/tgz-$arch/$(artefact "$tgzPreset" | sed 's/\.tar\.gz$//')/bin/$program" ||
            fail "$deb: $program is not the tar.gz's"
        ! readelf -S "$binary" | grep -q -F -e ' .comment' -e ' .note ' || fail "$deb: $program keeps .comment"
    done
    pass "$deb: ${programs[*]}: the tar.gz's static programs, byte for byte; no .comment"
}

# Their language as the static programs': the catalogue built in, the locale read by the
# program itself (so LANGUAGE counts beside C.UTF-8 with every glibc), Japanese only in a
# UTF-8 locale.
deb_language() {
    local setting program
    for setting in "LANG=C.UTF-8 LANGUAGE=ja" LANG=ja_JP.UTF-8 LANG=ja_JP.eucJP LC_ALL=C; do
        for program in "${programs[@]}"; do
            refused "$deb" "$setting" "$here/bin/$program" "${emu[@]}"
            case $setting in
            *UTF-8*) speaks "$deb" "$program in $setting" ja ;;
            *) speaks "$deb" "$program in $setting" en ;;
            esac
        done
    done
    pass "$deb: ${programs[*]} in C.UTF-8 with LANGUAGE=ja and in ja_JP.UTF-8 Japanese, in ja_JP.eucJP and C English"
}

# lintian, with its informational tags (the hardening ones among them): any finding fails but
# those the package's overrides name (static programs), each override used.
deb_lintian() {
    lintian --display-info --tag-display-limit 0 "dist/$deb" >"$work/lintian" 2>&1 || true
    grep -v -x 'running with root privileges is not recommended!' "$work/lintian" >"$work/findings" || true
    [ ! -s "$work/findings" ] || fail "$deb: lintian finds: $(cat "$work/findings")"
    lintian --display-info --show-overrides --tag-display-limit 0 "dist/$deb" 2>&1 | grep '^O: ' >"$work/overridden" || true
    # (an override for some architectures alone names them: qjbmp [amd64 arm64]: ...)
    [ "$(wc -l <"$work/overridden")" -eq "$(grep -c -E "^qjbmp( \[([a-z0-9 ]* )?$debArch( [a-z0-9 ]*)?\])?: " packaging/lintian-overrides)" ] ||
        fail "$deb: lintian's overrides for $debArch do not each meet a finding: $(cat "$work/overridden")"
    pass "$deb: lintian, informational tags too, finds nothing but what its overrides say:" \
        "$(sed 's/^O: qjbmp[^:]*: //' "$work/overridden" | paste -sd';' - | sed 's/;/; /g')"
}

# runtimes WHAT PRESET: what the notices and the copyright say of the runtimes, as the link map
# of each program of the preset's build has it: libgcc in every program, libstdc++ in
# qjbmp-pack and qjbmp-sheet, none in qjbmp-unpack.
runtimes() {
    local what=$1 preset=$2 program map
    for program in "${programs[@]}"; do
        map="build-$preset/$program.map"
        grep -q '/libgcc\(_eh\)\{0,1\}\.a(' "$map" || fail "$what: $program holds no libgcc, which its notices say it does"
        if [ "$program" = qjbmp-unpack ]; then
            ! grep -q '/libstdc++\.a(' "$map" || fail "$what: $program holds libstdc++, which its notices say it does not"
        else
            grep -q '/libstdc++\.a(' "$map" || fail "$what: $program holds no libstdc++, which its notices say it does"
        fi
    done
}

# The package on the oldest Debian it is for (Debian 11, bullseye), in a fresh minimal system,
# as a minimized image has it: dpkg told to leave out /usr/share/doc/* and /usr/share/man/*
# (path-exclude). dpkg installs it (a foreign architecture's as such, its programs run under
# qemu, copied in); the README's first steps work there, with the example from
# /usr/share/qjbmp, which holds the page too; it is purged without a trace.
deb_oldest() {
    local image root="$work/bullseye-$debArch" run reason native
    reason=$(fresh_ready) || fail "$deb: no fresh Debian 11 to install it on: $reason"
    image=$(fresh_image bullseye "$work") || fail "$deb: no fresh Debian 11"
    fresh_unpack "$image" "$root"
    printf '%s\n' 'path-exclude=/usr/share/doc/*' 'path-exclude=/usr/share/man/*' >"$root/etc/dpkg/dpkg.cfg.d/excludes"
    cp "dist/$deb" "$root/tmp/"
    run=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root)
    native=$("${run[@]}" dpkg --print-architecture)
    [ "$debArch" = "$native" ] || "${run[@]}" dpkg --add-architecture "$debArch"
    "${run[@]}" dpkg -i "/tmp/$deb" >"$work/dpkg" 2>&1 || fail "$deb: dpkg cannot install it on Debian 11: $(cat "$work/dpkg")"
    [ ! -e "$root/usr/share/doc/qjbmp" ] && [ ! -e "$root/usr/share/man/man1/qjbmp-unpack.1.gz" ] ||
        fail "$deb: the Debian 11 system did not leave out the doc folder and the man pages"
    [ ${#emu[@]} -eq 0 ] || cp "$(command -v "${emu[0]}")" "$root/usr/bin/"
    "${run[@]}" sh -c "mkdir -p ~/qjbmp-example/qjimg && cd ~/qjbmp-example && cp /usr/share/qjbmp/example/QJbmp.dat . &&
        ${emu[0]:+${emu[0]##*/} /usr/bin/}qjbmp-unpack && ${emu[0]:+${emu[0]##*/} /usr/bin/}qjbmp-pack -o new.dat && cmp new.dat QJbmp.dat" \
        >"$work/steps" 2>&1 || fail "$deb: the README's first steps fail on Debian 11: $(cat "$work/steps")"
    diff -r "$work/expected" "$root/root/qjbmp-example/qjimg" >/dev/null || fail "$deb: on Debian 11 the bitmaps are not the example's"
    [ -f "$root/usr/share/qjbmp/qjbmp.html" ] || fail "$deb: on Debian 11 without the doc folder, no page"
    "${run[@]}" dpkg --purge qjbmp >"$work/dpkg" 2>&1 || fail "$deb: dpkg cannot purge it on Debian 11: $(cat "$work/dpkg")"
    [ ! -e "$root/usr/share/qjbmp" ] && [ ! -e "$root/usr/bin/qjbmp-unpack" ] || fail "$deb: purged on Debian 11, it leaves files"
    rm -rf --one-file-system "$root"
    pass "$deb: installed on a fresh Debian 11 ($native${emu[0]:+, $debArch under ${emu[0]##*/}}) that leaves out" \
        "/usr/share/doc/* and /usr/share/man/*: the README's first steps with /usr/share/qjbmp/example, the page there, purged clean"
}
