#!/usr/bin/env bash
# Every member that kestrino-cli --json writes is described in the JSON
# OUTPUT section of its manual page: a run that gives every kind of member
# (words, a dictionary, an unreadable entry, names that are not UTF-8, the
# automatic mode, a list of names) and the section are read side by side.
#   json_members_test.sh MANUAL_PAGE KESTRINO_CLI
set -euo pipefail
manual=$(realpath "$1") cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
mkdir $'scan\xe9' $'scan\xe9/sub.txt'
printf 'caf\xe9 au lait\n' >$'scan\xe9/a\xe9.txt'
printf 'plain words\n' >$'scan\xe9/b.txt'
printf 'lait\n\xe9t\xe9\n' >dico.txt
cp dico.txt $'dico\xe9.txt'
runs=$(
  exec 2>/dev/null  # the unreadable entry and the missing dictionary are told there
  "$cli" --json --encoding auto -w -d $'dico\xe9.txt' $'scan\xe9' $'*.tx\xe9' || true
  "$cli" --json --encoding auto -w -d dico.txt $'scan\xe9' '*.txt' || true
  "$cli" --json --encoding utf-8 -d missing.txt $'scan\xe9' '*.txt' || true
  printf 'scan\xe9/b.txt\0' | "$cli" --json --files0-from=- || true
  printf 'scan\xe9/b.txt\0' >$'list\xe9'
  "$cli" --json --files0-from=$'list\xe9' || true
)
# The names of every member of every object, one per line.
members=$(python3 -c '
import json, sys
def walk(value):
    if isinstance(value, dict):
        for key, member in value.items():
            print(key)
            walk(member)
    elif isinstance(value, list):
        for item in value:
            walk(item)
for line in filter(str.strip, sys.stdin):
    walk(json.loads(line))
' <<<"$runs" | sort -u)
for expected in format folder mask files0_from encoding totals entries words dictionary \
                name_b64 path_b64 folder_b64 mask_b64 files0_from_b64 file_b64 word_b64 reason loaded; do
  grep -qx "$expected" <<<"$members" || fail "the runs gave no member '$expected': the test misses a case"
done

# The section as text, from its heading to the next one.
section=$(MANWIDTH=200 man -l "$manual" 2>/dev/null | sed -n '/^JSON OUTPUT/,/^[A-Z]/p')
[ -n "$section" ] || fail "no JSON OUTPUT section in $manual"
for member in $members; do
  grep -qE "(^|[^a-z0-9_])$member([^a-z0-9_]|\$)" <<<"$section" ||
    fail "the member '$member' is not described under JSON OUTPUT"
done
echo "every JSON member is described: $(tr '\n' ' ' <<<"$members")"
