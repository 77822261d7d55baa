#!/usr/bin/env bash
# Builds the Debian package with cpack into OUT_DIR, replacing what was there,
# for the tests that check the package.
#   build_package.sh BUILD_DIR CPACK OUT_DIR
set -euo pipefail
build_dir=$1 cpack=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
(cd "$build_dir" && "$cpack" -G DEB -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack did not build the package" >&2; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one package in $out" >&2; exit 1; }
echo "built $(basename "${debs[0]}")"
