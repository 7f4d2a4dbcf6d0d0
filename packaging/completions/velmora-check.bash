# bash completion for velmora-check: its commands, their words, and the
# options the program's own help lists (so a new option completes too).
_velmora_check()
{
    local cur prev words cword
    _init_completion || return

    local commands="keyword category tracked track history export read"
    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'text tsv json csv' -- "$cur"))
            return
            ;;
        --order)
            COMPREPLY=($(compgen -W 'relevance sales' -- "$cur"))
            return
            ;;
        --columns)
            COMPREPLY=($(compgen -W 'zh en' -- "$cur"))
            return
            ;;
        --store)
            _filedir 'sqlite3'
            return
            ;;
        --sku | --title | --page | --pages | --since | --area | --drop | --leaves-pages | \
            --failures)
            return
            ;;
    esac
    if [[ $cur == --browser=* ]]; then
        COMPREPLY=($(compgen -P '--browser=' -W 'chromium builtin' -- "${cur#--browser=}"))
        return
    fi

    # The command is the first word that is not an option.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1") --browser= --order --no-wait --drop --leaves-pages
            --failures --competitors --help' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    case $command in
        "")
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            ;;
        track)
            if ((cword == i + 1)); then
                COMPREPLY=($(compgen -W 'add remove rename list alerts' -- "$cur"))
            fi
            ;;
        read)
            _filedir '@(htm|html)'
            ;;
        export)
            _filedir csv
            ;;
    esac
} &&
    complete -F _velmora_check velmora-check
