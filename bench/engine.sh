#!/usr/bin/env bash
# Times kestrino-cli against the usual Unix tools on a 256 MB text-like
# corpus (page cache warm): median of several runs each, the ratio
# ours/theirs and our peak memory. The targets hold for the default number
# of jobs (one per processor available); the rows with -j 1 and -j 2 show
# how the count scales.
#   bench/engine.sh [RUNS]        RUNS defaults to 5
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-5}"
build_release kestrino-cli

if [ ! -f "$corpus/corpus.txt" ] || [ ! -f "$out/dict1000.txt" ]; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb" --vocab "$out/vocab.txt" \
    --dict 100 "$out/dict100.txt" --dict 1000 "$out/dict1000.txt"
fi

exec python3 - "$runs" "$build/src/cli/kestrino-cli" "$corpus" "$out" <<'PY'
import os, statistics, subprocess, sys, time

runs, cli, corpus, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
text = os.path.join(corpus, "corpus.txt")

def run_once(argv, shell=False):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, shell=shell, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit("failed: %s" % argv)
    return elapsed, usage.ru_maxrss  # KiB on Linux

# Ours and the peer alternate, so that a change in the machine's load
# weighs on both alike.
def medians_of(ours, peer, peer_shell):
    run_once(ours)  # warms the page cache and the binaries
    run_once(peer, peer_shell)
    t_ours, t_peer, peak = [], [], 0
    for _ in range(runs):
        t, rss = run_once(ours)
        t_ours.append(t)
        peak = max(peak, rss)
        t_peer.append(run_once(peer, peer_shell)[0])
    return statistics.median(t_ours), statistics.median(t_peer), peak

rows = [
    ("totals", [cli, corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, 0.5),
    ("totals -j1", [cli, "-j", "1", corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, None),
    ("totals -j2", [cli, "-j", "2", corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, None),
    ("words", [cli, "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, 0.3),
    ("words -j1", [cli, "-j", "1", "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, None),
    ("words -j2", [cli, "-j", "2", "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, None),
]
for n in (100, 1000):
    d = os.path.join(out, "dict%d.txt" % n)
    rows.append(("dict %d" % n, [cli, "-d", d, corpus, "*.txt"],
                 "grep -a -o -F -f | wc -l", "LC_ALL=C grep -a -o -F -f '%s' '%s' | wc -l" % (d, text), True, None))

print("%d MB corpus, median of %d runs, %d processors available, load average %s" % (
    os.path.getsize(text) // 1_000_000, runs, len(os.sched_getaffinity(0)), os.getloadavg()[0]))
print("%-11s %10s %10s %8s %10s  %s" % ("run", "ours ms", "peer ms", "ratio", "peak MiB", "peer (target)"))
for name, ours, peer_name, peer, shell, target in rows:
    t_ours, t_peer, rss = medians_of(ours, peer, shell)
    ratio = t_ours / t_peer
    verdict = "" if target is None else ("  <= %.1f %s" % (target, "ok" if ratio <= target else "MISSED"))
    mem = "ok" if rss < 64 * 1024 else "MISSED"
    print("%-11s %10.0f %10.0f %8.2f %7.1f %s  %s%s" % (
        name, t_ours * 1000, t_peer * 1000, ratio, rss / 1024, mem, peer_name, verdict))
PY
