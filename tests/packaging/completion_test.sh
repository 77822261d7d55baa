#!/usr/bin/env bash
# Loads kestrino-cli's bash completion the way bash-completion does and asks
# it for candidates as bash would on a TAB at the end of each command line.
#   completion_test.sh COMPLETION_FILE KESTRINO_CLI
set -uo pipefail  # completion functions may end on a false test: no -e
completion=$1 cli=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

source /usr/share/bash-completion/bash_completion || fail "bash-completion is not installed"
source "$completion"
[[ $(complete -p kestrino-cli) == *"-F _kestrino_cli"* ]] || fail "no completion registered for kestrino-cli"
compopt() { :; }  # only works inside a real TAB; what it sets is display

# The candidates for LINE, sorted, on one line. Bash splits the words at
# blanks and also around "=", so "--sort=c" reaches the function as three.
candidates() {
  local line=$1 split_line
  split_line=${line//=/ = }
  COMP_LINE=$line COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$split_line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kestrino_cli kestrino-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir notes-src other
touch notes.txt

# line | expected candidates
cases=(
  'kestrino-cli --so|--sort='
  'kestrino-cli --sort=c|count'
  'kestrino-cli --sort |count first word'
  'kestrino-cli --js|--json'
  'kestrino-cli --enc|--encoding='
  'kestrino-cli --encoding=u|utf-8'
  'kestrino-cli --encoding |auto utf-8 windows-1252'
  'kestrino-cli --encoding utf-8 no|notes-src'
  'kestrino-cli -d no|notes-src notes.txt'
  'kestrino-cli --dict=no|notes-src notes.txt'
  'kestrino-cli --report no|notes-src notes.txt'
  'kestrino-cli --save-words no|notes-src notes.txt'
  'kestrino-cli --files0-from=no|notes-src notes.txt'
  'kestrino-cli no|notes-src'
  'kestrino-cli -w --top 5 --sort word -j 2 no|notes-src'
  'kestrino-cli -- no|notes-src'
  'kestrino-cli notes-src |'
  'kestrino-cli notes-src -d words.txt |'
  'kestrino-cli --top |'
  'kestrino-cli -j |'
)
for row in "${cases[@]}"; do
  line=${row%|*} expected=${row#*|}
  got=$(candidates "$line")
  [[ $got == "$expected" ]] || fail "'$line<TAB>' offers '$got', expected '$expected'"
done

# Every option the program's own help names is offered.
offered=" $(candidates 'kestrino-cli -' | sed 's/=//g') "
help=$("$cli" --help) || fail "kestrino-cli --help failed"
for option in $(grep -oE -- '(^|[[:space:]])--?[a-zA-Z][a-z0-9-]*' <<<"$help"); do
  [[ $offered == *" $option "* ]] || fail "kestrino-cli --help names $option, the completion does not offer it"
done
echo "completion offers what kestrino-cli takes"
