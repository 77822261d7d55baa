#!/usr/bin/env bash
# Loads kestrino-cli's fish completion into a fish without the user's
# configuration and asks it for candidates as fish would on a TAB at the
# end of each command line (complete -C).
#   completion_fish_test.sh COMPLETION_FILE KESTRINO_CLI CASES_FILE
set -uo pipefail
completion=$(realpath "$1") cli=$(realpath "$2") cases_file=$(realpath "$3")

fail() { echo "FAIL: $*" >&2; exit 1; }

# The candidates for LINE, sorted, on one line, without their descriptions;
# "--sort=" before a value and "/" after a folder dropped, as the bash test
# reads them.
candidates() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completion" "$1" |
    cut -f1 | sed -E 's/^--[a-z0-9-]+=(.)/\1/; s|/$||' | sort | paste -sd' '
}

source "$(dirname "$0")/completion_checks.sh"
echo "the fish completion offers what kestrino-cli takes"
