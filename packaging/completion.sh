#!/usr/bin/env bash
# completion.sh SHELL OUTPUT PROGRAM [RUNNER...]: writes OUTPUT, the completion for SHELL (bash,
# zsh or fish) of PROGRAM (a built program), made from what its --help says in the C locale,
# which the program makes from its table of options: its options (-x, --name, and
# --name=ARG, whose FILE is completed with file names), and file names for its operands when
# its usage line names any (after NUMBER= too, where an operand may be NUMBER=FILE). The build
# runs it for each Linux program, through RUNNER (the emulator, qemu) when the program is
# cross-built.
# completion.sh powershell OUTPUT HELP...: the same for PowerShell, of every program at once,
# each from HELP, its --help saved in a file (PROGRAM.help), for the Windows zips.
set -euo pipefail
shell=$1 output=$2
shift 2

# read_help NAME HELP: the options of the help text HELP of the program NAME, into words (each
# option as typed: -x, --name, --name=), fileOptions and valueOptions (those that take a
# file, and another argument), and longs and shorts with texts (each option's long name, its
# short letter or "", and its line of help); operands: whether it takes any (the usage line
# names them), and numbered: whether an operand may be NUMBER=FILE.
read_help() {
    local name=$1 help=$2 short long argument text options usage
    words=() fileOptions=() valueOptions=() longs=() shorts=() arguments=() texts=()
    while IFS='|' read -r short long text; do
        short=${short%,}
        argument=""
        [[ $long == *=* ]] && argument=${long#*=} && long=${long%%=*}
        options=("$long")
        [ -z "$short" ] || options=("$short" "$long")
        [ -z "$short" ] || words+=("$short")
        words+=("$long${argument:+=}")
        longs+=("$long") shorts+=("$short") arguments+=("$argument") texts+=("$text")
        case $argument in
        "") ;;
        FILE) fileOptions+=("${options[@]}") ;;
        *) valueOptions+=("${options[@]}") ;;
        esac
    done < <(sed -n 's/^  \(-[A-Za-z0-9],\)\{0,1\} *\(--[a-z][a-z-]*\(=[A-Z]*\)\{0,1\}\)  *\(.*\)/\1|\2|\4/p' <<<"$help")
    [ ${#words[@]} -gt 0 ] || { echo "completion.sh: $name --help names no options" >&2; exit 1; }
    # Operands: whatever the usage line names after [OPTION]...
    usage=$(sed -n "s/^Usage: $name\\( \\[OPTION\\]\\.\\.\\.\\)\\{0,1\\}//p" <<<"$help" | head -n1)
    operands=false numbered=false
    [ -z "$usage" ] || operands=true
    [[ $usage != *NUMBER=* ]] || numbered=true
}

# help_of PROGRAM [RUNNER...]: PROGRAM's --help in the C locale.
help_of() { env -u LANGUAGE LC_ALL=C "${@:2}" "$1" --help; }

alternatives() { local IFS='|'; echo "$*"; }
# quoted TEXT: TEXT in single quotes, for the shell (zsh, fish, PowerShell: '' or '\'' inside).
quoted() { printf "'%s'" "${1//\'/$2}"; }

bash_completion() {
    local function=_${name//-/_} option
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
        if $numbered; then
            echo '    elif [[ $cur == = ]]; then'
            echo '        cur=""  # NUMBER= likewise, NUMBER a word of its own: the file follows'
        fi
        echo '    fi'
        echo '    case $prev in'
        [ ${#fileOptions[@]} -eq 0 ] || echo "    $(alternatives "${fileOptions[@]}")) compopt -o filenames; COMPREPLY=(\$(compgen -f -- \"\$cur\")); return ;;"
        [ ${#valueOptions[@]} -eq 0 ] || echo "    $(alternatives "${valueOptions[@]}")) return ;;"
        echo '    esac'
        echo '    case $cur in'
        for option in "${fileOptions[@]}"; do
            [[ $option == --* ]] && echo "    $option=*) COMPREPLY=(\$(compgen -P $option= -f -- \"\${cur#*=}\")); return ;;"
        done
        # Where = is no word break, the word is NUMBER=FILE whole.
        ! $numbered || echo "    [0-9]*=* | =*) COMPREPLY=(\$(compgen -P \"\${cur%%=*}=\" -f -- \"\${cur#*=}\")); return ;;"
        echo "    -*)"
        echo "        COMPREPLY=(\$(compgen -W \"${words[*]}\" -- \"\$cur\"))"
        echo '        [[ ${#COMPREPLY[@]} -ne 1 || ${COMPREPLY[0]} != *= ]] || compopt -o nospace'
        echo '        return'
        echo '        ;;'
        echo '    esac'
        ! $operands || echo '    compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur"))'
        echo "}"
        # File names are quoted as such (compopt -o filenames) only where they are completed: for
        # all, an option's = would be quoted too (--output\=).
        echo "complete -F $function $name"
    }
}

# zsh: _arguments, each option with its help line; a FILE option's file names after -o, -o
# FILE, --output= and --output FILE; operands' file names, after NUMBER= too.
zsh_completion() {
    local i exclusive description action
    # shellcheck disable=SC2016 # the completion function's own text, expanded when zsh completes
    {
        echo "#compdef $name"
        echo "# zsh completion for $name, made from its --help by packaging/completion.sh."
        echo "local context state state_descr line"
        echo "typeset -A opt_args"
        echo "_arguments -s -S \\"
        for i in "${!longs[@]}"; do
            description=${texts[i]//\\/\\\\}
            description=${description//[/\\[}
            description=${description//]/\\]}
            description=${description//:/\\:}
            action=""
            case ${arguments[i]} in
            "") ;;
            FILE) action=":${arguments[i],,}:_files" ;;
            *) action=":${arguments[i],,}: " ;;
            esac
            if [ -n "${shorts[i]}" ]; then
                exclusive="(${shorts[i]} ${longs[i]})"
                if [ -n "${arguments[i]}" ]; then
                    printf '    %s{%s,%s}%s \\\n' "$(quoted "$exclusive" "'\\''")" "${shorts[i]}+" "${longs[i]}=" \
                        "$(quoted "[$description]$action" "'\\''")"
                else
                    printf '    %s{%s,%s}%s \\\n' "$(quoted "$exclusive" "'\\''")" "${shorts[i]}" "${longs[i]}" \
                        "$(quoted "[$description]" "'\\''")"
                fi
            else
                printf '    %s \\\n' "$(quoted "${longs[i]}${arguments[i]:+=}[$description]$action" "'\\''")"
            fi
        done
        if $operands; then
            echo "    '*:file:->operand' && return 0"
            echo 'case $state in'
            echo 'operand)'
            ! $numbered || echo "    compset -P '[0-9]#='  # NUMBER=FILE: the file after the number"
            echo '    _files'
            echo '    ;;'
            echo 'esac'
        else
            echo "    && return 0"
        fi
    }
}

# fish: each option with its help line; a FILE option's file names (-r -F), another argument
# nothing (-x); operands' file names (fish's own, after NUMBER= too), or none (-f).
fish_completion() {
    local i line
    echo "# fish completion for $name, made from its --help by packaging/completion.sh."
    $operands || echo "complete -c $name -f"
    for i in "${!longs[@]}"; do
        line="complete -c $name"
        [ -z "${shorts[i]}" ] || line+=" -s ${shorts[i]#-}"
        line+=" -l ${longs[i]#--}"
        case ${arguments[i]} in
        "") ;;
        FILE) line+=" -r -F" ;;
        *) line+=" -x" ;;
        esac
        echo "$line -d $(quoted "${texts[i]}" "'\\''")"
    done
}

# PowerShell: one argument completer for every program (as PROGRAM and PROGRAM.exe), with a
# table of each program's options: those that take a file, those that take another argument,
# and whether its operands are files (and may be NUMBER=FILE).
powershell_completion() {
    local file program
    echo "# PowerShell completion for the qjbmp programs, made from their --help by packaging/completion.sh."
    echo "# Load it with:  . .\\qjbmp-completion.ps1   (in \$PROFILE, with its full path, for every session)"
    echo "\$qjbmpCompleter = {"
    echo "    param(\$wordToComplete, \$commandAst, \$cursorPosition)"
    echo "    \$programs = @{"
    for file in "$@"; do
        program=$(basename "$file" .help)
        name=$program
        read_help "$program" "$(cat "$file")"
        printf "        %s = @{ Options = @(%s); FileOptions = @(%s); ValueOptions = @(%s); Operands = \$%s; Numbered = \$%s }\n" \
            "$(quoted "$program" "''")" "$(list "${words[@]}")" "$(list "${fileOptions[@]}")" \
            "$(list "${valueOptions[@]}")" "$operands" "$numbered"
    done
    cat <<'END'
    }
    $program = [System.IO.Path]::GetFileNameWithoutExtension($commandAst.CommandElements[0].Extent.Text)
    $known = $programs[$program]
    if ($null -eq $known) { return }
    # The word before the one completed: an option that takes an argument asks for it.
    $before = @($commandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt ($cursorPosition - $wordToComplete.Length) })
    $previous = if ($before.Count -gt 1) { $before[-1].Extent.Text } else { '' }
    $files = {
        param($prefix, $partial)
        foreach ($found in [System.Management.Automation.CompletionCompleters]::CompleteFilename($partial)) {
            [System.Management.Automation.CompletionResult]::new($prefix + $found.CompletionText,
                $found.ListItemText, $found.ResultType, $found.ToolTip)
        }
    }
    if ($known.FileOptions -contains $previous) { return & $files '' $wordToComplete }
    if ($known.ValueOptions -contains $previous) { return }
    foreach ($option in $known.FileOptions) {
        if ($option.StartsWith('--') -and $wordToComplete.StartsWith($option + '=')) {
            return & $files ($option + '=') $wordToComplete.Substring($option.Length + 1)
        }
    }
    if ($wordToComplete.StartsWith('-')) {
        return $known.Options | Where-Object { $_.StartsWith($wordToComplete) } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterName', $_)
        }
    }
    if (-not $known.Operands) { return }
    if ($known.Numbered -and $wordToComplete -match '^([0-9]*=)(.*)$') {
        return & $files $Matches[1] $Matches[2]
    }
    & $files '' $wordToComplete
}
END
    for file in "$@"; do
        program=$(basename "$file" .help)
        echo "Register-ArgumentCompleter -Native -CommandName $(quoted "$program" "''"), $(quoted "$program.exe" "''") -ScriptBlock \$qjbmpCompleter"
    done
}
# list WORD...: a PowerShell array's items, quoted.
list() {
    local word items=()
    for word; do items+=("$(quoted "$word" "''")"); done
    local IFS=,
    echo "${items[*]}"
}

case $shell in
bash | zsh | fish)
    program=$1
    name=$(basename "$program")
    read_help "$name" "$(help_of "$@")"
    "${shell}_completion" >"$output"
    ;;
powershell)
    powershell_completion "$@" >"$output"
    ;;
*)
    echo "completion.sh: no completion for the shell $shell (bash, zsh, fish, powershell)" >&2
    exit 2
    ;;
esac
