#!/usr/bin/env python3
"""Writes a deterministic, text-like corpus for the benchmarks.

Words of 1 to 12 bytes drawn from a vocabulary of about 50,000 with a
Zipf-like frequency, separated by spaces and punctuation, in lines ending
with LF or CR LF; some words carry Windows-1252 accented letters (bytes
128-255). The same seed always gives the same bytes.

    make_corpus.py OUT_DIR [SIZE_MB] [--vocab FILE] [--dict N FILE]...
                   [--mixed-dict N FILE] [--random-dict N FILE]...
                   [--files N [--file-kb K]] [--seed S]

Writes OUT_DIR/corpus.txt (SIZE_MB * 1,000,000 bytes), and optionally the
vocabulary (one word per line, most frequent first), dictionaries of N words
drawn from the vocabulary, a dictionary of N distinct words half of which
come from the text and half not, dictionaries of N random lines of 3 to 12
letters, and OUT_DIR/small/ with N small files.
"""

import argparse
import itertools
import os
import random

VOCAB_SIZE = 50_000
LETTERS = b"abcdefghijklmnopqrstuvwxyz"
# Mostly lower case, some capitals, a few digits and underscores, and the
# accented letters of the word class (e-acute, a-grave, c-cedilla...).
ACCENTED = bytes([0xE9, 0xE8, 0xEA, 0xE0, 0xE7, 0xEE, 0xEF, 0xEB])
OTHER_HIGH = bytes([0xC9, 0xF4, 0xFC, 0xAB, 0xBB, 0xB0])  # not word bytes
SEPARATORS = [b" ", b" ", b" ", b" ", b" ", b" ", b", ", b". ", b"; ", b" (", b") ",
              b" = ", b" := ", b"'", b" {", b"} ", b"\t", b" - ", b" " + OTHER_HIGH[:1] + b" ",
              b" " + OTHER_HIGH[4:5]]
LINE_ENDS = [b"\n", b"\r\n"]
WORDS_PER_LINE = 9          # about one line end per this many words
CHUNK_WORDS = 1 << 18       # words drawn per chunk written


def make_word(rng):
    # Short words are frequent in text; lengths 1..12 weighted to match.
    length = rng.choices(range(1, 13), weights=[3, 8, 10, 11, 11, 10, 9, 8, 7, 6, 5, 4])[0]
    word = bytearray(rng.choice(LETTERS) for _ in range(length))
    roll = rng.random()
    if roll < 0.10:
        word[0] = word[0] - 32                      # Capitalised
    elif roll < 0.13:
        word[rng.randrange(length)] = rng.choice(ACCENTED)
    elif roll < 0.15 and length > 1:
        word[-1] = rng.choice(b"0123456789_")
    return bytes(word)


def make_vocabulary(rng):
    seen = set()
    vocab = []
    while len(vocab) < VOCAB_SIZE:
        w = make_word(rng)
        if w.upper() not in seen:  # distinct once a-z are folded
            seen.add(w.upper())
            vocab.append(w)
    return vocab


def zipf_cum_weights(n, s=1.0):
    return list(itertools.accumulate(1.0 / (rank ** s) for rank in range(1, n + 1)))


def separator_table():
    # Every WORDS_PER_LINE-th separator ends a line, half with CR LF.
    table = SEPARATORS * (WORDS_PER_LINE - 1)
    return table + [LINE_ENDS[i % 2] for i in range(len(SEPARATORS))]


def write_text(path, size, rng, vocab, cum):
    seps = separator_table()
    written = 0
    with open(path, "wb") as out:
        while written < size:
            words = rng.choices(vocab, cum_weights=cum, k=CHUNK_WORDS)
            gaps = rng.choices(seps, k=CHUNK_WORDS)
            chunk = b"".join(map(bytes.__add__, words, gaps))
            chunk = chunk[: size - written]
            out.write(chunk)
            written += len(chunk)


def write_small_files(folder, count, kb, rng, vocab, cum):
    os.makedirs(folder, exist_ok=True)
    seps = separator_table()
    for i in range(count):
        size = rng.randrange(kb * 512, kb * 1536 + 1)
        words = rng.choices(vocab, cum_weights=cum, k=size // 5 + 1)
        gaps = rng.choices(seps, k=len(words))
        data = b"".join(map(bytes.__add__, words, gaps))[:size]
        with open(os.path.join(folder, "f%06d.txt" % i), "wb") as out:
            out.write(data)


def write_lines(path, words):
    with open(path, "wb") as out:
        out.write(b"".join(w + b"\n" for w in words))


def mixed_dictionary(n, rng, vocab):
    """n distinct words: half drawn from the text's vocabulary, half made
    the same way but found nowhere in it, shuffled together."""
    taken = rng.sample(vocab, min(n // 2, len(vocab)))
    known = {w.upper() for w in vocab}
    fresh = set()
    while len(taken) + len(fresh) < n:
        w = make_word(rng)
        if w.isascii() and w.upper() not in known:
            fresh.add(w)
    words = taken + sorted(fresh)
    rng.shuffle(words)
    return words


def random_lines(n, rng):
    """n lines of 3 to 12 random lower-case letters (repeats left in)."""
    return [bytes(rng.choice(LETTERS) for _ in range(rng.randint(3, 12))) for _ in range(n)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out_dir")
    ap.add_argument("size_mb", nargs="?", type=float, default=256)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--vocab", metavar="FILE", help="also write the vocabulary")
    ap.add_argument("--dict", nargs=2, action="append", metavar=("N", "FILE"), default=[],
                    help="also write N words drawn from the vocabulary")
    ap.add_argument("--mixed-dict", nargs=2, action="append", metavar=("N", "FILE"), default=[],
                    help="also write N distinct words, half from the text and half not")
    ap.add_argument("--random-dict", nargs=2, action="append", metavar=("N", "FILE"), default=[],
                    help="also write N random lines of 3 to 12 letters")
    ap.add_argument("--files", type=int, default=0, metavar="N",
                    help="also write N small files into OUT_DIR/small")
    ap.add_argument("--file-kb", type=int, default=4, metavar="K",
                    help="mean size of the small files in KiB (default 4)")
    ap.add_argument("--no-corpus", action="store_true", help="skip corpus.txt")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    vocab = make_vocabulary(rng)
    # Rank order shuffled so frequency does not follow the drawing order.
    ranked = vocab[:]
    rng.shuffle(ranked)
    cum = zipf_cum_weights(len(ranked))

    os.makedirs(args.out_dir, exist_ok=True)
    if not args.no_corpus:
        write_text(os.path.join(args.out_dir, "corpus.txt"), int(args.size_mb * 1_000_000),
                   random.Random(args.seed + 1), ranked, cum)
    if args.vocab:
        write_lines(args.vocab, ranked)
    # Dictionaries hold ASCII words only: ripgrep, the benchmarks' peer,
    # takes fixed strings in UTF-8 alone.
    ascii_words = [w for w in ranked if w.isascii()]
    for n, path in args.dict:
        # Spread over frequencies: a mix of common and rare words.
        picks = random.Random(args.seed + int(n)).sample(ascii_words, int(n))
        write_lines(path, picks)
    for n, path in args.mixed_dict:
        write_lines(path, mixed_dictionary(int(n), random.Random(args.seed + 3 + int(n)), ascii_words))
    for n, path in args.random_dict:
        write_lines(path, random_lines(int(n), random.Random(args.seed + 4 + int(n))))
    if args.files:
        write_small_files(os.path.join(args.out_dir, "small"), args.files, args.file_kb,
                          random.Random(args.seed + 2), ranked, cum)


if __name__ == "__main__":
    main()
