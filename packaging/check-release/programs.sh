# shellcheck shell=bash
# The programs of an artefact at work, as a user runs them, for every artefact that has
# programs (the Windows ones under wine, the Arm ones under qemu: WRAPPER, the words that run
# them): the README's round trip, a read-only bitmap, --version and --help, the bash
# completions and the man pages, and the same bytes as the x86_64 programs make.
. packaging/check-release/common.sh

# version_text PROGRAM: --version's text, as the GNU form has it.
version_text() {
    printf '%s (qjbmp) %s\n%s\n' "$1" "$version" "$(grep -m1 '^Copyright ' LICENSE)"
    printf 'License %s: <https://spdx.org/licenses/%s.html>.\n' "$license" "$license"
    printf 'This is free software: you are free to change and redistribute it.\n'
    printf 'There is NO WARRANTY, to the extent permitted by law.\n'
}

# roundtrip LABEL DIR UNPACK PACK [WRAPPER...]: the README's steps in the example folder
# DIR: unpack into its five bitmaps, pack them into new.dat, the same data file.
roundtrip() {
    local label=$1 dir=$2 unpack=$3 pack=$4
    shift 4
    (cd "$dir" && "$@" "$unpack" >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-unpack failed: $(cat "$work/err")"
    diff -r "$work/expected" "$dir/qjimg" >/dev/null || fail "$label: the unpacked bitmaps differ from the example's"
    (cd "$dir" && "$@" "$pack" -o new.dat >"$work/out" 2>"$work/err" </dev/null) ||
        fail "$label: qjbmp-pack failed: $(cat "$work/err")"
    cmp -s "$dir/new.dat" example/QJbmp.dat || fail "$label: the packed data file differs from the example"
    pass "$label: in the example folder, unpacks its 5 bitmaps and packs them into the same data file"
}

# read_only LABEL SYSTEM UNPACK [WRAPPER...]: a read-only bitmap, the last record's, as the
# READMEs say each SYSTEM treats it: on linux replaced, and read-only still (mode 0444); on
# windows (the Read-only attribute, which wine gives a file of mode 0444) not replaced, the
# run stopped there with status 3 and "Permission denied", the bitmaps before it written.
read_only() {
    local label=$1 system=$2 unpack=$3 last status
    shift 3
    rm -rf "$work/read-only"
    mkdir -p "$work/read-only/qjimg"
    cp example/QJbmp.dat "$work/read-only/"
    last=$(tail -n1 example/QJbmp.dat | cut -d' ' -f1)
    echo old >"$work/read-only/qjimg/qjbmp$last.bmp"
    chmod 0444 "$work/read-only/qjimg/qjbmp$last.bmp"
    status=0
    (cd "$work/read-only" && "$@" "$unpack" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    [ "$(stat -c %a "$work/read-only/qjimg/qjbmp$last.bmp")" = 444 ] || fail "$label: the read-only bitmap's mode changed"
    case $system in
    linux)
        [ $status -eq 0 ] && diff -r "$work/expected" "$work/read-only/qjimg" >/dev/null ||
            fail "$label: with qjimg/qjbmp$last.bmp read-only: status $status, the bitmaps not all the example's: $(cat "$work/err")"
        pass "$label: a read-only bitmap (0444) is replaced, and stays 0444"
        ;;
    windows)
        [ $status -eq 3 ] && [ "$(cat "$work/read-only/qjimg/qjbmp$last.bmp")" = old ] && grep -q 'Permission denied' "$work/err" ||
            fail "$label: a read-only qjbmp$last.bmp: status $status, $(cat "$work/err")"
        for bitmap in "$work"/expected/*.bmp; do
            [ "${bitmap##*/}" = "qjbmp$last.bmp" ] || cmp -s "$bitmap" "$work/read-only/qjimg/${bitmap##*/}" ||
                fail "$label: with qjbmp$last.bmp read-only, ${bitmap##*/} is not written"
        done
        pass "$label: a read-only bitmap is not replaced: status 3, $(tr -d '\r' <"$work/err"); the ones before it written"
        ;;
    esac
}

# versions LABEL NEWLINE FOLDER SUFFIX [WRAPPER...]: --version of each program that takes
# options, in the GNU form, with NEWLINE ending each line.
versions() {
    local label=$1 newline=$2 folder=$3 suffix=$4 program
    shift 4
    for program in "${programs[@]}"; do
        (cd "$work" && "$@" "$folder/$program$suffix" --version >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$label: $program --version failed: $(cat "$work/err")"
        cmp -s "$work/out" <(version_text "$program" | sed "s/\$/$newline/") ||
            fail "$label: $program --version shows '$(cat "$work/out")'"
    done
    pass "$label: --version of ${programs[*]} names the package, $version, the copyright and the licence"
}

# help_beside_edits LABEL UNPACK NEWLINE [WRAPPER...]: qjbmp-unpack asked for its help or its
# version (each word alone; with NEWLINE a CR, /? too, as on Windows) beside bitmaps a user has
# edited: the help or the version is shown, exit 0, and every bitmap stays as edited.
help_beside_edits() {
    local label=$1 unpack=$2 newline=$3 word status
    shift 3
    local words=(--help -h --version -V)
    [ -z "$newline" ] || words+=("/?")
    rm -rf "$work/edited"
    mkdir -p "$work/edited/qjimg"
    cp example/QJbmp.dat "$work/edited/"
    for bitmap in "$work"/expected/*.bmp; do
        (cat "$bitmap" && echo edited) >"$work/edited/qjimg/${bitmap##*/}"
    done
    cp -r "$work/edited/qjimg" "$work/edited-before"
    for word in "${words[@]}"; do
        status=0
        (cd "$work/edited" && "$@" "$unpack" "$word" >"$work/out" 2>"$work/err" </dev/null) || status=$?
        case $word in
        -V | --version) cmp -s "$work/out" <(version_text qjbmp-unpack | sed "s/\$/$newline/") ;;
        *) [ "$(head -n1 "$work/out")" = "Usage: qjbmp-unpack$(printf '%b' "${newline:-}")" ] ;;
        esac && [ $status -eq 0 ] && [ ! -s "$work/err" ] || fail "$label: qjbmp-unpack $word: status $status, $(head -n2 "$work/out")"
        diff -r "$work/edited-before" "$work/edited/qjimg" >/dev/null || fail "$label: qjbmp-unpack $word changed the edited bitmaps"
    done
    rm -rf "$work/edited-before"
    pass "$label: qjbmp-unpack ${words[*]}, each alone beside edited bitmaps: shown, exit 0, every bitmap as edited"
}

# completions WHAT FOLDER BIN [WRAPPER...]: bash completes each program's options from
# FOLDER/PROGRAM, which is made from the --help of BIN/PROGRAM: every option in the help, and
# FILE arguments as files.
completions() {
    local what=$1 folder=$2 bin=$3 program option
    shift 3
    for program in "${programs[@]}"; do
        env -u LANGUAGE LC_ALL=C "$@" "$bin/$program" --help | sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z-]*\).*/\2/p' >"$work/options"
        [ -s "$work/options" ] || fail "$what: $program --help lists no options"
        while read -r option; do
            bash -c 'compopt() { :; }; . "$1"; COMP_WORDS=("$2" "$3"); COMP_CWORD=1; "_${2//-/_}"; printf "%s\n" "${COMPREPLY[@]}"' \
                completion "$folder/$program" "$program" "${option:0:4}" >"$work/completed" || fail "$what: $program's completion fails"
            grep -q -x -e "$option" -e "$option=" "$work/completed" || fail "$what: $program's completion does not offer $option"
        done <"$work/options"
    done
    pass "$what: bash completions of ${programs[*]} offer every option of their --help"
}

# help_fits WHAT FOLDER [WRAPPER...]: each program's --help, in English and in Japanese, fits
# a terminal of 80 columns: no line is wider than 79, a Japanese character counting two, as
# terminals show it.
help_fits() {
    local what=$1 folder=$2 program setting environment
    shift 2
    for setting in LC_ALL=C "LANG=C.UTF-8 LANGUAGE=ja"; do
        read -r -a environment <<<"$setting"
        for program in "${programs[@]}"; do
            env -i "${environment[@]}" "$@" "$folder/$program" --help >"$work/help" || fail "$what: $program --help failed"
            [ "$setting" = LC_ALL=C ] || grep -q '使い方' "$work/help" || fail "$what: $program --help in $setting is not Japanese"
            python3 -c '
import sys, unicodedata
for number, line in enumerate(open(sys.argv[1], encoding="utf-8").read().splitlines(), 1):
    width = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
    if width > 79:
        print("line %d, %d columns: %s" % (number, width, line))
' "$work/help" >"$work/wide"
            [ ! -s "$work/wide" ] || fail "$what: $program --help in $setting is too wide for 80 columns: $(cat "$work/wide")"
        done
    done
    pass "$what: the --help of ${programs[*]}, in English and Japanese, fits 80 columns"
}

# typed_completions WHAT FOLDER BIN [WRAPPER...]: the completions under FOLDER of the programs
# in BIN as a user types them, at an interactive bash in a terminal (python3's pty), where
# bash takes the = of --name=FILE for a word of its own and quotes what a completion of file
# names gives: each long FILE option of each program, typed up to its last letter and Tab,
# becomes --name= (no space, nothing quoted); --name= and Tab then gives the one file of the
# folder; so do 7= and 7=pic for a program whose operands may be NUMBER=FILE (its usage line),
# as 7=picture-1.png. Each line is made a comment (Ctrl-A #) and read back from the history.
typed_completions() {
    local what=$1 folder=$2 bin=$3 program option help keys=() expected=()
    shift 3
    rm -rf "$work/typed"
    mkdir -p "$work/typed/here"
    : >"$work/typed/here/picture-1.png"
    for program in "${programs[@]}"; do
        help=$(env -u LANGUAGE LC_ALL=C "$@" "$bin/$program" --help)
        while read -r option; do
            keys+=("$program ${option%?}"$'\t')
            expected+=("# $program $option=")
            keys+=("$program $option="$'\t')
            expected+=("# $program $option=picture-1.png ")
        done < <(sed -n 's/^  .*\(--[a-z-]*\)=FILE .*/\1/p' <<<"$help")
        if grep -q "^Usage: $program .*NUMBER=" <<<"$help"; then
            keys+=("$program 7="$'\t' "$program 7=pic"$'\t')
            expected+=("# $program 7=picture-1.png " "# $program 7=picture-1.png ")
        fi
    done
    [ ${#keys[@]} -gt 0 ] || fail "$what: no program's --help has an option that takes a FILE"
    printf '%s\n' "for file in \"$folder\"/*; do . \"\$file\"; done" "HISTFILE=" "PS1='$ '" >"$work/typed/rc"
    (cd "$work/typed/here" && env -i PATH="$PATH" HOME="$work/typed" TERM=dumb LANG=C.UTF-8 python3 -c '
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--noprofile", "--rcfile", sys.argv[1], "-i"])
for keys in sys.argv[2:]:
    os.write(fd, (keys + "\x01# \r").encode())
os.write(fd, b"history >&3; exit\r")
end = time.time() + 20
while time.time() < end:
    if select.select([fd], [], [], 1)[0]:
        try:
            if not os.read(fd, 4096):
                break
        except OSError:
            break
sys.exit(os.waitpid(pid, 0)[1] != 0)
' "$work/typed/rc" "${keys[@]}" 3>"$work/typed/history") || fail "$what: the interactive bash failed"
    sed -n 's/^ *[0-9]*  //p' "$work/typed/history" | grep '^#' >"$work/typed/lines" || true
    diff <(printf '%s\n' "${expected[@]}") "$work/typed/lines" >"$work/typed/diff" ||
        fail "$what: completions typed at bash give (< wanted, > got): $(cat "$work/typed/diff")"
    pass "$what: typed at an interactive bash, each --name=FILE option completes to --name= and its file names, NUMBER= to its file names:" \
        "$(printf '%s; ' "${expected[@]}")"
}

# completion_cases BIN [WRAPPER...]: what the other shells' checks type, one case a line:
# "LINE<TAB>WANTED", LINE typed and WANTED a completion it must give: each option of each
# program's --help from its first four characters; each long FILE option followed by = and
# each short one by a space, which give the one file of the folder, picture-1.png; and for a
# program whose operands may be NUMBER=FILE (its usage line), 7= and 7=pic, which give
# 7=picture-1.png.
completion_cases() {
    local bin=$1 program help option
    shift
    for program in "${programs[@]}"; do
        help=$(env -u LANGUAGE LC_ALL=C "$@" "$bin/$program" --help)
        while read -r option; do
            printf '%s\t%s\n' "$program ${option:0:4}" "$option"
        done < <(sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z-]*\).*/\2/p' <<<"$help")
        while read -r option; do
            printf '%s\t%s\n' "$program $option=" "$option=picture-1.png"
        done < <(sed -n 's/^  .*\(--[a-z-]*\)=FILE .*/\1/p' <<<"$help")
        while read -r option; do
            printf '%s\t%s\n' "$program $option pi" "picture-1.png"
        done < <(sed -n 's/^  \(-[A-Za-z0-9]\), --[a-z-]*=FILE .*/\1/p' <<<"$help")
        if grep -q "^Usage: $program .*NUMBER=" <<<"$help"; then
            printf '%s\t%s\n' "$program 7=" "7=picture-1.png" "$program 7=pic" "7=picture-1.png"
        fi
    done
}

# fish_completions WHAT FOLDER BIN [WRAPPER...]: the fish completions in FOLDER of the programs
# in BIN give what completion_cases wants, as fish's own complete -C finds them (in a folder
# with one file, picture-1.png).
fish_completions() {
    local what=$1 folder=$2 line wanted count=0
    shift 2
    rm -rf "$work/fish"
    mkdir -p "$work/fish/here"
    : >"$work/fish/here/picture-1.png"
    while IFS=$'\t' read -r line wanted; do
        # shellcheck disable=SC2016 # fish's own variables
        (cd "$work/fish/here" && env -i PATH="$PATH" HOME="$work/fish" LANG=C.UTF-8 fish --no-config -c \
            'for file in $argv[1]/*.fish; source $file; end; complete -C $argv[2]' "$folder" "$line") >"$work/fish/got" ||
            fail "$what: fish fails to complete '$line'"
        cut -f1 "$work/fish/got" | grep -q -x -F -e "$wanted" ||
            fail "$what: fish completes '$line' to $(cut -f1 "$work/fish/got" | paste -sd' ' -), not $wanted"
        count=$((count + 1))
    done < <(completion_cases "$@")
    [ $count -gt 0 ] || fail "$what: nothing to complete in fish"
    pass "$what: fish completes each option, -o and --output= with file names, NUMBER= with file names ($count cases)"
}

# zsh_completions WHAT FOLDER BIN [WRAPPER...]: the zsh completions in FOLDER, with FOLDER in
# fpath before compinit, typed at an interactive zsh in a terminal (python3's pty), as
# typed_completions does for bash: each case of completion_cases with Tab, where the one
# completion zsh finds replaces what was typed (an option's = zsh takes back at the next
# key, which Ctrl-A is). Each line is made a comment and read back from the history.
zsh_completions() {
    local what=$1 folder=${2%/} line wanted keys=() expected=()
    shift 2
    rm -rf "$work/zsh"
    mkdir -p "$work/zsh/here"
    : >"$work/zsh/here/picture-1.png"
    while IFS=$'\t' read -r line wanted; do
        keys+=("$line"$'\t')
        expected+=("# ${line% *} ${wanted%=}")
    done < <(completion_cases "$@")
    [ ${#keys[@]} -gt 0 ] || fail "$what: nothing to complete in zsh"
    printf '%s\n' "fpath=(\"$folder\" \$fpath)" 'autoload -Uz compinit && compinit -u -D' 'setopt interactive_comments' \
        'HISTSIZE=1000' "PS1='$ '" >"$work/zsh/.zshrc"
    (cd "$work/zsh/here" && env -i PATH="$PATH" HOME="$work/zsh" ZDOTDIR="$work/zsh" TERM=dumb LANG=C.UTF-8 python3 -c '
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp("zsh", ["zsh", "--no-globalrcs", "-i"])
def drain(seconds):
    end = time.time() + seconds
    while time.time() < end:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                if not os.read(fd, 4096):
                    return False
            except OSError:
                return False
    return True
drain(2)
for keys in sys.argv[1:]:
    os.write(fd, keys.encode())
    drain(0.5)
    os.write(fd, b"\x01# \r")
    drain(0.2)
os.write(fd, b"fc -ln 1 >&3; exit\r")
drain(10)
sys.exit(os.waitpid(pid, 0)[1] != 0)
' "${keys[@]}" 3>"$work/zsh/history") || fail "$what: the interactive zsh failed"
    grep '^#' "$work/zsh/history" | sed 's/ *$//' >"$work/zsh/lines" || true
    diff <(printf '%s\n' "${expected[@]}") "$work/zsh/lines" >"$work/zsh/diff" ||
        fail "$what: completions typed at zsh give (< wanted, > got): $(cat "$work/zsh/diff")"
    pass "$what: typed at an interactive zsh, each option, -o and --output= with file names, NUMBER= with file names" \
        "(${#keys[@]} cases)"
}

# man_pages_render WHAT FOLDER [ja]: the man pages under FOLDER render, with the version in
# their footer (and with ja, in Japanese), and mandoc finds nothing to say about them.
man_pages_render() {
    local what=$1 folder=$2 language=${3:-} program
    rm -rf "$work/man"
    mkdir "$work/man"
    for program in "${programs[@]}"; do
        zcat "$folder/$program.1.gz" >"$work/man/$program.1" || fail "$what: no $program.1.gz"
        mandoc -T utf8 "$work/man/$program.1" >"$work/man/$program.txt" || fail "$what: $program.1 does not render"
        grep -q "${program^^}(1)" "$work/man/$program.txt" || fail "$what: $program.1 renders without its title"
        tail -n1 "$work/man/$program.txt" | grep -q "^qjbmp $version " ||
            fail "$what: $program.1's footer does not name qjbmp $version"
        [ "$language" != ja ] || grep -q 'ます' "$work/man/$program.txt" || fail "$what: $program.1 is not in Japanese"
    done
    sh tests/check-man.sh "$work/man" || fail "$what: mandoc finds fault with the man pages"
    pass "$what: the man pages${language:+ ($language)} render, name qjbmp $version in their footer, lint-clean"
}

# same_as_x86_64 WHAT DIR FOLDER [WRAPPER...]: what the programs in FOLDER made in DIR (the
# bitmaps in qjimg and new.dat, by roundtrip) and the sheets they draw of the example are byte
# for byte those of the x86_64 tar.gz's programs, which checked first leave them as the
# reference.
same_as_x86_64() {
    local what=$1 dir=$2 folder=$3 reference="$work/x86_64" options
    shift 3
    rm -f "$dir"/sheet-*.png
    for options in "" "--scale=1 --columns=3" "--scale=16 --columns=1"; do
        # shellcheck disable=SC2086 # the options are words
        (cd "$dir" && "$@" "$folder/qjbmp-sheet" $options -o "sheet-${options// /}.png" >"$work/out" 2>"$work/err" </dev/null) ||
            fail "$what: qjbmp-sheet $options failed: $(cat "$work/err")"
    done
    if [ ! -d "$reference" ]; then
        mkdir "$reference"
        cp -r "$dir/qjimg" "$dir/new.dat" "$dir"/sheet-*.png "$reference/"
        pass "$what: the bitmaps, the data file packed again and three sheets, kept to compare the other builds' with"
        return
    fi
    diff -r "$reference/qjimg" "$dir/qjimg" >/dev/null && cmp -s "$reference/new.dat" "$dir/new.dat" ||
        fail "$what: the bitmaps or the data file packed again differ from the x86_64 programs'"
    for sheet in "$reference"/sheet-*.png; do
        cmp -s "$sheet" "$dir/${sheet##*/}" || fail "$what: ${sheet##*/} differs from the x86_64 qjbmp-sheet's"
    done
    pass "$what: the bitmaps, the round trip's data file and three sheets are byte for byte the x86_64 programs'"
}
