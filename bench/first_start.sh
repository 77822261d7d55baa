#!/usr/bin/env bash
# Times the README's first command, scripts/run, on a machine as fresh as
# one can make: a minimal Debian 12 (debootstrap --variant=minbase) in a
# chroot, a clean clone of this checkout's HEAD, no ccache. Prints the time
# from the start of scripts/run until the window runs (offscreen), and the
# number of packages it installed. Needs root and the network.
#   bench/first_start.sh [CHROOT]    CHROOT: an existing minimal Debian 12
#                                    to copy, else one is made (and kept)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run bench/first_start.sh as root: it makes a chroot" >&2; exit 1; }
work=$(mktemp -d)
base=${1:-$work/base}
if [ ! -x "$base/bin/bash" ]; then
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >"$work/debootstrap.log"
fi
fresh=$work/fresh
cp -a "$base" "$fresh"
cp /etc/apt/sources.list.d/* "$fresh/etc/apt/sources.list.d/" 2>/dev/null || true
cp /etc/resolv.conf "$fresh/etc/resolv.conf"
git clone -q "$root" "$fresh/root/kestrino"
mount --bind /proc "$fresh/proc"
mount --bind /dev "$fresh/dev"
trap 'umount "$fresh/proc" "$fresh/dev"' EXIT

packages() { chroot "$fresh" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'; }
before=$(packages)
start=$(date +%s.%N)
chroot "$fresh" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
  bash -c 'cd /root/kestrino && exec scripts/run' >"$work/run.log" 2>&1 &
run=$!
# scripts/run ends by turning into the window: it runs once the process is
# the window's program.
until [ "$(readlink "/proc/$run/exe" 2>/dev/null)" = "$fresh/root/kestrino/build-run/src/ui/kestrino" ]; do
  kill -0 "$run" 2>/dev/null || { tail -n 30 "$work/run.log" >&2; echo "scripts/run ended before the window started" >&2; exit 1; }
  sleep 0.2
done
sleep 2
kill -0 "$run" 2>/dev/null || { tail -n 30 "$work/run.log" >&2; echo "the window did not stay up" >&2; exit 1; }
end=$(date +%s.%N)
kill "$run"
wait "$run" 2>/dev/null || true
after=$(packages)
echo "scripts/run: the window ran after $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a - 2 }') s; packages installed: $((after - before)) (from $before to $after); $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "logs and the chroot in $work"
