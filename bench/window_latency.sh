#!/usr/bin/env bash
# How long the window's event loop can keep an event waiting during a run:
# window_bench pings the loop every 10 ms and prints the longest lateness
# of a ping. Three runs: one 2 GiB entry counted with words and a 100-word
# dictionary, a 1,000,000-line dictionary loaded (nothing to count), and
# 2,000,000 distinct words listed, then filtered. Then the 2 GiB run again
# in a real window under Xvfb with the accessibility bus on, a client
# asking for the time field's text every 40 ms and listening to the events
# a screen reader listens to; the slowest answer it got counts too. Target:
# 50 ms or less for each. The 2 GiB file is removed at the end.
#   bench/window_latency.sh
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_release kestrino-cli
cmake -S "$root" -B "$build" -DKESTRINO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target window_bench >/dev/null

if [ ! -f "$corpus/corpus.txt" ]; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb"
fi
data="$out/latency"
mkdir -p "$data/big" "$data/empty"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime" "$data/big"' EXIT

echo "generating a 2 GiB entry in $data/big ..." >&2
size=$(stat -c %s "$corpus/corpus.txt")
for _ in $(seq $(((2 << 30) / size + 1))); do cat "$corpus/corpus.txt"; done 2>/dev/null |
  head -c $((2 << 30)) > "$data/big/big.txt" || true
[ -f "$data/dict100.txt" ] || python3 "$root/bench/make_corpus.py" "$data" --no-corpus --dict 100 "$data/dict100.txt"
if [ ! -f "$data/dict1m.txt" ]; then
  python3 -c '
import sys
with open(sys.argv[1], "w") as out:
    out.write("".join("w%010x\n" % ((i * 0x9E3779B97F) & 0xFFFFFFFFFF) for i in range(1000000)))' "$data/dict1m.txt"
fi
distinct="$out/distinct/2000000"
if [ ! -f "$distinct/words.txt" ]; then
  mkdir -p "$distinct"
  python3 -c '
import sys
with open(sys.argv[1], "w") as out:
    out.write(" ".join("w%010x" % ((i * 0x9E3779B97F) & 0xFFFFFFFFFF) for i in range(2000000)))
    out.write("\n")' "$distinct/words.txt"
fi

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" XDG_DATA_HOME="$runtime/data"
# Not exec: the trap removes the 2 GiB file when the runs are over.
status=0
python3 - "$build/bench/window_bench" "$data" "$distinct" <<'PY' || status=1
import os, subprocess, sys

window, data, distinct = sys.argv[1], sys.argv[2], sys.argv[3]
cases = [
    ("2 GiB entry, words, 100-word dictionary", [os.path.join(data, "big"), "*.txt", "words",
                                                 os.path.join(data, "dict100.txt")]),
    ("1,000,000-line dictionary load", [os.path.join(data, "empty"), "*.txt", "nowords",
                                        os.path.join(data, "dict1m.txt")]),
    ("2,000,000 distinct words listed", [distinct, "*.txt", "words"]),
]
filtered = ("2,000,000 distinct words filtered", [distinct, "*.txt", "words"])
print("%-42s %9s %12s %9s %7s" % ("run", "run s", "longest wait", "ended at", "target"), flush=True)
failed = False
for name, args in cases:
    proc = subprocess.run([window] + args, capture_output=True, text=True, timeout=1800)
    values = dict(line.split() for line in proc.stdout.splitlines() if line.count(" ") == 1)
    if "max_wait_ms" not in values:
        sys.exit("the window printed no wait: %s" % proc.stderr[-500:])
    wait = float(values["max_wait_ms"])
    mark = "50 ms" + ("" if wait <= 50 else " MISSED")
    failed |= wait > 50
    # When the longest wait ended, in seconds into the run: where to look.
    at = int(values.get("max_wait_end_ms", 0)) / 1000.0
    print("%-42s %9.2f %9.1f ms %7.2f s %7s" % (name, int(values["elapsed_ms"]) / 1000.0, wait, at, mark),
          flush=True)
# The filter is typed once the rows are shown; its wait runs until the
# rows it asks for are.
name, args = filtered
proc = subprocess.run([window] + args, capture_output=True, text=True, timeout=1800,
                      env=dict(os.environ, KESTRINO_BENCH_FILTER="a3"))
values = dict(line.split() for line in proc.stdout.splitlines() if line.count(" ") == 1)
if "filter_max_wait_ms" not in values:
    sys.exit("the window printed no filter wait: %s" % proc.stderr[-500:])
wait = float(values["filter_max_wait_ms"])
failed |= wait > 50
print("%-42s %9s %9.1f ms %9s %7s" % (name, "", wait, "", "50 ms" + ("" if wait <= 50 else " MISSED")), flush=True)
sys.exit(1 if failed else 0)
PY

# The same 2 GiB run in a window on a display, with the accessibility bus
# and a client on it. The client finds the field, then the run starts.
echo "2 GiB entry under Xvfb, accessibility bus on, a client asking every 40 ms:"
export XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export KESTRINO_BENCH_START_DELAY_MS=3000
# Run inside the session: BUILD DATA OUT ROOT.
cat >"$runtime/bus_run.sh" <<'SH'
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
sleep 0.5
"$1/bench/window_bench" "$2/big" "*.txt" words "$2/dict100.txt" >"$3/window.out" 2>/dev/null &
window=$!
/usr/bin/python3 "$4/bench/atspi_poll.py" window_bench "Temps:" 14 object window focus >"$3/client.out"
wait "$window"
kill "$launcher" 2>/dev/null || true
SH
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$runtime/bus_run.sh" "$build" "$data" "$runtime" "$root" 2>/dev/null
python3 - "$runtime/window.out" "$runtime/client.out" <<'PY' || status=1
import sys
window = dict(line.split() for line in open(sys.argv[1]) if line.count(" ") == 1)
client = open(sys.argv[2]).read().split()
worst_answer = float(client[client.index("worst_ms") + 1])
wait = max(float(window["max_wait_ms"]), worst_answer)
print("%-42s %9.2f %9.1f ms %9s %7s" % ("2 GiB entry, bus on, 40 ms client", int(window["elapsed_ms"]) / 1000.0,
                                         wait, "", "50 ms" + ("" if wait <= 50 else " MISSED")))
print("  (longest event wait %s ms, slowest answer %.1f ms over %s calls)" %
      (window["max_wait_ms"], worst_answer, client[client.index("calls") + 1]))
sys.exit(1 if wait > 50 else 0)
PY
exit $status
