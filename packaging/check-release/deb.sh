# shellcheck shell=bash
# The .deb, of the x86_64 build and of each Arm one: its fields, its files, Debian's copyright
# and changelog, the user's texts, programs hardened as Debian builds them and speaking as the
# static ones do, nothing for lintian to find, and the programs at work.
. packaging/check-release/common.sh
. packaging/check-release/texts.sh
. packaging/check-release/web.sh
. packaging/check-release/linux.sh

# check_deb PRESET ARCH: the .deb of the preset's build, whose programs are ARCH's (as the
# tar.gz names it); a cross-built one's run under qemu with the target's C library. The steps
# after it read its locals.
check_deb() {
    local preset=$1 arch=$2 deb debArch here emu=() doc=./usr/share/doc/qjbmp
    deb=$(artefact "$preset")
    debArch=${deb%.deb}
    debArch=${debArch##*_}
    read -r -a emu <<<"$(emulator "$preset")"
    deb_fields
    deb_contents
    deb_copyright
    deb_texts
    deb_binaries
    deb_language
    deb_lintian
    mkdir "$work/deb-example-$debArch" "$work/deb-example-$debArch/qjimg"
    cp "$work/deb-$debArch/$doc/examples/QJbmp.dat" "$work/deb-example-$debArch/"
    linux_programs "$deb" "$work/deb-example-$debArch" "$here" "${emu[@]}"
    no_build_path "$deb" "$work/deb-$debArch"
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
    [[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\),\ zlib1g\ \(\>=\ [0-9:.]+\)$ ]] ||
        fail "$deb: Depends is '$(field Depends)', not libc6 and zlib1g as the binaries need"
    [ -n "$(field Description)" ] || fail "$deb: no Description"
    pass "$deb: Package, Version, Architecture, Section, Maintainer, Depends ($(field Depends)), Description"
}

# Exactly its files, unpacked into $work/deb-ARCH.
deb_contents() {
    local installs
    dpkg-deb --contents "dist/$deb" | awk '$1 !~ /^d/ { print $6 }' >"$work/listing"
    mapfile -t installs < <(installed ./usr)
    same_entries "$deb" "${installs[@]}" "$doc/README" \
        "$doc/README-ja" "$doc/THIRD-PARTY-NOTICES" "$doc/copyright" "$doc/changelog.gz" "$doc/examples/QJbmp.dat" \
        "$doc/qjbmp.html" ./usr/share/doc-base/qjbmp
    dpkg-deb -x "dist/$deb" "$work/deb-$debArch"
    here="$work/deb-$debArch/usr"
}

# copyright-format 1.0, with LICENSE's holders and text; the changelog's first entry this
# version, its changes packaging/CHANGELOG.in's; a paragraph for stb, compiled in, and the GCC
# runtime's licence and Exception in the header, for qjbmp-pack and qjbmp-sheet alone:
# qjbmp-unpack holds nothing of libstdc++ (its build's copy, with its symbols, has none of
# std::); every licence paragraph one that a Files paragraph names.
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
        grep -q '^ libgcc); qjbmp-unpack uses the C library alone\.' "$copyright" ||
        fail "$deb: copyright has no paragraph for stb, or not the GCC runtime's terms for the programs that hold it"
    nm -C "build-$preset/qjbmp-unpack" >"$work/symbols"
    ! grep -q 'std::' "$work/symbols" || fail "$deb: qjbmp-unpack holds libstdc++, which copyright says it does not"
    nm -C "build-$preset/qjbmp-pack" >"$work/symbols"
    grep -q 'std::' "$work/symbols" || fail "$deb: qjbmp-pack holds no libstdc++ (nm cannot read it?)"
    awk -v RS= '/^Files: / { if (match($0, /(^|\n)License: [^\n]*/)) { names = substr($0, RSTART, RLENGTH); sub(/.*License: /, "", names)
            n = split(names, parts, / (or|and) /); for (i = 1; i <= n; i++) used[parts[i]] = 1 } }
        /^License: / { name = $0; sub(/^License: /, "", name); sub(/\n.*/, "", name); alone[name] = 1 }
        END { for (name in alone) if (!(name in used)) print " " name }' "$copyright" >"$work/unused"
    [ ! -s "$work/unused" ] || fail "$deb: copyright's licence paragraphs that no Files paragraph names:$(cat "$work/unused")"
    grep -q '^ The web page qjbmp.html holds, compiled into its module, stb too, the WASI C$' "$copyright" ||
        fail "$deb: copyright does not say what the web page's module holds"
}

# The notices, the user's README and README-ja, for Debian 12 (glibc 2.36) and Ubuntu 24.04
# (2.39) or later as they and the description say (Depends asks for no newer C library), the
# example and the page.
deb_texts() {
    local needed readme
    notices "$work/deb-$debArch/$doc/THIRD-PARTY-NOTICES" page
    needed=$(field Depends | sed -n 's/^libc6 (>= \([0-9.]*\)),.*$/\1/p')
    [ "$(printf '%s\n' "$needed" 2.36 | sort -V | tail -n1)" = 2.36 ] || fail "$deb: needs libc6 $needed, newer than Debian 12's 2.36"
    for readme in README README-ja; do
        grep -q "Debian 12, Ubuntu 24.04.*($debArch)" "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say which systems it is for"
        grep -q 'bash-completion' "$work/deb-$debArch/$doc/$readme" || fail "$deb: $readme does not say what the completions need"
    done
    field Description | grep -q 'For Debian 12, Ubuntu 24.04 or later\.' || fail "$deb: Description does not say which systems it is for"
    user_readme "$work/deb-$debArch/$doc/README" "qjbmp $version for Linux ($arch)" "${readmeSections[@]}"
    user_readme "$work/deb-$debArch/$doc/README-ja" "qjbmp $version Linux ($arch) 版" "${readmeSectionsJa[@]}"
    lf_readme "$work/deb-$debArch/$doc/README"
    lf_readme "$work/deb-$debArch/$doc/README-ja"
    cmp -s "$work/deb-$debArch/$doc/examples/QJbmp.dat" example/QJbmp.dat || fail "$deb: the example is not the example"
    same_page "$work/deb-$debArch/$doc/qjbmp.html" "$deb"
    pass "$deb: copyright (copyright-format 1.0, LICENSE's; stb, GCC runtime), changelog.gz of $version (CHANGELOG's" \
        "changes), THIRD-PARTY-NOTICES, the user's README and README-ja (UTF-8, LF; Debian 12, Ubuntu 24.04, libc6 >= $needed)," \
        "the example, qjbmp.html"
}

# Hardened as Debian builds programs, and stripped as it strips them.
deb_binaries() {
    local program binary
    for program in "${programs[@]}"; do
        binary="$here/bin/$program"
        elf_hardening "$deb" "$binary" "build-$preset/$program" "$preset"
        file -b "$binary" | grep -q "dynamically linked" || fail "$deb: $program is not linked dynamically"
        ! readelf -S "$binary" | grep -q -F -e ' .comment' -e ' .note ' || fail "$deb: $program keeps .comment"
    done
    pass "$deb: ${programs[*]}: no .comment"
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

# lintian, with its informational tags (the hardening ones among them): any finding fails.
deb_lintian() {
    lintian --display-info --tag-display-limit 0 "dist/$deb" >"$work/lintian" 2>&1 || true
    grep -v -x 'running with root privileges is not recommended!' "$work/lintian" >"$work/findings" || true
    [ ! -s "$work/findings" ] || fail "$deb: lintian finds: $(cat "$work/findings")"
    pass "$deb: lintian, informational tags too, finds nothing"
}
