#!/usr/bin/env python3
"""Writes a file of N distinct words, each once, separated by spaces: the
vocabulary of a large log, a hex dump or a big source tree, where the word
tally rather than the byte counting sets the pace.

Words are "w" and ten hex digits (for example w635b02a2cf), in an order that
looks random; the same N always gives the same bytes.

    make_distinct.py FILE N
"""

import os
import sys

MULTIPLIER = 0x9E3779B97F  # odd, so i -> i * MULTIPLIER mod 2**40 is one-to-one
MASK = (1 << 40) - 1
CHUNK = 1 << 16


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    with open(path + ".part", "wb") as out:
        for start in range(0, count, CHUNK):
            end = min(count, start + CHUNK)
            words = ("w%010x" % ((i * MULTIPLIER) & MASK) for i in range(start, end))
            out.write((" ".join(words) + " ").encode("ascii"))
    os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
