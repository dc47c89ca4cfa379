# bash completion for padwright-cli

_padwright_cli() {
    local cur prev
    # The extensions that make a document of their type.
    local types='.pdf .doc .docx .xls .xlsx .rtf .json .zip .csv .tsv .tar .tar.gz .tar.bz2 .tar.xz .tar.zst .gz .bz2 .xz .zst .7z .odt .ods .odp .pptx .epub .xml .html .md .yaml .svg .eml .png .bmp .jpg .gif .tif .webp .ico .avif .wav .flac .mp3 .ogg .opus .mp4 .webm .mkv .mov'
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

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
            # The last item of a list separated by commas.
            local done=${cur%"${cur##*,}"} type
            COMPREPLY=()
            for type in $types; do
                [[ $done${type#.} == "$cur"* ]] && COMPREPLY+=("$done${type#.}")
            done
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
