#!/usr/bin/env bash
# completion.sh PROGRAM OUTPUT [RUNNER...]: writes OUTPUT, the bash completion of PROGRAM (a built
# program), made from what its --help says in the C locale: its options (-x, --name, and
# --name=ARG, whose FILE is completed with file names), and file names for its operands
# when its usage line names any. The build runs it for each Linux program, through RUNNER
# (the emulator, qemu) when the program is cross-built.
set -euo pipefail
program=$1 output=$2
runner=("${@:3}")
name=$(basename "$program")
help=$(env -u LANGUAGE LC_ALL=C "${runner[@]}" "$program" --help)
words=() fileOptions=() valueOptions=()
while IFS='|' read -r short long; do
    short=${short%,}
    argument=""
    [[ $long == *=* ]] && argument=${long#*=} && long=${long%%=*}
    options=("$long")
    [ -z "$short" ] || options=("$short" "$long")
    [ -z "$short" ] || words+=("$short")
    words+=("$long${argument:+=}")
    case $argument in
    "") ;;
    FILE) fileOptions+=("${options[@]}") ;;
    *) valueOptions+=("${options[@]}") ;;
    esac
done < <(sed -n 's/^  \(-[A-Za-z0-9],\)\{0,1\} *\(--[a-z][a-z-]*\(=[A-Z]*\)\{0,1\}\)  .*/\1|\2/p' <<<"$help")
[ ${#words[@]} -gt 0 ] || { echo "completion.sh: $name --help names no options" >&2; exit 1; }
# Operands: whatever the usage line names after [OPTION]...
usage=$(sed -n "s/^Usage: $name\\( \\[OPTION\\]\\.\\.\\.\\)\\{0,1\\}//p" <<<"$help" | head -n1)
function=_${name//-/_}
alternatives() { local IFS='|'; echo "$*"; }
# shellcheck disable=SC2016 # the completion function's own text, expanded when bash completes
{
    echo "# bash completion for $name, made from its --help by packaging/completion.sh."
    echo "$function() {"
    echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}'
    echo '    COMPREPLY=()'
    echo '    # bash takes the = of --name=ARG for a word of its own (it is in COMP_WORDBREAKS): the'
    echo '    # option is then the word before it, and what is completed is what follows it.'
    echo '    if [[ $cur == = && $prev == --* ]]; then'
    echo '        cur=""'
    echo '    elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then'
    echo '        prev=${COMP_WORDS[COMP_CWORD-2]}'
    echo '    fi'
    echo '    case $prev in'
    [ ${#fileOptions[@]} -eq 0 ] || echo "    $(alternatives "${fileOptions[@]}")) compopt -o filenames; COMPREPLY=(\$(compgen -f -- \"\$cur\")); return ;;"
    [ ${#valueOptions[@]} -eq 0 ] || echo "    $(alternatives "${valueOptions[@]}")) return ;;"
    echo '    esac'
    echo '    case $cur in'
    for option in "${fileOptions[@]}"; do
        [[ $option == --* ]] && echo "    $option=*) COMPREPLY=(\$(compgen -P $option= -f -- \"\${cur#*=}\")); return ;;"
    done
    echo "    -*)"
    echo "        COMPREPLY=(\$(compgen -W \"${words[*]}\" -- \"\$cur\"))"
    echo '        [[ ${#COMPREPLY[@]} -ne 1 || ${COMPREPLY[0]} != *= ]] || compopt -o nospace'
    echo '        return'
    echo '        ;;'
    echo '    esac'
    [ -z "$usage" ] || echo '    compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur"))'
    echo "}"
    # File names are quoted as such (compopt -o filenames) only where they are completed: for
    # all, an option's = would be quoted too (--output\=).
    echo "complete -F $function $name"
} >"$output"
