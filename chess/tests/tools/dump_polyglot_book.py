#!/usr/bin/env python3
"""Independent reader of a Polyglot .bin book for the test fixtures.

Prints one line per key, "KEY MOVE:WEIGHT ...", the moves of a key heaviest first
(equal weights in file order), each in coordinate notation; castling, which the
format writes as the king taking its own rook on e1/e8, is printed as the king's
two-square step. Usage: dump_polyglot_book.py BOOK > REFERENCE
"""
import struct
import sys

CASTLING = {"e1h1": "e1g1", "e1a1": "e1c1", "e8h8": "e8g8", "e8a8": "e8c8"}


def square(n):
    return "abcdefgh"[n & 7] + str((n >> 3) + 1)


def decode(m):
    text = square((m >> 6) & 63) + square(m & 63)
    promotion = (m >> 12) & 7
    if promotion:
        text += " nbrq"[promotion]
    return CASTLING.get(text, text)


def main():
    data = open(sys.argv[1], "rb").read()
    groups = {}
    for at in range(0, len(data) - len(data) % 16, 16):
        key, move, weight, _learn = struct.unpack(">QHHI", data[at:at + 16])
        if move:
            groups.setdefault(key, []).append((decode(move), weight))
    for key in sorted(groups):
        moves = sorted(groups[key], key=lambda e: -e[1])
        print("%016x %s" % (key, " ".join("%s:%d" % e for e in moves)))


main()
