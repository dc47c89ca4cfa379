# bash completion for padwright-cli

# The last item of a list of types separated by commas.
_padwright_cli_type_list() {
    local done=${cur%"${cur##*,}"} type
    COMPREPLY=()
    for type in $types; do
        [[ $done${type#.} == "$cur"* ]] && COMPREPLY+=("$done${type#.}")
    done
}

# The folders, and the manifests (.json, .csv, .sha256) among the files.
_padwright_cli_manifests() {
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.json' -- "$cur") $(compgen -f -X '!*.csv' -- "$cur")
        $(compgen -f -X '!*.sha256' -- "$cur"))
}

# padwright-cli verify MANIFEST [--folder DIR]
_padwright_cli_verify() {
    case $prev in
        -f | --folder)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --folder -h --help' -- "$cur"))
    else
        _padwright_cli_manifests
    fi
}

# padwright-cli serve [--listen ADDR:PORT] [--max-size N] [-j N]
_padwright_cli_serve() {
    case $prev in
        --listen | --max-size | -j | --jobs)
            COMPREPLY=()
            return
            ;;
    esac
    COMPREPLY=($(compgen -W '--listen --max-size -j --jobs -h --help' -- "$cur"))
}

# padwright-cli suite upload|names [options]
_padwright_cli_suite() {
    case $prev in
        -f | --folder)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --manifest)
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.json' -- "$cur"))
            return
            ;;
        --types)
            _padwright_cli_type_list
            return
            ;;
        --limit | -j | --jobs | --password)
            COMPREPLY=()
            return
            ;;
    esac
    # The suite named, if any: the first word after "suite" that is no option or an option's value.
    local i kind=
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -f | --folder | --manifest | --types | --limit | -j | --jobs | --password) ((i++)) ;;
            -*) ;;
            *) kind=${COMP_WORDS[i]} && break ;;
        esac
    done
    if [[ $cur == -* ]]; then
        case $kind in
            names) COMPREPLY=($(compgen -W '-f --folder --manifest -j --jobs -h --help' -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W '--limit --types -f --folder --manifest -j --jobs --password -h --help' -- "$cur")) ;;
        esac
    elif [[ -z $kind ]]; then
        COMPREPLY=($(compgen -W 'upload names' -- "$cur"))
    else
        COMPREPLY=()
    fi
}

# padwright-cli manifest merge MANIFEST...
_padwright_cli_manifest() {
    if ((COMP_CWORD == 2)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help' -- "$cur"))
    elif ((COMP_CWORD == 2)); then
        COMPREPLY=($(compgen -W 'merge' -- "$cur"))
    elif [[ ${COMP_WORDS[2]} == merge ]]; then
        _padwright_cli_manifests
    else
        COMPREPLY=()
    fi
}

_padwright_cli() {
    local cur prev
    # The extensions that make a document of their type.
    local types='.pdf .doc .docx .xls .xlsx .rtf .json .zip .csv .tsv .tar .tar.gz .tar.bz2 .tar.xz .tar.zst .gz .bz2 .xz .zst .7z .odt .ods .odp .pptx .epub .xml .html .md .yaml .svg .eml .png .bmp .jpg .gif .tif .webp .ico .avif .wav .flac .mp3 .ogg .opus .mp4 .webm .mkv .mov'
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    # A command's own options and arguments once it is the first word.
    case ${COMP_WORDS[1]} in
        verify | serve | suite | manifest)
            if ((COMP_CWORD > 1)); then
                _padwright_cli_${COMP_WORDS[1]}
                return
            fi
            ;;
    esac

    case $prev in
        -f | --folder)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --list | --manifest | --tar | --plan | --password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --types | --no-types)
            _padwright_cli_type_list
            return
            ;;
        -s | --size | -c | --char | -l | --line | --formula | --dpi | --width | --sample-rate | --frame | --fps | -j | --jobs | --seed | --compressibility | --sizes | --around | --shard | --password | --upload | --upload-field | --upload-header)
            COMPREPLY=()
            return
            ;;
        --damage)
            COMPREPLY=($(compgen -W 'truncate truncate: zero-head zero-head: junk junk: flip flip: checksum' -- "$cur"))
            return
            ;;
        --encryption)
            COMPREPLY=($(compgen -W 'aes256 zipcrypto rc4-128 rc4-cryptoapi' -- "$cur"))
            return
            ;;
        --as)
            COMPREPLY=($(compgen -W 'pdf doc docx xls xlsx rtf json zip csv tsv tar tar.gz tar.bz2 tar.xz tar.zst gz bz2 xz zst 7z odt ods odp pptx epub' -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --folder -s --size -c --char -l --line --formula --list
            --print-names --no-convert --types --no-types --dpi --width --sample-rate --frame --fps --strict -j --jobs --random --seed --compressibility
            --manifest --hash --json -0 --null --sizes --around --exact-size --limits --plan --shard --damage --as
            --password --password-file --encryption
            --stdout --tar --upload --upload-field --upload-header --upload-follow --insecure
            -h --help -V --version' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    ((COMP_CWORD == 1)) && COMPREPLY+=($(compgen -W 'verify serve suite manifest' -- "$cur"))
    # A name with each extension that makes a document of its type.
    if [[ -n $cur && $cur != */ ]]; then
        local type stem=$cur
        [[ ${cur##*/} == *.* ]] && stem=${cur%.*}
        for type in $types; do
            [[ $stem$type == "$cur"* ]] && COMPREPLY+=("$stem$type")
        done
    fi
}

complete -o filenames -F _padwright_cli padwright-cli
