#!/usr/bin/env bash
# Runs Debian's package checker on the package in PACKAGE_DIR and fails on
# any error or warning it reports. Its whole output is shown either way.
#   lintian_test.sh PACKAGE_DIR
set -uo pipefail
deb=$(ls "$1"/*.deb) || exit 1
out=$(lintian "$deb" 2>&1)
status=$?
printf '%s\n' "$out"
if grep -qE '^[EW]: ' <<<"$out"; then
  echo "FAIL: lintian reports errors or warnings" >&2
  exit 1
fi
[ $status -eq 0 ] || { echo "FAIL: lintian exited with $status" >&2; exit 1; }
echo "lintian: no error, no warning for $(basename "$deb")"
