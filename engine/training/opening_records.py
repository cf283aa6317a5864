#!/usr/bin/env python3
"""Writes training records of the positions of known opening lines as balanced.

The data generator starts its games from 8 random plies, so the positions of real
openings (the start position above all, with every piece at home) hardly occur in
its data and a network trained on it guesses their value. Opening theory lines are
close to equal; this script gives each position they pass through (the start
position included) a record with score 0 and a drawn result. A position is written
once for every line through it, so the early positions that many lines share weigh
the most, and the whole set is repeated --repeat times so that it weighs against
millions of generated positions. The records are the generator's 28-byte form, so velkor-train
reads them like any other data file.

  opening_records.py --lines openings.txt --max-plies 14 --repeat 24 -o anchors/openings.bin

--lines takes one line of coordinate moves per opening (train_loop.py writes such a
file from pgn-extract's ECO file); --max-plies keeps the first plies of each line.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from check_test_positions import board, parse_square  # noqa: E402  (FEN board and move making)

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -".split()
DRAW = 1


def record(position):
    """The 28-byte record: score, result, side, occupancy, a nibble per piece (colour * 8
    + type, types 1 to 6 for pawn to king as Velkor numbers them)."""
    occupancy = 0
    nibbles = []
    for sq in range(64):
        piece = position.pieces.get((sq % 8, sq // 8))
        if piece:
            occupancy |= 1 << sq
            nibbles.append((0 if piece.isupper() else 8) + "PNBRQK".index(piece.upper()) + 1)
    nibbles += [0] * (32 - len(nibbles))
    packed = bytes(nibbles[i] | nibbles[i + 1] << 4 for i in range(0, 32, 2))
    return struct.pack("<hBBQ", 0, DRAW, 0 if position.white else 1, occupancy) + packed


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--lines", required=True, help="opening lines, coordinate moves, one line each")
    p.add_argument("--max-plies", type=int, default=14, help="positions of the first N plies of each line")
    p.add_argument("--repeat", type=int, default=24, help="times each position is written")
    p.add_argument("-o", dest="out", required=True)
    a = p.parse_args()
    records = []
    with open(a.lines) as f:
        for line in f:
            position = board(START)
            for move in line.split()[:a.max_plies]:
                records.append(record(position))
                if len(move) < 4 or parse_square(move[0:2]) not in position.pieces:
                    break  # not a move of this position: the line ends here
                position = position.after(move)
            else:
                records.append(record(position))
    with open(a.out, "wb") as f:
        # Repeats are spread over the file, not side by side, so a validation block
        # holds a mix of positions rather than copies of a few.
        for _ in range(a.repeat):
            f.write(b"".join(records))
    print(f"{len(set(records))} positions, {len(records) * a.repeat} records written to {a.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
