#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a clean copy of the
# source in OUT_DIR, replacing what was there, for the tests that check the
# package: the files git knows (or, outside a checkout, every file but the
# build folders) are copied to OUT_DIR/kestrino, and the package files land
# in OUT_DIR. The test suite is neither built nor run again inside.
# PACKAGE_UMASK, when set, is the umask of the copy and the build.
#   build_package.sh SOURCE_DIR OUT_DIR [dpkg-buildpackage options]
set -euo pipefail
[ -z "${PACKAGE_UMASK:-}" ] || umask "$PACKAGE_UMASK"
source_dir=$1 out=$2
shift 2
rm -rf "$out"
mkdir -p "$out/kestrino"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 cp --parents -t "$out/kestrino")
else
  tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' --exclude=./.git -c . | tar -C "$out/kestrino" -x
fi
# As many jobs as processors, unless DEB_BUILD_OPTIONS names its own number.
options=${DEB_BUILD_OPTIONS:-}
[[ " $options " == *" parallel="* ]] || options="$options parallel=$(nproc)"
export DEB_BUILD_OPTIONS="nocheck $options"
(cd "$out/kestrino" && dpkg-buildpackage -us -uc -Pnocheck "$@" >"$out/build.log" 2>&1) ||
  { tail -n 60 "$out/build.log" >&2; echo "FAIL: dpkg-buildpackage did not build the package" >&2; exit 1; }
debs=("$out"/kestrino_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one package in $out" >&2; exit 1; }
echo "built $(basename "${debs[0]}")"
