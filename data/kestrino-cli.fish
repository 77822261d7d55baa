# fish completion for kestrino-cli

# FOLDER is the first word that is neither an option nor an option's value;
# after "--" every word is one. MASK is a pattern: nothing to offer.
function __kestrino_cli_wants_folder
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_next 0
    set -l options_end 0
    for word in $words
        if test $value_next = 1
            set value_next 0
        else if test $options_end = 1
            return 1
        else
            switch $word
                case --
                    set options_end 1
                case -d --dict --report --save-words --sort --top -j --jobs --encoding --files0-from
                    set value_next 1
                case '--files0-from=*'
                    return 1
                case '-*'
                case '*'
                    return 1
            end
        end
    end
    return 0
end

complete -c kestrino-cli -f
complete -c kestrino-cli -n __kestrino_cli_wants_folder -a '(__fish_complete_directories (commandline -ct) folder)'
complete -c kestrino-cli -s r -l recursive -d 'Also walk the folders below FOLDER'
complete -c kestrino-cli -s w -l words -d 'Also list every distinct word with its count'
complete -c kestrino-cli -l sort -x -a 'first count word' -d 'Order of the word rows'
complete -c kestrino-cli -l top -x -d 'Keep only the first N word rows'
complete -c kestrino-cli -s d -l dict -r -F -d 'Count the words of FILE, one per line'
complete -c kestrino-cli -l report -r -F -d 'Write the HTML dictionary report to FILE'
complete -c kestrino-cli -l save-words -r -F -d 'Save the word list to FILE'
complete -c kestrino-cli -l per-file -d 'Print a line of counters per readable entry first'
complete -c kestrino-cli -l json -d 'Print one JSON document instead of text'
complete -c kestrino-cli -l csv -d 'Print a CSV table instead of text'
complete -c kestrino-cli -l encoding -x -a 'auto utf-8 windows-1252' -d 'Read the text as ENC'
complete -c kestrino-cli -s j -l jobs -x -d 'Count on N threads'
complete -c kestrino-cli -l files0-from -r -F -d 'Count the entries named in FILE, NUL-separated'
complete -c kestrino-cli -s h -l help -d 'Show the help and exit'
complete -c kestrino-cli -l version -d 'Show the version and exit'
