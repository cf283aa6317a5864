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
import struct
import sys

PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = 1, 2, 3, 4, 5, 6
PROMOTIONS = {"n": KNIGHT, "b": BISHOP, "r": ROOK, "q": QUEEN}
DRAW = 1


def square(text):
    return (ord(text[0]) - ord("a")) + 8 * (ord(text[1]) - ord("1"))


def start_board():
    """Square -> (colour, type), colour 0 white and 1 black, a1 = 0."""
    board = {}
    back = [ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK]
    for f in range(8):
        board[f] = (0, back[f])
        board[8 + f] = (0, PAWN)
        board[48 + f] = (1, PAWN)
        board[56 + f] = (1, back[f])
    return board


def play(board, move):
    """Makes a coordinate move on the board; False when no piece stands on its origin."""
    if len(move) < 4:
        return False
    a, b = square(move[0:2]), square(move[2:4])
    if not (0 <= a < 64 and 0 <= b < 64) or a not in board:
        return False
    colour, kind = board.pop(a)
    if kind == KING and abs(b - a) == 2:
        rook_from, rook_to = (a + 3, a + 1) if b > a else (a - 4, a - 1)
        if rook_from in board:
            board[rook_to] = board.pop(rook_from)
    if kind == PAWN and (b - a) % 8 != 0 and b not in board:
        board.pop(b - 8 if colour == 0 else b + 8, None)  # en passant
    if kind == PAWN and (b < 8 or b >= 56):
        kind = PROMOTIONS.get(move[4:5], QUEEN)
    board[b] = (colour, kind)
    return True


def record(board, black_to_move):
    """The 28-byte record: score, result, side, occupancy, a nibble per piece."""
    occupancy = 0
    nibbles = []
    for sq in range(64):
        if sq in board:
            occupancy |= 1 << sq
            colour, kind = board[sq]
            nibbles.append(colour * 8 + kind)
    nibbles += [0] * (32 - len(nibbles))
    packed = bytes(nibbles[i] | nibbles[i + 1] << 4 for i in range(0, 32, 2))
    return struct.pack("<hBBQ", 0, DRAW, 1 if black_to_move else 0, occupancy) + packed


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
            board, black = start_board(), False
            moves = line.split()[:a.max_plies]
            for ply in range(len(moves) + 1):
                records.append(record(board, black))
                if ply == len(moves) or not play(board, moves[ply]):
                    break
                black = not black
    with open(a.out, "wb") as f:
        # Repeats are spread over the file, not side by side, so a validation block
        # holds a mix of positions rather than copies of a few.
        for _ in range(a.repeat):
            f.write(b"".join(records))
    print(f"{len(set(records))} positions, {len(records) * a.repeat} records written to {a.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
