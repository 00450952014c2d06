# shellcheck shell=bash
# The Windows zips, 64- and 32-bit: exactly their files, of the release's time and plain
# modes; the user's texts, CR LF, with the steps a Windows user follows; console exes that need
# nothing but Windows, with their version resource, manifest and hardening, no file call of
# 32 bits of ours, the PowerShell completion; and under wine
# (one persistent server a leg) the programs at work, in folders and with names outside the
# ANSI code page too.
. packaging/check-release/common.sh
. packaging/check-release/texts.sh
. packaging/check-release/web.sh
. packaging/check-release/programs.sh

check_windows() {
    local bits
    for bits in $windowsLegs; do windows_zip "$bits"; done
}

# windows_zip BITS: the zip of the Windows leg of BITS. The steps after it read its locals.
windows_zip() {
    local bits=$1 zip top arch here run=() wine=() far
    leg "$bits"
    zip=$(artefact "$legPreset")
    top=${zip%.zip}
    arch=$legArch
    here="$work/$arch/$top"
    far="$work/$arch-例え/画像"
    windows_contents
    windows_texts
    windows_exes
    windows_hardening
    wide_file_calls "$zip" "$legPreset"
    windows_completion
    # Under wine, with UTF-8 Unix arguments and the prefix's usual ANSI code page (1252):
    # only the manifest makes the exes take names outside it.
    read -r -a wine <<<"$legRun"  # the loader and what it runs under, words of their own
    run=(env LC_ALL=C.UTF-8 WINEPREFIX="$work/wine-$bits" WINEARCH="$legWineArch" "${wine[@]}")
    # One wine server for the leg's prefix, kept running: each wine run starting its own, one
    # could meet the last one's server as it left ("wine client error: recvmsg: Connection
    # reset by peer" on standard error). cleanup ends it.
    WINEPREFIX="$work/wine-$bits" wineServer start
    windows_programs
    windows_far_names
    windows_messages
    no_build_path "$zip" "$work/$arch"
}

# Exactly its files in one top folder, every entry of the release's time stamp and a plain mode.
windows_contents() {
    local exes=() program
    unzip -Z1 "dist/$zip" >"$work/listing"
    for program in "${programs[@]}"; do exes+=("$top/$program.exe"); done
    same_entries "$zip" "$top/" "${exes[@]}" "$top/README.txt" "$top/README-ja.txt" "$top/LICENSE.txt" \
        "$top/THIRD-PARTY-NOTICES.txt" "$top/CHANGELOG.txt" "$top/qjbmp-completion.ps1" "$top/example/" "$top/example/QJbmp.dat" "$top/example/qjimg/" "$top/qjbmp.html"
    zip_stamps "$zip" 'drwxr-xr-x|-rwxr-xr-x|-rw-r--r--'
    pass "$zip: one top folder; every entry of the time $SOURCE_DATE_EPOCH, mode 755 or 644"
    unzip -q "dist/$zip" -d "$work/$arch"
}

# windows_steps README FIRST DOUBLECLICK: the steps a Windows user follows stand in README in
# order (FIRST, the first step's line; chcp 932; the run; echo %ERRORLEVEL%), and it says what a
# double-click does (a line with DOUBLECLICK).
windows_steps() {
    local readme=$1 first=$2 doubleClick=$3
    grep -n -e "$first" -e '^     chcp 932' -e '^     \.\.\\qjbmp-unpack' -e '^     echo %ERRORLEVEL%' "$readme" |
        cut -d: -f1 >"$work/steps"
    [ "$(wc -l <"$work/steps")" -eq 4 ] && sort -n -c "$work/steps" ||
        fail "$zip: $(basename "$readme") lacks the numbered steps cmd, chcp 932, run, echo %ERRORLEVEL%"
    grep -q "$doubleClick" "$readme" || fail "$zip: $(basename "$readme") does not say what a double-click does"
}

# The licence, the user's README.txt and README-ja.txt (README-ja.txt in UTF-8 with its byte
# order mark, which Notepad needs to tell it from the ANSI code page), each with the steps in
# order, after extracting the zip, and what SmartScreen says of an unsigned exe; the notices,
# the CHANGELOG, all CR LF; the example and the page.
windows_texts() {
    local text readme first extract
    for text in README.txt README-ja.txt LICENSE.txt THIRD-PARTY-NOTICES.txt CHANGELOG.txt; do crlf "$zip" "$here/$text"; done
    same_licence "$here/LICENSE.txt"
    user_readme "$here/README.txt" "qjbmp $version for Windows ($arch)" "${readmeSections[@]}"
    windows_steps "$here/README.txt" '^1\. Open a command prompt' 'double-click'
    bom "$here/README-ja.txt" || fail "$zip: README-ja.txt has no byte order mark"
    user_readme "$here/README-ja.txt" "qjbmp $version Windows ($arch) 版" "${readmeSectionsJa[@]}"
    windows_steps "$here/README-ja.txt" '^1\. フォルダー example でコマンドプロンプトを開きます' 'ダブルクリック'
    for readme in README.txt README-ja.txt; do
        first=$(grep -n -e '^1\. ' "$here/$readme" | head -n1 | cut -d: -f1)
        extract=$(grep -n -e 'Extract the zip first' -e 'まず zip を展開してください' "$here/$readme" | head -n1 | cut -d: -f1)
        [ -n "$extract" ] && [ "$extract" -lt "$first" ] || fail "$zip: $readme does not say to extract the zip before the steps"
        grep -q 'SmartScreen' "$here/$readme" && grep -q -e 'not signed' -e '署名がありません' "$here/$readme" ||
            fail "$zip: $readme does not say what SmartScreen shows for the unsigned exes"
        grep -q 'Windows Vista' "$here/$readme" || fail "$zip: $readme does not say which Windows it runs on"
        grep -q -e '"FC: no differences encountered"' -e '「FC: 相違点は検出されませんでした」' "$here/$readme" ||
            fail "$zip: $readme does not say what fc shows when the data files are the same"
    done
    notices "$here/THIRD-PARTY-NOTICES.txt" gpl3 mingw page
    changelog "$here/CHANGELOG.txt"
    cmp -s "$here/example/QJbmp.dat" example/QJbmp.dat || fail "$zip: example\\QJbmp.dat is not the example"
    same_page "$here/qjbmp.html" "$zip"
    pass "$zip: LICENSE.txt, the user's README.txt and README-ja.txt (UTF-8 with a byte order mark; the steps" \
        "in order in each, after extracting; SmartScreen), THIRD-PARTY-NOTICES.txt (stb, GCC runtime, MinGW-w64," \
        "with their licences), CHANGELOG.txt, CR LF; the example"
}

# Each exe's imports, version resource and manifest.
windows_exes() {
    local program
    for program in "${programs[@]}"; do
        sh tests/check-imports.sh "$here/$program.exe" "$bits" >/dev/null || fail "$zip: $program.exe needs more than Windows"
        sh tests/check-version.sh "$here/$program.exe" "$program" "$version" >"$work/out" ||
            fail "$zip: $(cat "$work/out")"
        sh tests/check-manifest.sh "$here/$program.exe" "$bits" >"$work/out" || fail "$zip: $(cat "$work/out")"
    done
    pass "$zip: $bits-bit console exes importing only KERNEL32 and msvcrt, version resource $version with" \
        "LICENSE's copyright, manifest asInvoker, Vista to 10/11, UTF-8 code page, long paths"
}

# The PowerShell completion, qjbmp-completion.ps1, which README.txt and README-ja.txt say how to
# load: ASCII (which Windows PowerShell reads rightly without a byte order mark); for each
# program, as PROGRAM and PROGRAM.exe, a completer whose table holds exactly the options of
# its --help (that of the x86_64 Linux build's programs, from the same tables), those that
# take a FILE among its file options, and whether its operands may be NUMBER=FILE. No
# PowerShell to run it comes from Debian or npm: its syntax is checked by a reading of its
# strings, comments and brackets, each opened one closed in order.
windows_completion() {
    local script="$here/qjbmp-completion.ps1" program help row option readme numbered
    [ -f "$script" ] || fail "$zip: no qjbmp-completion.ps1"
    ! LC_ALL=C grep -q '[^ -~]' "$script" || fail "$zip: qjbmp-completion.ps1 is not ASCII"
    for readme in README.txt README-ja.txt; do
        grep -q -F '. .\qjbmp-completion.ps1' "$here/$readme" || fail "$zip: $readme does not say how to load the PowerShell completion"
    done
    for program in "${programs[@]}"; do
        help=$(env -u LANGUAGE LC_ALL=C "build-release/$program" --help)
        grep -q -x -F "Register-ArgumentCompleter -Native -CommandName '$program', '$program.exe' -ScriptBlock \$qjbmpCompleter" "$script" ||
            fail "$zip: qjbmp-completion.ps1 does not register $program"
        row=$(grep "^        '$program' = @{ Options = @(" "$script") || fail "$zip: qjbmp-completion.ps1 has no row for $program"
        while read -r option; do
            [[ $row == *"'$option'"[,\)]* ]] || fail "$zip: qjbmp-completion.ps1 does not offer $program's $option"
        done < <(sed -n 's/^  \(-[A-Za-z0-9]\)\{0,1\},\{0,1\} *\(--[a-z-]*=\{0,1\}\).*/\1\n\2/p' <<<"$help" | sed '/^$/d')
        [ "$(grep -o "'-[^']*'" <<<"${row%%FileOptions*}" | wc -l)" -eq "$(sed -n 's/^  \(-[A-Za-z0-9]\)\{0,1\},\{0,1\} *\(--[a-z-]*=\{0,1\}\).*/\1\n\2/p' <<<"$help" | sed '/^$/d' | wc -l)" ] ||
            fail "$zip: qjbmp-completion.ps1 offers other options than $program --help names"
        while read -r option; do
            [[ ${row#*FileOptions} == *"'$option'"* ]] || fail "$zip: qjbmp-completion.ps1 does not complete file names after $program's $option"
        done < <(sed -n 's/^  \(-[A-Za-z0-9]\)\{0,1\},\{0,1\} *\(--[a-z-]*\)=FILE.*/\1\n\2/p' <<<"$help" | sed '/^$/d')
        numbered=false
        ! grep -q "^Usage: $program .*NUMBER=" <<<"$help" || numbered=true
        [[ $row == *"Numbered = \$$numbered"* ]] || fail "$zip: qjbmp-completion.ps1 does not say whether $program's operands may be NUMBER=FILE"
    done
    python3 -c '
import sys
text = open(sys.argv[1], encoding="ascii").read()
pairs, stack, i, line = {"(": ")", "{": "}", "[": "]"}, [], 0, 1
def fail(why):
    sys.exit("line %d: %s" % (line, why))
while i < len(text):
    c = text[i]
    if c == "\n":
        line += 1
    elif c == "#":
        i = text.find("\n", i) - 1 if "\n" in text[i:] else len(text)
    elif c == "\x27":  # a single-quoted string, with doubled quotes inside
        while True:
            end = text.find("\x27", i + 1)
            if end < 0:
                fail("a string not closed")
            if text[end + 1:end + 2] != "\x27":
                break
            i = end + 1
        line += text.count("\n", i, end)
        i = end
    elif c == "\"":  # a double-quoted one, with backtick escapes
        j = i + 1
        while j < len(text) and text[j] != "\"":
            j += 2 if text[j] == "`" else 1
        if j >= len(text):
            fail("a string not closed")
        line += text.count("\n", i, j)
        i = j
    elif c in pairs:
        stack.append((pairs[c], line))
    elif c in ")}]":
        if not stack or stack[-1][0] != c:
            fail("%s closes nothing opened" % c)
        stack.pop()
    i += 1
if stack:
    sys.exit("line %d: %s opened, never closed" % (stack[-1][1], stack[-1][0]))
' "$script" >"$work/ps1" 2>&1 || fail "$zip: qjbmp-completion.ps1: $(cat "$work/ps1")"
    pass "$zip: qjbmp-completion.ps1 (ASCII; loading it in README.txt and README-ja.txt): a completer for each program," \
        "its --help's options, file names after those of a FILE, NUMBER=FILE where it takes them; strings and brackets" \
        "closed (no PowerShell from Debian or npm runs it)"
}

# Hardening: DEP and ASLR (64-bit: high-entropy ASLR too). No stack protector: MinGW-w64's
# libssp, the one that links statically, would import ADVAPI32 for its canary. The link
# writes no time (--no-insert-timestamp); strip, as the installation runs it, writes
# SOURCE_DATE_EPOCH's, as docs/packaging.md says.
windows_hardening() {
    local aslr=DYNAMIC_BASE program flag
    [ "$bits" = 32 ] || aslr="DYNAMIC_BASE HIGH_ENTROPY_VA"
    for program in "${programs[@]}"; do
        TZ=UTC "$legTriplet-objdump" -p "$here/$program.exe" >"$work/headers"
        for flag in NX_COMPAT $aslr; do
            grep -q -w "$flag" "$work/headers" || fail "$zip: $program.exe lacks $flag"
        done
        ! grep -q -a 'stack smashing detected' "$here/$program.exe" || fail "$zip: $program.exe has libssp, whose import check-imports must allow"
        [ "$(sed -n 's/^Time\/Date[[:space:]]*//p' "$work/headers")" = "$(TZ=UTC LC_ALL=C date -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')" ] ||
            fail "$zip: $program.exe's header has the time $(sed -n 's/^Time\/Date[[:space:]]*//p' "$work/headers"), not SOURCE_DATE_EPOCH's"
    done
    pass "$zip: ${programs[*]}: DEP (NX_COMPAT), ASLR ($aslr), SOURCE_DATE_EPOCH in the header; no stack protector (MinGW-w64's libssp would import ADVAPI32)"
}

# The programs at work under wine; the help names /? too, which every exe answers, as
# Windows' own programs do.
windows_programs() {
    local program
    roundtrip "$zip under wine" "$here/example" "$here/qjbmp-unpack.exe" "$here/qjbmp-pack.exe" "${run[@]}"
    read_only "$zip under wine" windows "$here/qjbmp-unpack.exe" "${run[@]}"
    versions "$zip under wine" '\r' "$here" .exe "${run[@]}"
    help_beside_edits "$zip under wine" "$here/qjbmp-unpack.exe" '\r' "${run[@]}"
    for program in "${programs[@]}"; do
        (cd "$work" && "${run[@]}" "$here/$program.exe" --help >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$zip under wine: $program.exe --help failed: $(cat "$work/err")"
        grep -q $'^  /?  *show this help and exit\r$' "$work/out" || fail "$zip under wine: $program.exe --help does not name /?"
    done
    pass "$zip under wine: the help of ${programs[*]} names /?"
}

# The same in a folder whose name is outside the ANSI code page, with bitmap and output names
# outside it too.
windows_far_names() {
    local operands=() bitmap number
    mkdir -p "$far/qjimg" "$far/顔"
    cp example/QJbmp.dat "$far/"
    (cd "$far" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$zip under wine: qjbmp-unpack failed in $far: $(cat "$work/err")"
    diff -r "$work/expected" "$far/qjimg" >/dev/null || fail "$zip under wine: the bitmaps unpacked in $far differ"
    for bitmap in "$far"/qjimg/qjbmp*.bmp; do
        number=${bitmap##*qjbmp}
        number=${number%.bmp}
        cp "$bitmap" "$far/顔/絵$number.bmp"
        operands+=("$number=顔/絵$number.bmp")
    done
    (cd "$far" && "${run[@]}" "$here/qjbmp-pack.exe" -o 出力.dat "${operands[@]}" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$zip under wine: qjbmp-pack -o 出力.dat ${operands[*]} failed: $(cat "$work/err")"
    cmp -s "$far/出力.dat" example/QJbmp.dat || fail "$zip under wine: 出力.dat is not the example's data file"
    pass "$zip under wine: both programs work in $far, and qjbmp-pack -o 出力.dat ${operands[*]} packs the example"
}

# The missing data file's message is still its Shift_JIS bytes (made here from its Japanese
# text: 41 bytes with its line end, which Windows writes as CR LF), and diagnostics name such
# names as they are: lines of printable ASCII and valid UTF-8.
windows_messages() {
    local noDataFile status err
    noDataFile=$(printf 'ビットマップデータファイルがありません。\n' | iconv -f UTF-8 -t CP932 | xxd -p | tr -d '\n')
    [ ${#noDataFile} -eq 82 ] || fail "iconv gives the message in ${#noDataFile} hex digits, not 41 bytes"
    mkdir "$far/空"
    status=0
    (cd "$far/空" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ $status -eq 1 ] && [ "$(xxd -p "$work/out" | tr -d '\n')" = "${noDataFile%0a}0d0a" ] && [ ! -s "$work/err" ] ||
        fail "$zip under wine: without QJbmp.dat, status $status and $(xxd -p "$work/out" | tr -d '\n'), not the message's 41 bytes with CR LF"
    printf 'A\n' >"$far/空/QJbmp.dat"
    status=0
    (cd "$far/空" && "${run[@]}" "$here/qjbmp-unpack.exe" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ $status -eq 2 ] || fail "$zip under wine: a bad data file gives status $status, not 2"
    mv "$work/err" "$work/err-unpack"
    status=0
    (cd "$far" && "${run[@]}" "$here/qjbmp-pack.exe" -o 出力.dat 1=顔/無い.bmp >"$work/out" 2>"$work/err" </dev/null) ||
        status=$?
    [ $status -eq 1 ] || fail "$zip under wine: a missing bitmap gives status $status, not 1"
    for err in "$work/err-unpack" "$work/err"; do
        [ -s "$err" ] && ! LC_ALL=C.UTF-8 grep -q -v -P '^[ -~\x{3000}-\x{9fff}]*\r$' "$err" ||
            fail "$zip under wine: a diagnostic that is not lines of printable ASCII and Japanese: $(cat -v "$err")"
    done
    grep -q -F "qjbmp-pack: 1=顔/無い.bmp: " "$work/err" || fail "$zip under wine: a missing bitmap is not named as given: $(cat "$work/err")"
    pass "$zip under wine: no QJbmp.dat gives the message's 41 Shift_JIS bytes; diagnostics name the files as given" \
        "($(tr -d '\r' <"$work/err"))"
}
