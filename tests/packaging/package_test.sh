#!/usr/bin/env bash
# Unpacks the Debian package in PACKAGE_DIR with dpkg-deb into a temporary
# folder and runs kestrino-cli from there: the package's content is checked
# without installing it.
#   package_test.sh PACKAGE_DIR VERSION
set -euo pipefail
deb=$(ls "$1"/kestrino_*.deb) version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything goes under /usr: nothing in /etc to keep, nothing elsewhere.
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
dpkg-deb -x "$deb" "$work/root"

root=$work/root/usr
for f in bin/kestrino bin/kestrino-cli \
         share/applications/org.kestrino.Kestrino.desktop \
         share/metainfo/org.kestrino.Kestrino.metainfo.xml \
         share/icons/hicolor/scalable/apps/kestrino.svg \
         share/man/man1/kestrino.1.gz share/man/man1/kestrino-cli.1.gz \
         share/bash-completion/completions/kestrino-cli \
         share/zsh/vendor-completions/_kestrino-cli share/fish/vendor_completions.d/kestrino-cli.fish \
         share/doc/kestrino/copyright share/doc/kestrino/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing /usr/$f in the package"
done
# The icon in each size, as large as its folder says.
for size in 16 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/kestrino.png
  [ -f "$png" ] || fail "missing the ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon is $(file -b "$png")"
done
# Dependencies come from the linked shared libraries; the fonts the window
# is drawn with are recommended.
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no shared library dependencies in Depends"
dpkg-deb -f "$deb" Recommends | grep -qw 'fonts-liberation2' || fail "fonts-liberation2 not recommended"
dpkg-deb -f "$deb" Recommends | grep -qw 'shared-mime-info' || fail "shared-mime-info not recommended"
# The newest changelog entry is this version's.
zcat "$root/share/doc/kestrino/changelog.gz" | head -n 1 | grep -qF "kestrino ($version)" ||
  fail "the changelog's first entry is not version $version"
# The metadata and the desktop entry it launches, checked together.
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate-tree rejects the package"; }

# Both programs are hardened as dpkg-buildflags asks: position independent,
# and the relocations made read-only once resolved, all of them at start.
for program in kestrino kestrino-cli; do
  header=$(readelf -lW "$root/bin/$program") dynamic=$(readelf -dW "$root/bin/$program")
  grep -q 'GNU_RELRO' <<<"$header" || fail "$program has no read-only relocations"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$program binds lazily: partial read-only relocations"
  grep -qE 'FLAGS_1.* PIE' <<<"$dynamic" || fail "$program is not position independent"
done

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
