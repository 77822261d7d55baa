#!/usr/bin/env bash
# Times the real window (offscreen, pressing "Run" through its hidden
# KESTRINO_AUTORUN switch) against kestrino-cli on the same data: the 256 MB
# corpus and a folder of 20,000 small files, page cache warm, median of RUNS.
# The window's time is its run alone (click to end), the CLI's its whole
# process. Targets: window <= 1.1x CLI on the large file, <= 2x on small files.
#   bench/window.sh [RUNS]        RUNS defaults to 5
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-5}"
small="$out/window/small"
build_release kestrino-cli kestrino

if [ ! -f "$corpus/corpus.txt" ]; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb"
fi
if [ ! -d "$small" ] || [ "$(find "$small" -maxdepth 1 -type f | wc -l)" -lt 20000 ]; then
  echo "generating 20,000 small files in $small ..." >&2
  python3 "$root/bench/make_corpus.py" "$out/window" --no-corpus --files 20000
fi

runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config"

exec python3 - "$runs" "$build" "$corpus" "$small" <<'PY'
import os, statistics, subprocess, sys, time

runs, build, corpus, small = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
cli = os.path.join(build, "src/cli/kestrino-cli")
window = os.path.join(build, "src/ui/kestrino")

def cli_once(folder, mask, words):
    argv = [cli] + (["--words"] if words else []) + [folder, mask]
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL).returncode
    if status not in (0, 1):
        sys.exit("failed: %s" % argv)
    return time.perf_counter() - start

def window_once(folder, mask, words):
    env = dict(os.environ, KESTRINO_AUTORUN="%s|%s%s" % (folder, mask, "|words" if words else ""))
    start = time.perf_counter()
    # A box left open (an unreadable entry) would wait for a person forever.
    proc = subprocess.run([window], env=env, capture_output=True, text=True, timeout=600)
    whole = time.perf_counter() - start
    for line in proc.stdout.splitlines():
        if line.startswith("elapsed_ms "):
            return int(line.split()[1]) / 1000.0, whole
    sys.exit("the window printed no time: %s" % proc.stderr[-500:])

def median(fn, *args):
    fn(*args)  # warms the page cache and the binary
    results = [fn(*args) for _ in range(runs)]
    if isinstance(results[0], tuple):
        return tuple(statistics.median(r[i] for r in results) for i in range(len(results[0])))
    return statistics.median(results)

rows = [
    ("256 MB file", corpus, "*.txt", False, 1.1),
    ("20,000 small files", small, "*.txt", False, 2.0),
    ("256 MB file, words", corpus, "*.txt", True, None),
    ("20,000 small files, words", small, "*.txt", True, None),
]
print("%-28s %10s %12s %14s %7s %7s" % ("data", "cli s", "window s", "window proc s", "ratio", "target"), flush=True)
failed = False
for name, folder, mask, words, target in rows:
    c = median(cli_once, folder, mask, words)
    w, whole = median(window_once, folder, mask, words)
    ratio = w / c
    mark = ""
    if target is not None:
        mark = "%.1fx" % target
        if ratio > target:
            mark += " MISSED"
            failed = True
    print("%-28s %10.3f %12.3f %14.3f %6.2fx %7s" % (name, c, w, whole, ratio, mark), flush=True)
sys.exit(1 if failed else 0)
PY
