# The checks the bash and the fish completion tests share. Sourced once the
# test has set $cli and $cases_file and defined `candidates LINE`: what a
# TAB at the end of LINE offers, sorted, on one line, each candidate without
# the "=" that ends an option waiting for its value and without the "/"
# after a folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir notes-src other
touch notes.txt

mapfile -t cases < <(grep -v '^#' "$cases_file")
for row in "${cases[@]}"; do
  line=${row%|*} expected=${row#*|}
  got=$(candidates "$line")
  [[ $got == "$expected" ]] || fail "'$line<TAB>' offers '$got', expected '$expected'"
done

# Every option the program's own help names is offered.
offered=" $(candidates 'kestrino-cli -') "
help=$("$cli" --help) || fail "kestrino-cli --help failed"
for option in $(grep -oE -- '(^|[[:space:]])--?[a-zA-Z][a-z0-9-]*' <<<"$help"); do
  [[ $offered == *" $option "* ]] || fail "kestrino-cli --help names $option, the completion does not offer it"
done
