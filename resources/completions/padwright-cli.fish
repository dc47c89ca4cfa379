# fish completion for padwright-cli

complete -c padwright-cli -s f -l folder -r -a '(__fish_complete_directories)' -d 'Output folder, created if missing'
complete -c padwright-cli -s s -l size -x -d 'Text length in bytes (KB, MB, GB multiply by 1024, 1024^2, 1024^3)'
complete -c padwright-cli -s c -l char -x -d 'Fill with one character'
complete -c padwright-cli -s l -l line -x -d 'Fill with a line repeated, each followed by CR LF'
complete -c padwright-cli -l formula -x -d 'Add the names of a file-name formula'
complete -c padwright-cli -l list -r -F -d 'Add the names of a name-list file (- reads standard input)'
complete -c padwright-cli -l print-names -d 'Print the paths the names would get, write nothing'
complete -c padwright-cli -l no-convert -d 'Keep the plain text whatever the extension'
complete -c padwright-cli -l dpi -x -d 'Resolution of the page canvas of PDF files'
complete -c padwright-cli -l strict -d 'Refuse characters the code page lacks'
complete -c padwright-cli -l sizes -x -d 'Write each name once per size, the size before the extension'
complete -c padwright-cli -l around -x -d 'Write each name at SIZE-1, SIZE and SIZE+1 bytes'
complete -c padwright-cli -l exact-size -d "Make the size the finished file's size"
complete -c padwright-cli -s j -l jobs -x -d 'Files written at once'
complete -c padwright-cli -s h -l help -d 'Show the help'
complete -c padwright-cli -s V -l version -d 'Show the version'
