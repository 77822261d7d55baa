#!/usr/bin/env bash
# Two builds of the same source, in folders of other names, must give the
# same binary packages byte for byte. When they differ, says which members
# and files differ.
#   same_package_test.sh PACKAGE_DIR OTHER_PACKAGE_DIR
set -euo pipefail
one=$1 other=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
differ=0
for deb in "$one"/*.deb; do
  name=$(basename "$deb")
  [ -f "$other/$name" ] || fail "$name was built once only"
  cmp -s "$deb" "$other/$name" && { echo "$name: the same"; continue; }
  differ=1
  echo "$name differs:" >&2
  work=$(mktemp -d)
  for side in one other; do
    dir=$one; [ $side = other ] && dir=$other
    mkdir -p "$work/$side/data" "$work/$side/control"
    dpkg-deb -x "$dir/$name" "$work/$side/data"
    dpkg-deb -e "$dir/$name" "$work/$side/control"
    dpkg-deb --contents "$dir/$name" >"$work/$side/list"
  done
  diff "$work/one/list" "$work/other/list" >&2 || true
  diff -r "$work/one" "$work/other" >&2 || true
  rm -rf "$work"
done
[ $differ -eq 0 ] || fail "the two builds differ"
