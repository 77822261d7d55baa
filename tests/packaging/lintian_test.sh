#!/usr/bin/env bash
# Runs Debian's package checker, with every tag it knows (-I -E --pedantic),
# on the upload in PACKAGE_DIR: the source package and the binary ones. It
# fails on any tag that debian/*lintian-overrides does not justify. Its
# whole output is shown either way.
#   lintian_test.sh PACKAGE_DIR
set -uo pipefail
changes=$(ls "$1"/*.changes) || exit 1
out=$(lintian -I -E --pedantic "$changes" 2>&1)
status=$?
printf '%s\n' "$out"
if grep -qE '^[EWIPX]: ' <<<"$out"; then
  echo "FAIL: lintian reports tags that no override justifies" >&2
  exit 1
fi
[ $status -eq 0 ] || { echo "FAIL: lintian exited with $status" >&2; exit 1; }
echo "lintian -I -E --pedantic: no tag for $(basename "$changes")"
