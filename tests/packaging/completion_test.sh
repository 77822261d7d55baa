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

# What the completion hands bash for LINE, sorted, on one line. Bash splits
# the words at blanks and also around "=", so "--sort=c" reaches the
# function as three.
offered_by_tab() {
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

# The same, each option waiting for its value without its "=".
candidates() { offered_by_tab "$1" | sed 's/=\( \|$\)/\1/g'; }

# Bash itself adds no "=": the completion offers it, and no space after it.
[[ $(offered_by_tab 'kestrino-cli --so') == --sort= ]] || fail "'kestrino-cli --so<TAB>' does not offer --sort="
source "$(dirname "$0")/completion_checks.sh"
echo "completion offers what kestrino-cli takes"
