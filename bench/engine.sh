#!/usr/bin/env bash
# Times kestrino-cli against the usual Unix tools on a 256 MB text-like
# corpus, on a tree of 20,000 small files in 100 folders, and on files of
# 2,000,000 and 200,000 distinct words where the word tally sets the pace,
# and on one word of 200 MB against our own -j 1 (page cache warm): median
# of several runs each, the ratio ours/theirs and our peak memory. The targets hold for the default number of jobs (one per
# processor available); the rows with -j 1 and -j 2 show how the count
# scales. Dictionaries are timed against ripgrep, which counts the leftmost
# matches of all lines together (not each line on its own, so its count
# differs where lines overlap), and a dictionary of 1,000,000 random lines
# against one of 1,000 over the whole corpus, to show what short random
# lines, found often, cost per byte. The UTF-8 mode runs on 64 MB of
# multilingual text and on a UTF-8 copy of the corpus; the automatic mode
# on the same files, on the corpus itself (Windows-1252), and on the UTF-8
# copy with one byte that is not UTF-8 in its last block, which has it
# counted twice.
#   bench/engine.sh [RUNS] [ONLY]   RUNS defaults to 5; ONLY: "file" for the
#                                   runs over the corpus, "dict" for the
#                                   dictionaries, "tree" for -r,
#                                   "distinct" for the distinct words,
#                                   "longword" for the 200 MB word,
#                                   "utf8" for the UTF-8 and automatic modes,
#                                   "scale" for the scaling table,
#                                   "scaletree" for its tree rows alone
# The scaling table runs each row at -j 1, 2, 4, 8 and all processors and
# at the default, beside the peer at its best; for the totals the peer is
# bench/bare_lf.c, the bare limit of reading the file on N threads and
# counting its LF bytes, at its best N.
# Environment: see bench/common.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs="${1:-5}"
only="${2:-all}"
tree="$out/tree"
build_release kestrino-cli

wants() { [ "$only" = all ] || [ "$only" = "$1" ]; }
if wants scale; then
  cc -O2 -march=native -pthread "$root/bench/bare_lf.c" -o "$build/bare_lf"
fi

if { wants file || wants dict || wants scale; } && { [ ! -f "$corpus/corpus.txt" ] || [ ! -f "$out/lines1000000.txt" ]; }; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb" --vocab "$out/vocab.txt" \
    --dict 100 "$out/dict100.txt" --dict 1000 "$out/dict1000.txt" --mixed-dict 100000 "$out/dict100000.txt" \
    --random-dict 1000 "$out/lines1000.txt" --random-dict 1000000 "$out/lines1000000.txt"
fi
# The first 64 MB of the corpus, for the largest dictionaries.
for part in 64; do
  if wants dict && [ ! -f "$out/corpus$part/corpus.txt" ]; then
    mkdir -p "$out/corpus$part"
    head -c "${part}000000" "$corpus/corpus.txt" > "$out/corpus$part/corpus.txt"
  fi
done

# The small files spread over 100 folders, 200 in each.
if { wants tree || wants scale || wants scaletree; } && [ ! -d "$tree/d99" ]; then
  echo "generating 20,000 small files in 100 folders in $tree ..." >&2
  rm -rf "$tree"
  python3 "$root/bench/make_corpus.py" "$tree" --no-corpus --files 20000
  for d in $(seq 0 99); do
    mkdir "$tree/d$d"
    printf '%s\n' $(seq -f "$tree/small/f%06g.txt" $((d * 200)) $((d * 200 + 199))) | xargs mv -t "$tree/d$d"
  done
  rmdir "$tree/small"
fi

if wants utf8 && [ ! -f "$corpus/corpus.txt" ]; then
  echo "generating a ${mb} MB corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb"
fi
if wants utf8 && { [ ! -f "$corpus/multilingual/multi.txt" ] || [ ! -f "$corpus/utf8/corpus.txt" ]; }; then
  echo "generating 64 MB of multilingual text and a UTF-8 copy of the corpus in $corpus ..." >&2
  python3 "$root/bench/make_corpus.py" "$corpus" "$mb" --no-corpus --multilingual 64 --utf8-copy
fi

# The UTF-8 copy with one byte in its last block made ill-formed.
if wants utf8 && [ ! -f "$corpus/utf8-bad/corpus.txt" ]; then
  mkdir -p "$corpus/utf8-bad"
  cp "$corpus/utf8/corpus.txt" "$corpus/utf8-bad/corpus.txt"
  size=$(stat -c %s "$corpus/utf8-bad/corpus.txt")
  printf '\377' | dd of="$corpus/utf8-bad/corpus.txt" bs=1 seek=$((size - 1000)) conv=notrunc status=none
fi

if wants distinct; then
  for n in 2000000 200000; do
    if [ ! -f "$out/distinct$n/words.txt" ]; then
      mkdir -p "$out/distinct$n"
      python3 "$root/bench/make_distinct.py" "$out/distinct$n/words.txt" "$n"
    fi
  done
fi

if wants longword && [ ! -f "$out/longword/word.txt" ]; then
  mkdir -p "$out/longword"
  head -c 200000000 /dev/zero | tr '\0' 'w' > "$out/longword/word.txt"
  printf 'ww\nx\n' > "$out/longword.dict"
fi

exec python3 - "$runs" "$build/src/cli/kestrino-cli" "$corpus" "$out" "$only" "$tree" "$mb" "$build/bare_lf" <<'PY'
import os, statistics, subprocess, sys, time

runs, cli, corpus, out, only, tree = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
mb = sys.argv[7]
bare = sys.argv[8]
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

def wants(part):
    return only in ("all", part)

rows = []
if wants("file"):
    rows += [
        ("totals", [cli, corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, 0.5),
        ("totals -j1", [cli, "-j", "1", corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, None),
        ("totals -j2", [cli, "-j", "2", corpus, "*.txt"], "wc -l", ["wc", "-l", text], False, None),
        ("words", [cli, "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, 0.3),
        ("words -j1", [cli, "-j", "1", "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, None),
        ("words -j2", [cli, "-j", "2", "--words", corpus, "*.txt"], "wc -w", ["wc", "-w", text], False, None),
    ]
rg = "rg -a -o -F -f | wc -l"
def rg_row(name, dictionary, folder, target, peak=64):
    return (name, [cli, "-d", dictionary, folder, "*.txt"], rg,
            "rg -a -o -F -f '%s' '%s' | wc -l" % (dictionary, os.path.join(folder, "corpus.txt")), True, target, peak)
if wants("dict"):
    rows += [
        rg_row("100-word dictionary, %s MB corpus" % mb, os.path.join(out, "dict100.txt"), corpus, 0.35),
        rg_row("1,000-word dictionary, %s MB corpus" % mb, os.path.join(out, "dict1000.txt"), corpus, 0.25),
        rg_row("100,000-word dictionary, 64 MB of the corpus", os.path.join(out, "dict100000.txt"),
               os.path.join(out, "corpus64"), 0.25),
        # Loading the lines weighs most here: the peak holds the list, its
        # index and the matcher's tables.
        rg_row("1,000,000 random lines, 64 MB of the corpus", os.path.join(out, "lines1000000.txt"),
               os.path.join(out, "corpus64"), 0.25, 256),
    ]
if wants("tree"):
    # -H: the tree may be a symbolic link to a shared one, which find
    # would otherwise list as itself and nothing below it.
    find = "find -H '%s' -type f -name '*.txt' -print0 | xargs -0 " % tree
    rows += [
        ("-r", [cli, "-r", tree, "*.txt"], "find | xargs wc -l", find + "wc -l", True, 0.5),
        ("-r --words", [cli, "-r", "--words", tree, "*.txt"], "find | xargs cat | tr | sort | uniq -c",
         find + "cat | tr -cs 'A-Za-z0-9_' '\\n' | sort | uniq -c", True, 0.1),
    ]

multi_dir = os.path.join(corpus, "multilingual")
multi = os.path.join(multi_dir, "multi.txt")
utf8_dir = os.path.join(corpus, "utf8")
bad_dir = os.path.join(corpus, "utf8-bad")
utf8_rows = []
if wants("utf8"):
    counter = ("python3 -c \"import collections, re, sys; "
               "collections.Counter(re.findall(r'\\w+', open(sys.argv[1], encoding='utf-8').read().casefold()))\" '%s'")
    utf8_rows = [
        ("utf-8 totals, multilingual", [cli, "--encoding", "utf-8", multi_dir, "*.txt"],
         "LC_ALL=C.UTF-8 wc -m", "LC_ALL=C.UTF-8 wc -m '%s'" % multi, True, 0.15, 48),
        ("utf-8 words, multilingual", [cli, "--encoding", "utf-8", "--words", multi_dir, "*.txt"],
         "python3 Counter(re.findall(\\w+))", counter % multi, True, 0.1, 48),
        ("utf-8 words, UTF-8 corpus", [cli, "--encoding", "utf-8", "--words", utf8_dir, "*.txt"],
         "windows-1252 words, same file", [cli, "--words", utf8_dir, "*.txt"], False, 1.2, 32),
        ("auto words, multilingual", [cli, "--encoding", "auto", "--words", multi_dir, "*.txt"],
         "utf-8 words, same file", [cli, "--encoding", "utf-8", "--words", multi_dir, "*.txt"], False, 1.1, 48),
        ("auto words, %s MB corpus" % mb, [cli, "--encoding", "auto", "--words", corpus, "*.txt"],
         "windows-1252 words, same file", [cli, "--words", corpus, "*.txt"], False, 1.5, 48),
        ("auto, UTF-8 with a bad byte", [cli, "--encoding", "auto", bad_dir, "*.txt"],
         "auto, the same without it", [cli, "--encoding", "auto", utf8_dir, "*.txt"], False, 2.2, 32),
    ]

if wants("file") or wants("dict") or wants("scale"):
    print("%d MB corpus" % (os.path.getsize(text) // 1_000_000))
if wants("utf8"):
    print("%d MB multilingual UTF-8 text, %d MB UTF-8 copy of the corpus" % (
        os.path.getsize(multi) // 1_000_000, os.path.getsize(os.path.join(utf8_dir, "corpus.txt")) // 1_000_000))
if wants("tree") or wants("scale") or wants("scaletree"):
    print("tree: 20,000 small files in 100 folders, %d MB" % (
        sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs) // 1_000_000))
print("median of %d runs, %d processors available, load average %s" % (
    runs, len(os.sched_getaffinity(0)), os.getloadavg()[0]))

def verdict(value, limit):
    return "" if limit is None else " <= %g %s" % (limit, "ok" if value <= limit else "MISSED")

def print_row(name, t_ours, rss, peak_limit, t_peer=None, peer_name="", target=None):
    ratio = "" if t_peer is None else "%.2f" % (t_ours / t_peer)
    peer_ms = "" if t_peer is None else "%.0f" % (t_peer * 1000)
    print("%-26s %9.0f %9s %7s %7.1f%s  %s%s" % (
        name, t_ours * 1000, peer_ms, ratio, rss / 1024, verdict(rss / 1024, peak_limit), peer_name,
        "" if t_peer is None else verdict(t_ours / t_peer, target)))

if rows or utf8_rows:
    print("%-26s %9s %9s %7s %7s  %s" % ("run", "ours ms", "peer ms", "ratio", "peak MiB", "peer (target)"))
for row in rows:
    name, ours, peer_name, peer, shell, target = row[:6]
    t_ours, t_peer, rss = medians_of(ours, peer, shell)
    print_row(name, t_ours, rss, row[6] if len(row) > 6 else 64, t_peer, peer_name, target)
for name, ours, peer_name, peer, shell, target, peak_limit in utf8_rows:
    t_ours, t_peer, rss = medians_of(ours, peer, shell)
    print_row(name, t_ours, rss, peak_limit, t_peer, peer_name, target)

# The whole corpus with 1,000,000 random lines and with 1,000: short random
# lines occur often, so the larger dictionary finds far more. No target.
if wants("dict"):
    small = [cli, "-d", os.path.join(out, "lines1000.txt"), corpus, "*.txt"]
    large = [cli, "-d", os.path.join(out, "lines1000000.txt"), corpus, "*.txt"]
    t_large, t_small, rss = medians_of(large, small, False)
    print_row("1,000,000 random lines, %s MB" % mb, t_large, rss, None, t_small, "ours, 1,000 lines")

# One word as long as the file: the blocks that carry it must grow in
# linear time with any number of jobs, and as fast as one thread.
if wants("longword"):
    folder, dico = os.path.join(out, "longword"), os.path.join(out, "longword.dict")
    t_one, rss_one = median_of([cli, "-j", "1", "-w", "-d", dico, folder, "*.txt"])
    t_all, rss_all = median_of([cli, "-w", "-d", dico, folder, "*.txt"])
    print_row("200 MB word -w -d -j1", t_one, rss_one, None)
    print_row("200 MB word -w -d", t_all, rss_all, None, t_one, "-j 1", 1.2)

# Distinct words: every word is new, so the tally's storage, not the byte
# counting, sets time and memory.
if wants("distinct"):
    uniq = "tr -s ' ' '\\n' | sort | uniq -c"
    per_word = {}
    for n, name in ((2_000_000, "2,000,000 distinct words"), (200_000, "200,000 distinct words")):
        folder = os.path.join(out, "distinct%d" % n)
        words = os.path.join(folder, "words.txt")
        t_ours, rss = median_of([cli, "--words", folder, "*.txt"])
        t_peer, _ = median_of("tr -s ' ' '\\n' < '%s' | sort | uniq -c" % words, True)
        print_row(name, t_ours, rss, 128, t_peer, uniq, 0.5 if n == 2_000_000 else None)
        if n == 2_000_000:
            saved = os.path.join(out, "distinct-saved.txt")
            t_save, rss_save = median_of([cli, "--save-words", saved, folder, "*.txt"])
            os.remove(saved)
            print_row("  --save-words", t_save, rss_save, 128)
        per_word[n] = t_ours / n
    growth = per_word[2_000_000] / per_word[200_000]
    print("%-26s %9.3f %9.3f %7.2f  %s" % (
        "time per distinct word, us", per_word[2_000_000] * 1e6, per_word[200_000] * 1e6, growth,
        "2,000,000 / 200,000" + verdict(growth, 1.5)))

# The scaling table: each row at -j 1, 2, 4, 8 and all processors, and at
# the default; the peer at its best. Every run of a row alternates with the
# others of the row, so that the machine's load weighs on all alike.
if wants("scale") or wants("scaletree"):
    cores = len(os.sched_getaffinity(0))
    jobs = [1, 2, 4, 8, cores]
    # -H: the tree may be a symbolic link to a shared one, which find
    # would otherwise list as itself and nothing below it.
    find = "find -H '%s' -type f -name '*.txt' -print0 | xargs -0 " % tree
    xargs_wc = find + "-P%d -n 500 wc -l" % cores
    def rg_peer(d):
        return [("rg -a -o -F -f", "rg -a -o -F -f '%s' '%s' | wc -l" % (d, text), True)]
    d100, d1000 = os.path.join(out, "dict100.txt"), os.path.join(out, "dict1000.txt")
    # name, our arguments, peers (name, command, shell), target against the
    # peer or our -j 1 ("peer" / "j1"), ratio, and whether the default must not be slower than -j 2.
    table = [
        ("totals, %s MB" % mb, [corpus, "*.txt"],
         [("bare pread + LF, %d threads" % n, [bare, text, str(n)], False) for n in jobs] +
         [("wc -l", ["wc", "-l", text], False)], "peer", 1.2, False),
        ("--words, %s MB" % mb, ["--words", corpus, "*.txt"], [("wc -w", ["wc", "-w", text], False)], "j1", 0.15, False),
        ("100-word dictionary", ["-d", d100, corpus, "*.txt"], rg_peer(d100), "j1", 0.25, True),
        ("1,000-word dictionary", ["-d", d1000, corpus, "*.txt"], rg_peer(d1000), "j1", 0.25, True),
        ("-r, 20,000 small files", ["-r", tree, "*.txt"], [("find | xargs -P%d wc -l" % cores, xargs_wc, True)],
         "peer", 0.5, False),
        ("-r --words, same tree", ["-r", "--words", tree, "*.txt"], [], "j1", 0.5, False),
    ]
    if only == "scaletree":
        table = table[-2:]
    print()
    print("scaling, ms (median of %d); default = no -j; best = best of the -j columns" % runs)
    head = "%-24s" % "row" + "".join("%8s" % ("-j %d" % j) for j in jobs) + "%9s %6s  %s" % (
        "default", "d/best", "peer at its best")
    print(head)
    for name, args, peers, against, ratio, not_past_two in table:
        variants = [[cli, "-j", str(j)] + args for j in jobs] + [[cli] + args]
        commands = [(v, False) for v in variants] + [(p[1], p[2]) for p in peers]
        for argv, shell in commands:
            run_once(argv, shell)
        times = [[] for _ in commands]
        for _ in range(runs):
            for i, (argv, shell) in enumerate(commands):
                times[i].append(run_once(argv, shell)[0])
        med = [statistics.median(t) for t in times]
        ours, default = med[:len(jobs)], med[len(jobs)]
        best = min(ours)
        notes = ["d/best <= 1.05 %s" % ("ok" if default <= 1.05 * best else "MISSED")]
        peer_text = ""
        if peers:
            i = min(range(len(peers)), key=lambda k: med[len(variants) + k])
            peer_ms = med[len(variants) + i]
            peer_text = "%s %.0f" % (peers[i][0], peer_ms * 1000)
            if against == "peer":
                notes.append("%.2f x peer <= %g %s" % (default / peer_ms, ratio,
                                                        "ok" if default <= ratio * peer_ms else "MISSED"))
        if against == "j1":
            notes.append("%.2f x -j 1 <= %g %s" % (default / ours[0], ratio,
                                                    "ok" if default <= ratio * ours[0] else "MISSED"))
        if not_past_two:
            notes.append("<= -j 2 %s" % ("ok" if default <= ours[1] else "MISSED"))
        print("%-24s" % name + "".join("%8.0f" % (t * 1000) for t in ours) + "%9.0f %6.2f  %s; %s" % (
            default * 1000, default / best, peer_text, ", ".join(notes)))
PY
