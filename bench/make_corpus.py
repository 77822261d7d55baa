#!/usr/bin/env python3
"""Writes a deterministic, text-like corpus for the benchmarks.

Words of 1 to 12 bytes drawn from a vocabulary of about 50,000 with a
Zipf-like frequency, separated by spaces and punctuation, in lines ending
with LF or CR LF; some words carry Windows-1252 accented letters (bytes
128-255). The same seed always gives the same bytes.

    make_corpus.py OUT_DIR [SIZE_MB] [--vocab FILE] [--dict N FILE]...
                   [--mixed-dict N FILE] [--random-dict N FILE]...
                   [--files N [--file-kb K]] [--seed S]
                   [--multilingual MB] [--utf8-copy]

Writes OUT_DIR/corpus.txt (SIZE_MB * 1,000,000 bytes), and optionally the
vocabulary (one word per line, most frequent first), dictionaries of N words
drawn from the vocabulary, a dictionary of N distinct words half of which
come from the text and half not, dictionaries of N random lines of 3 to 12
letters, and OUT_DIR/small/ with N small files.

For the UTF-8 mode: --multilingual writes OUT_DIR/multilingual/multi.txt,
MB * 1,000,000 bytes of UTF-8 text in French, German, Russian and Greek
words with their accents and capitals, and some Chinese; --utf8-copy writes
OUT_DIR/utf8/corpus.txt, corpus.txt transcoded from Windows-1252 to UTF-8.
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


# Letters of each language, the plain ones drawn more often than the others.
LANGUAGES = [
    ("abcdefghijklmnopqrstuvwxyz" * 4 + "\u00e9\u00e9\u00e8\u00ea\u00e0\u00e7\u00ee\u00ef\u00eb\u00f4\u00fb\u00f9", ""),
    ("abcdefghijklmnopqrstuvwxyz" * 4 + "\u00e4\u00f6\u00fc\u00df", ""),
    ("\u0430\u0431\u0432\u0433\u0434\u0435\u0451\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d"
     "\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044a\u044b\u044c"
     "\u044d\u044e\u044f", ""),
    ("\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba\u03bb\u03bc\u03bd\u03be\u03bf"
     "\u03c0\u03c1\u03c3\u03c4\u03c5\u03c6\u03c7\u03c8\u03c9\u03ac\u03ad\u03ae\u03af\u03cc\u03cd\u03ce",
     "\u03c2"),
]
MULTI_VOCAB_PER_LANGUAGE = 12_000
MULTI_SEPARATORS = [" "] * 12 + [", ", ". ", "; ", " \u00ab ", " \u00bb ", " \u2014 ", ": ", "! ", "? ", " (", ") "]


def make_multilingual_word(rng, letters, final):
    length = rng.choices(range(1, 13), weights=[3, 8, 10, 11, 11, 10, 9, 8, 7, 6, 5, 4])[0]
    word = "".join(rng.choice(letters) for _ in range(length))
    if final and word.endswith("\u03c3"):
        word = word[:-1] + final               # Greek final sigma
    roll = rng.random()
    if roll < 0.15:
        word = word[0].upper() + word[1:]      # Capitalised
    elif roll < 0.18:
        word = word.upper()
    return word


def make_multilingual_vocabulary(rng):
    vocab = []
    for letters, final in LANGUAGES:
        seen = set()
        while len(seen) < MULTI_VOCAB_PER_LANGUAGE:
            w = make_multilingual_word(rng, letters, final)
            if w not in seen:
                seen.add(w)
                vocab.append(w)
    # Chinese: runs of one to four ideographs, between spaces or full stops.
    for _ in range(MULTI_VOCAB_PER_LANGUAGE // 4):
        vocab.append("".join(chr(rng.randrange(0x4E00, 0x4E00 + 3000)) for _ in range(rng.randrange(1, 5))))
    return vocab


def write_multilingual(path, size, rng):
    vocab = make_multilingual_vocabulary(rng)
    rng.shuffle(vocab)
    cum = zipf_cum_weights(len(vocab))
    seps = MULTI_SEPARATORS * (WORDS_PER_LINE - 1) + ["\n"] * len(MULTI_SEPARATORS)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    written = 0
    with open(path, "wb") as out:
        while written < size:
            words = rng.choices(vocab, cum_weights=cum, k=CHUNK_WORDS // 4)
            gaps = rng.choices(seps, k=len(words))
            chunk = "".join(map(str.__add__, words, gaps)).encode("utf-8")
            if written + len(chunk) > size:
                chunk = chunk[: size - written]
                while chunk and (chunk[-1] & 0xC0) == 0x80:  # no sequence cut at the end
                    chunk = chunk[:-1]
                chunk = chunk.rstrip(bytes(range(0xC0, 0x100)))
                chunk += b" " * (size - written - len(chunk))
            out.write(chunk)
            written += len(chunk)


def write_utf8_copy(source, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(source, "rb") as src, open(path, "wb") as out:
        while True:
            block = src.read(1 << 22)
            if not block:
                break
            out.write(block.decode("cp1252", errors="surrogateescape").encode("utf-8", errors="surrogateescape"))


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
    ap.add_argument("--multilingual", type=float, metavar="MB",
                    help="also write MB of multilingual UTF-8 text into OUT_DIR/multilingual")
    ap.add_argument("--utf8-copy", action="store_true",
                    help="also write corpus.txt transcoded to UTF-8 into OUT_DIR/utf8")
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
    if args.multilingual:
        write_multilingual(os.path.join(args.out_dir, "multilingual", "multi.txt"),
                           int(args.multilingual * 1_000_000), random.Random(args.seed + 3))
    if args.utf8_copy:
        write_utf8_copy(os.path.join(args.out_dir, "corpus.txt"),
                        os.path.join(args.out_dir, "utf8", "corpus.txt"))
    if args.files:
        write_small_files(os.path.join(args.out_dir, "small"), args.files, args.file_kb,
                          random.Random(args.seed + 2), ranked, cum)


if __name__ == "__main__":
    main()
