#!/usr/bin/env bash
# Builds the Debian package with cpack, unpacks it with dpkg-deb into a
# temporary folder and runs kestrino-cli from there: the package's content is
# checked without installing it.
#   package_test.sh BUILD_DIR CPACK VERSION
set -euo pipefail
build_dir=$1 cpack=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build_dir" && "$cpack" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb -x "$deb" "$work/root"

root=$work/root/usr
for f in bin/kestrino bin/kestrino-cli share/applications/kestrino.desktop \
         share/icons/hicolor/16x16/apps/kestrino.png share/icons/hicolor/32x32/apps/kestrino.png \
         share/icons/hicolor/48x48/apps/kestrino.png share/icons/hicolor/scalable/apps/kestrino.svg \
         share/man/man1/kestrino-cli.1; do
  [ -e "$root/$f" ] || fail "missing /usr/$f in the package"
done
# Dependencies come from the linked shared libraries.
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no shared library dependencies in Depends"

[ "$("$root/bin/kestrino-cli" --version)" = "kestrino-cli $version" ] || fail "wrong --version"

mkdir "$work/scan"
printf 'Begin end\r\nbegin\n' >"$work/scan/a.pas"
out=$("$root/bin/kestrino-cli" --words "$work/scan")
expected='Nombre de fichier ouvert: 1
Nombre de caractères total: 17
Nombre de caractères significatif: 13
Nombre de CR: 1
Nombre de LF: 2
Nombre de mots: 3
Begin (2)
end (1)'
[ "$(grep -v '^Temps: ' <<<"$out")" = "$expected" ] || fail "unexpected scan output: $out"
echo "package $(basename "$deb") unpacks and runs"
