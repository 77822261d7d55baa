#!/usr/bin/env bash
# Times the real window (offscreen, driven through one run by the bench-only
# program window_bench) against kestrino-cli on the same data: the 256 MB
# corpus, folders of 10,000, 20,000 and 100,000 small files, and files of
# 200,000 and 2,000,000 distinct words; page cache warm, median of RUNS. The
# window's time is its run alone (click to end), the CLI's its whole
# process. Both count on every processor they may use (the CLI's default
# jobs): the ratio is what the window's display costs over the same engine
# work. Both read the text in the automatic mode, the window's default.
# Peak memory is each process's high-water mark. Last, the window's
# time per entry with words at 10,000 and at 100,000 entries: flat when the
# ratio stays near 1.
#   bench/window.sh [RUNS]        RUNS defaults to 5
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-5}"
small="$out/window/small"
build_release kestrino-cli
# The window's bench program lives with the benchmarks.
cmake -S "$root" -B "$build" -DKESTRINO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target window_bench >/dev/null

if [ ! -f "$corpus/corpus.txt" ]; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb"
fi
# make_small_files FOLDER COUNT: COUNT small files in FOLDER/small.
make_small_files() {
  if [ ! -d "$1/small" ] || [ "$(find "$1/small" -maxdepth 1 -type f | wc -l)" -lt "$2" ]; then
    echo "generating $2 small files in $1/small ..." >&2
    python3 "$root/bench/make_corpus.py" "$1" --no-corpus --files "$2"
  fi
}
make_small_files "$out/window" 20000
make_small_files "$out/window10k" 10000
make_small_files "$out/window100k" 100000
# Distinct words like w635b02a2cf separated by spaces: i times an odd number
# modulo 2^40 never repeats, so every word of the file is new.
for count in 200000 2000000; do
  file="$out/distinct/$count/words.txt"
  if [ ! -f "$file" ]; then
    echo "generating $count distinct words in $file ..." >&2
    mkdir -p "$(dirname "$file")"
    python3 -c '
import sys
n = int(sys.argv[1])
with open(sys.argv[2], "w") as out:
    out.write(" ".join("w%010x" % ((i * 0x9E3779B97F) & 0xFFFFFFFFFF) for i in range(n)))
    out.write("\n")' "$count" "$file"
  fi
done

runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config"

exec python3 - "$runs" "$build" "$corpus" "$small" "$out/distinct" "$out" <<'PY'
import os, statistics, subprocess, sys, time

runs, build, corpus, small, distinct, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
small10k = os.path.join(out, "window10k", "small")
small100k = os.path.join(out, "window100k", "small")
cli = os.path.join(build, "src/cli/kestrino-cli")
window = os.path.join(build, "bench/window_bench")

def cli_once(folder, mask, words):
    # The window reads text in the automatic mode unless told otherwise:
    # the command line reads it the same way, so that both do the same work.
    argv = [cli, "--encoding", "auto"] + (["--words"] if words else []) + [folder, mask]
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode not in (0, 1):
        sys.exit("failed: %s" % argv)
    return elapsed, usage.ru_maxrss / 1024.0

def window_once(folder, mask, words):
    argv = [window, folder, mask] + (["words"] if words else [])
    proc = subprocess.run(argv, capture_output=True, text=True, timeout=900)
    values = dict(line.split() for line in proc.stdout.splitlines() if line.count(" ") == 1)
    if "elapsed_ms" not in values:
        sys.exit("the window printed no time: %s" % proc.stderr[-500:])
    return int(values["elapsed_ms"]) / 1000.0, int(values["peak_kib"]) / 1024.0

def median(fn, *args):
    fn(*args)  # warms the page cache and the binary
    results = [fn(*args) for _ in range(runs)]
    return tuple(statistics.median(r[i] for r in results) for i in range(len(results[0])))

# name, folder, words, time target (window / CLI), window peak target (MiB)
rows = [
    ("256 MB file", corpus, False, 1.1, None),
    ("20,000 small files", small, False, 1.3, None),
    ("256 MB file, words", corpus, True, 1.2, 64),
    ("20,000 small files, words", small, True, 1.3, None),
    ("100,000 small files, words", small100k, True, 1.3, None),
    ("200,000 distinct words", os.path.join(distinct, "200000"), True, 1.5, None),
    ("2,000,000 distinct words", os.path.join(distinct, "2000000"), True, 1.5, 256),
]
print("%-28s %8s %9s %7s %7s %9s %11s %7s" % (
    "data", "cli s", "window s", "ratio", "target", "cli MiB", "window MiB", "target"), flush=True)
failed = False
per_word = {}
for name, folder, words, target, peak_target in rows:
    c, c_peak = median(cli_once, folder, "*.txt", words)
    w, w_peak = median(window_once, folder, "*.txt", words)
    ratio = w / c
    mark = "%.1fx" % target
    if ratio > target:
        mark += " MISSED"
        failed = True
    peak_mark = ""
    if peak_target is not None:
        peak_mark = "%d" % peak_target
        if w_peak > peak_target:
            peak_mark += " MISSED"
            failed = True
    print("%-28s %8.3f %9.3f %6.2fx %7s %9.1f %11.1f %7s" % (
        name, c, w, ratio, mark, c_peak, w_peak, peak_mark), flush=True)
    if name.endswith("distinct words"):
        per_word[name] = w / float(name.split()[0].replace(",", ""))
    if name == "100,000 small files, words":
        per_entry_100k = w / 100000
growth = per_word["2,000,000 distinct words"] / per_word["200,000 distinct words"]
print("window time per distinct word, 2,000,000 against 200,000: %.2fx" % growth)
per_entry_10k = median(window_once, small10k, "*.txt", True)[0] / 10000
entry_growth = per_entry_100k / per_entry_10k
mark = "" if entry_growth <= 1.3 else " MISSED"
if mark:
    failed = True
print("window time per entry, words: %.1f us at 10,000, %.1f us at 100,000: %.2fx (target 1.3x)%s" % (
    per_entry_10k * 1e6, per_entry_100k * 1e6, entry_growth, mark))
sys.exit(1 if failed else 0)
PY
