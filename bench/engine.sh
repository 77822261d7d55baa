#!/usr/bin/env bash
# Times kestrino-cli against the usual Unix tools on a 256 MB text-like
# corpus and on a tree of 20,000 small files in 100 folders (page cache
# warm): median of several runs each, the ratio ours/theirs and our peak
# memory.
#   bench/engine.sh [RUNS] [ONLY]   RUNS defaults to 5; ONLY: "file" for the
#                                   runs over the corpus, "tree" for -r
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-5}"
only="${2:-all}"
tree="$out/tree"
build_release kestrino-cli

if [ "$only" != tree ] && { [ ! -f "$corpus/corpus.txt" ] || [ ! -f "$out/dict1000.txt" ]; }; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb" --vocab "$out/vocab.txt" \
    --dict 100 "$out/dict100.txt" --dict 1000 "$out/dict1000.txt"
fi

# The small files spread over 100 folders, 200 in each.
if [ "$only" != file ] && [ ! -d "$tree/d99" ]; then
  echo "generating 20,000 small files in 100 folders in $tree ..." >&2
  rm -rf "$tree"
  python3 "$root/bench/make_corpus.py" "$tree" --no-corpus --files 20000
  for d in $(seq 0 99); do
    mkdir "$tree/d$d"
    printf '%s\n' $(seq -f "$tree/small/f%06g.txt" $((d * 200)) $((d * 200 + 199))) | xargs mv -t "$tree/d$d"
  done
  rmdir "$tree/small"
fi

exec python3 - "$runs" "$build/src/cli/kestrino-cli" "$corpus" "$out" "$only" "$tree" <<'PY'
import os, statistics, subprocess, sys, time

runs, cli, corpus, out, only, tree = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
text = os.path.join(corpus, "corpus.txt")

def run_once(argv, shell=False):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, shell=shell, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit("failed: %s" % argv)
    return elapsed, usage.ru_maxrss  # KiB on Linux

def median_of(argv, shell=False):
    run_once(argv, shell)  # warms the page cache and the binary
    times, peak = [], 0
    for _ in range(runs):
        t, rss = run_once(argv, shell)
        times.append(t)
        peak = max(peak, rss)
    return statistics.median(times), peak

rows = []
if only != "tree":
    rows += [
        ("totals", [cli, corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, 1.0),
        ("words", [cli, "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, 0.5),
    ]
    for n in (100, 1000):
        d = os.path.join(out, "dict%d.txt" % n)
        rows.append(("dict %d" % n, [cli, "-d", d, corpus, "*.txt"],
                     "grep -a -o -F -f | wc -l", "LC_ALL=C grep -a -o -F -f '%s' '%s' | wc -l" % (d, text), True, None))
if only != "file":
    find = "find '%s' -type f -name '*.txt' -print0 | xargs -0 " % tree
    rows += [
        ("-r", [cli, "-r", tree, "*.txt"], "find | xargs wc -l", find + "wc -l", True, 0.5),
        ("-r --words", [cli, "-r", "--words", tree, "*.txt"], "find | xargs cat | tr | sort | uniq -c",
         find + "cat | tr -cs 'A-Za-z0-9_' '\\n' | sort | uniq -c", True, 0.1),
    ]

if only != "tree":
    print("%d MB corpus" % (os.path.getsize(text) // 1_000_000))
if only != "file":
    print("tree: 20,000 small files in 100 folders, %d MB" % (
        sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs) // 1_000_000))
print("median of %d runs, load average %s" % (runs, os.getloadavg()[0]))
print("%-10s %10s %10s %8s %10s  %s" % ("run", "ours ms", "peer ms", "ratio", "peak MiB", "peer (target)"))
for name, ours, peer_name, peer, shell, target in rows:
    t_ours, rss = median_of(ours)
    t_peer, _ = median_of(peer, shell)
    ratio = t_ours / t_peer
    verdict = "" if target is None else ("  <= %.1f %s" % (target, "ok" if ratio <= target else "MISSED"))
    mem = "ok" if rss < 64 * 1024 else "MISSED"
    print("%-10s %10.0f %10.0f %8.2f %7.1f %s  %s%s" % (
        name, t_ours * 1000, t_peer * 1000, ratio, rss / 1024, mem, peer_name, verdict))
PY
