#!/usr/bin/env zsh
# Loads kestrino-cli's zsh completion into an interactive zsh on a pseudo
# terminal, as compinit does from fpath, types each command line with a TAB
# at its end and collects what the completion offers.
#   completion_zsh_test.zsh COMPLETION_FILE KESTRINO_CLI CASES_FILE
emulate -R zsh
setopt err_return pipe_fail
zmodload zsh/zpty
completion=${1:A} cli=${2:A} cases_file=${3:A}

fail() { print -ru2 -- "FAIL: $*"; exit 1 }

work=$(mktemp -d)
trap 'zpty -d shell 2>/dev/null; rm -rf $work' EXIT
mkdir $work/functions $work/scan
cp $completion $work/functions/_kestrino-cli
cd $work/scan
mkdir notes-src other
touch notes.txt
offered=$work/offered

# A zsh without the user's start files. Every match that the completion
# hands to compadd is written to $offered as well (calls that only ask,
# with -O, -A or -D, are passed on as they are).
TERM=xterm zpty shell zsh -f -i
zpty -w shell "PS1='> '; fpath=($work/functions \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "unsetopt auto_menu list_beep beep; zstyle ':completion:*' list-prompt ''; LISTMAX=10000"
zpty -w shell 'compadd() {
  if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -O hits "$@"
  (( $#hits )) && print -rl -- $hits >>'$offered'
  builtin compadd "$@"
}'
# Completion leaves out what waits to be typed, so each line waits for the
# completion of the one before: a key that completes, then says so.
zpty -w shell 'integer completed=0
complete-and-tell() { zle complete-word; zle -M "COMPLETED$(( ++completed ))." }
zle -N complete-and-tell; bindkey "^X^T" complete-and-tell'

# The candidates for LINE in $REPLY, sorted, on one line; "=" after an
# option and "/" after a folder dropped, as the bash test reads them. Not
# in a subshell: the count of lines asked must go on.
integer asked=0
candidates() {
  local line=$1 answer
  : >| $offered
  (( ++asked ))
  zpty -w -n shell "$line"$'\C-x\C-t'
  zpty -r -m shell answer "*COMPLETED$asked.*"
  zpty -w -n shell $'\C-u'
  REPLY=$(sort -u $offered | sed 's/=$//; s|/$||' | paste -sd' ' -)
}

cases=(${(f)"$(grep -v '^#' $cases_file)"})
for row in $cases; do
  line=${row%|*} expected=${row#*|}
  candidates $line
  [[ $REPLY == $expected ]] || fail "'$line<TAB>' offers '$REPLY', expected '$expected'"
done

# Every option the program's own help names is offered.
candidates 'kestrino-cli -'
offered_options=" $REPLY "
help=$($cli --help) || fail "kestrino-cli --help failed"
for option in ${(f)"$(grep -oE -- '(^|[[:space:]])--?[a-zA-Z][a-z0-9-]*' <<<$help | tr -d ' ')"}; do
  [[ $offered_options == *" $option "* ]] || fail "kestrino-cli --help names $option, the completion does not offer it"
done
print "the zsh completion offers what kestrino-cli takes"
