# fish completion for padwright-cli

# The extensions that make a document of their type, and a name with each of them.
# The command of the line, when its first word names one: verify, serve, suite or manifest. With an
# argument, true only when the command is that one.
function __padwright_cli_command
    set -l words (commandline -opc)
    if set -q words[2]; and contains -- $words[2] verify serve suite manifest
        test (count $argv) -eq 0; or test $argv[1] = $words[2]; or return 1
        echo $words[2]
        return 0
    end
    return 1
end

# The words of the line after the command: the arguments given to it so far.
function __padwright_cli_command_args
    set -l words (commandline -opc)
    printf '%s\n' $words[3..-1]
end

# The folders, and the manifests (.json, .csv, .sha256) among the files, that the word begins.
function __padwright_cli_manifests
    for path in (commandline -ct)*
        if test -d $path
            echo $path/
        else if string match -qr -- '\.(json|csv|sha256)$' $path
            echo $path
        end
    end
end

# The types, each after the items of the list that the word holds before its last comma.
function __padwright_cli_type_list
    set -l done (string replace -r -- '[^,]*$' '' (commandline -ct))
    string replace -r -- '^--[a-z-]+=' '' $done(string sub -s 2 -- $__padwright_cli_types)
end

set -g __padwright_cli_types .pdf .doc .docx .xls .xlsx .rtf .json .zip .csv .tsv .tar .tar.gz .tar.bz2 .tar.xz .tar.zst .gz .bz2 .xz .zst .7z .odt .ods .odp .pptx .epub .xml .html .md .yaml .svg .eml .png .bmp .jpg .gif .tif .webp .ico .avif .wav .flac .mp3 .ogg .opus .mp4 .webm .mkv .mov
complete -c padwright-cli -n 'not __padwright_cli_command; and not string match -q -- "-*" (commandline -ct)' -a '(string replace -r -- "\\.[^./]*\$" "" (commandline -ct))(printf "%s\n" $__padwright_cli_types)' -d 'Document'
complete -c padwright-cli -n 'not __padwright_cli_command' -s f -l folder -r -a '(__fish_complete_directories)' -d 'Output folder, created if missing'
complete -c padwright-cli -n 'not __padwright_cli_command' -s s -l size -x -d 'Text length in bytes (KB, MB, GB multiply by 1024, 1024^2, 1024^3)'
complete -c padwright-cli -n 'not __padwright_cli_command' -s c -l char -x -d 'Fill with one character'
complete -c padwright-cli -n 'not __padwright_cli_command' -s l -l line -x -d 'Fill with a line repeated, each followed by CR LF'
complete -c padwright-cli -n 'not __padwright_cli_command' -l formula -x -d 'Add the names of a file-name formula'
complete -c padwright-cli -n 'not __padwright_cli_command' -l list -r -F -d 'Add the names of a name-list file (- reads standard input)'
complete -c padwright-cli -n 'not __padwright_cli_command' -l print-names -d 'Print the paths the names would get, write nothing'
complete -c padwright-cli -n 'not __padwright_cli_command' -l no-convert -d 'Keep the plain text whatever the extension'
complete -c padwright-cli -n 'not __padwright_cli_command' -l types -x -a '(__padwright_cli_type_list)' -d 'Convert only the types listed (extensions separated by commas)'
complete -c padwright-cli -n 'not __padwright_cli_command' -l no-types -x -a '(__padwright_cli_type_list)' -d 'Convert every type but those listed'
complete -c padwright-cli -n 'not __padwright_cli_command' -l dpi -x -d 'Resolution of the page canvas of PDF files'
complete -c padwright-cli -n 'not __padwright_cli_command' -l width -x -d 'Pixels of each row of an image'
complete -c padwright-cli -n 'not __padwright_cli_command' -l sample-rate -x -d 'Samples a second of sound files'
complete -c padwright-cli -n 'not __padwright_cli_command' -l frame -x -d 'Frame size of video files, WxH'
complete -c padwright-cli -n 'not __padwright_cli_command' -l fps -x -d 'Frames a second of video files'
complete -c padwright-cli -n 'not __padwright_cli_command' -l strict -d 'Refuse characters the code page lacks'
complete -c padwright-cli -n 'not __padwright_cli_command' -l sizes -x -d 'Write each name once per size, the size before the extension'
complete -c padwright-cli -n 'not __padwright_cli_command' -l around -x -d 'Write each name at SIZE-1, SIZE and SIZE+1 bytes'
complete -c padwright-cli -n 'not __padwright_cli_command' -l exact-size -d "Make the size the finished file's size"
complete -c padwright-cli -n 'not __padwright_cli_command' -l damage -x -a 'truncate zero-head junk flip checksum' -d 'Damage each finished file'
complete -c padwright-cli -n 'not __padwright_cli_command' -l as -x -a 'pdf doc docx xls xlsx rtf json zip csv tsv tar tar.gz tar.bz2 tar.xz tar.zst gz bz2 xz zst 7z odt ods odp pptx epub' -d 'Write every file as a document of TYPE'
complete -c padwright-cli -n 'not __padwright_cli_command' -l password -x -d 'Encrypt each file with a password'
complete -c padwright-cli -n 'not __padwright_cli_command' -l password-file -r -F -d 'Encrypt each file with the first line of FILE'
complete -c padwright-cli -n 'not __padwright_cli_command' -l encryption -x -a 'aes256 zipcrypto rc4-128 rc4-cryptoapi' -d 'How --password encrypts'
complete -c padwright-cli -n 'not __padwright_cli_command' -l limits -d 'Write the files on both sides of the row and cell limits of .xls and .xlsx'
complete -c padwright-cli -n 'not __padwright_cli_command' -l plan -r -F -d 'Write the files a TOML plan describes'
complete -c padwright-cli -n 'not __padwright_cli_command' -l shard -x -d 'Write only the K-th of N parts of the run'
complete -c padwright-cli -n 'not __padwright_cli_command' -s j -l jobs -x -d 'Files written at once'
complete -c padwright-cli -n 'not __padwright_cli_command' -l random -d 'Fill with seeded random printable text'
complete -c padwright-cli -n 'not __padwright_cli_command' -l seed -x -d 'Seed of the random text'
complete -c padwright-cli -n 'not __padwright_cli_command' -l compressibility -x -d 'Percentage of the random text Deflate removes'
complete -c padwright-cli -n 'not __padwright_cli_command' -l manifest -r -F -d 'Write a manifest of the finished files (.json, .csv or .sha256)'
complete -c padwright-cli -n 'not __padwright_cli_command' -l hash -d 'Print the SHA-256 of each file'
complete -c padwright-cli -n 'not __padwright_cli_command' -l json -d 'Print one JSON object per file, then one for the run'
complete -c padwright-cli -n 'not __padwright_cli_command' -s 0 -l null -d 'End each printed path with NUL'
complete -c padwright-cli -n 'not __padwright_cli_command' -l stdout -d 'Write the one file to standard output'
complete -c padwright-cli -n 'not __padwright_cli_command' -l tar -r -F -d 'Write the batch as one tar stream (- for standard output)'
complete -c padwright-cli -n 'not __padwright_cli_command' -l upload -x -d 'Send each file with HTTP PUT to URL + its name'
complete -c padwright-cli -n 'not __padwright_cli_command' -l upload-field -x -d 'Send each file as this field of a form POST'
complete -c padwright-cli -n 'not __padwright_cli_command' -l upload-header -x -d 'Add a header line to every upload'
complete -c padwright-cli -n 'not __padwright_cli_command' -l upload-follow -d 'Follow redirects of an upload'
complete -c padwright-cli -n 'not __padwright_cli_command' -l insecure -d 'Do not verify the certificate of an https upload'
complete -c padwright-cli -n 'not __padwright_cli_command' -s h -l help -d 'Show the help'
complete -c padwright-cli -n 'not __padwright_cli_command' -s V -l version -d 'Show the version'

# The commands, in place of a first name.
complete -c padwright-cli -n 'test (count (commandline -opc)) -eq 1' -a 'verify' -d 'Re-hash the files a manifest lists'
complete -c padwright-cli -n 'test (count (commandline -opc)) -eq 1' -a 'serve' -d 'Make any file on request over HTTP'
complete -c padwright-cli -n 'test (count (commandline -opc)) -eq 1' -a 'suite' -d 'Write the files a limit or a name must be tested with'
complete -c padwright-cli -n 'test (count (commandline -opc)) -eq 1' -a 'manifest' -d 'Join the manifests of shards'

# padwright-cli verify MANIFEST [--folder DIR]
complete -c padwright-cli -n '__padwright_cli_command verify' -f -a '(__padwright_cli_manifests)'
complete -c padwright-cli -n '__padwright_cli_command verify' -s f -l folder -r -a '(__fish_complete_directories)' -d 'Folder of the files, default the manifest\'s'
complete -c padwright-cli -n '__padwright_cli_command verify' -s h -l help -d 'Show the help'

# padwright-cli serve [--listen ADDR:PORT] [--max-size N] [-j N]
complete -c padwright-cli -n '__padwright_cli_command serve' -f
complete -c padwright-cli -n '__padwright_cli_command serve' -l listen -x -d 'IPv4 address and port, default 127.0.0.1:8080'
complete -c padwright-cli -n '__padwright_cli_command serve' -l max-size -x -d 'Largest size a request may ask, default 1 GiB'
complete -c padwright-cli -n '__padwright_cli_command serve' -s j -l jobs -x -d 'Requests answered at once'
complete -c padwright-cli -n '__padwright_cli_command serve' -s h -l help -d 'Show the help'

# padwright-cli suite upload|names [options]
complete -c padwright-cli -n '__padwright_cli_command suite' -f
complete -c padwright-cli -n '__padwright_cli_command suite; and not __fish_seen_subcommand_from upload names' -a 'upload' -d 'The files an upload limit is tested with'
complete -c padwright-cli -n '__padwright_cli_command suite; and not __fish_seen_subcommand_from upload names' -a 'names' -d 'One file for each name a system must survive'
complete -c padwright-cli -n '__padwright_cli_command suite; and not contains -- names (__padwright_cli_command_args)' -l limit -x -d 'The upload limit'
complete -c padwright-cli -n '__padwright_cli_command suite; and not contains -- names (__padwright_cli_command_args)' -l types -x -a '(__padwright_cli_type_list)' -d 'Only the types listed (extensions separated by commas)'
complete -c padwright-cli -n '__padwright_cli_command suite; and not contains -- names (__padwright_cli_command_args)' -l password -x -d 'Password of the encrypted files, default "padwright"'
complete -c padwright-cli -n '__padwright_cli_command suite' -s f -l folder -r -a '(__fish_complete_directories)' -d 'Output folder, created if missing'
complete -c padwright-cli -n '__padwright_cli_command suite' -l manifest -r -F -d 'The manifest (.json), default DIR/suite.json'
complete -c padwright-cli -n '__padwright_cli_command suite' -s j -l jobs -x -d 'Files written at once'
complete -c padwright-cli -n '__padwright_cli_command suite' -s h -l help -d 'Show the help'

# padwright-cli manifest merge MANIFEST...
complete -c padwright-cli -n '__padwright_cli_command manifest' -f
complete -c padwright-cli -n '__padwright_cli_command manifest; and test (count (commandline -opc)) -eq 2' -a 'merge' -d 'Print the one manifest of the shards\' manifests'
complete -c padwright-cli -n '__padwright_cli_command manifest; and test (count (commandline -opc)) -eq 2' -s h -l help -d 'Show the help'
complete -c padwright-cli -n '__padwright_cli_command manifest; and __fish_seen_subcommand_from merge' -a '(__padwright_cli_manifests)'
