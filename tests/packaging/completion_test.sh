#!/usr/bin/env bash
# Loads kestrino-cli's bash completion the way bash-completion does and asks
# it for candidates as bash would on a TAB at the end of each command line.
#   completion_test.sh COMPLETION_FILE KESTRINO_CLI CASES_FILE
set -uo pipefail  # completion functions may end on a false test: no -e
completion=$1 cli=$2 cases_file=$(realpath "$3")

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

mapfile -t cases < <(grep -v '^#' "$cases_file")
for row in "${cases[@]}"; do
  line=${row%|*} expected=${row#*|}
  got=$(candidates "$line" | sed 's/=\( \|$\)/\1/g')
  [[ $got == "$expected" ]] || fail "'$line<TAB>' offers '$got', expected '$expected'"
done
# Bash itself adds no "=": the completion offers it, and no space after it.
[[ $(candidates 'kestrino-cli --so') == --sort= ]] || fail "'kestrino-cli --so<TAB>' does not offer --sort="

# Every option the program's own help names is offered.
offered=" $(candidates 'kestrino-cli -' | sed 's/=//g') "
help=$("$cli" --help) || fail "kestrino-cli --help failed"
for option in $(grep -oE -- '(^|[[:space:]])--?[a-zA-Z][a-z0-9-]*' <<<"$help"); do
  [[ $offered == *" $option "* ]] || fail "kestrino-cli --help names $option, the completion does not offer it"
done
echo "completion offers what kestrino-cli takes"
