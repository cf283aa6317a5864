#!/usr/bin/env python3
"""Writes the engine's hand-built material network (the starting point of training).

Layout, little-endian int16, no header:
  512 rows x 768 feature weights (row = hidden neuron, column = feature index),
  1024 output weights, 512 accumulator biases, 1 output bias.
Feature index of a piece seen from one side: (opponent ? 384 : 0) + 64 * (type - 1)
+ square, the square mirrored top to bottom for black's view.

Each half of the hidden layer only looks at the pieces of its own side, so the
side to move's half counts its material (output weight +504) and the other half
the opponent's (output weight -504). One hidden unit of value h adds
h * 504 / 512 * 100 / 512 centipawns, about 0.19 per unit.
Usage: make_material_net.py OUTPUT
"""
import struct
import sys

HIDDEN, FEATURES = 512, 768
GROUP = 64
# Per-neuron weight of one own piece; 64 neurons per type give about
# 100, 320, 330, 500 and 900 centipawns.
MATERIAL = {1: 8, 2: 26, 3: 27, 4: 41, 5: 73}
POSITIONAL_FIRST, POSITIONAL_COUNT = 5 * GROUP, 2


def centre_units(square):
    f, r = square % 8, square // 8
    ring = max(abs(2 * f - 7), abs(2 * r - 7)) // 2  # 0 centre .. 3 edge
    return 20 * (3 - ring)


def build():
    weights = [[0] * FEATURES for _ in range(HIDDEN)]
    for t, w in MATERIAL.items():
        for n in range((t - 1) * GROUP, t * GROUP):
            for s in range(64):
                weights[n][64 * (t - 1) + s] = w
    # A small positional group of two neurons (about 0.38 centipawns a unit):
    # pawns gain as they advance, knights and bishops in the centre.
    for n in range(POSITIONAL_FIRST, POSITIONAL_FIRST + POSITIONAL_COUNT):
        for s in range(64):
            rank = s // 8
            if 1 <= rank <= 6:
                weights[n][s] = 3 * (rank - 1) ** 2
            weights[n][64 + s] = centre_units(s)
            weights[n][128 + s] = centre_units(s) // 2
    output = [504] * HIDDEN + [-504] * HIDDEN
    biases = [0] * HIDDEN
    values = [v for row in weights for v in row] + output + biases + [0]
    assert len(values) == 394753
    assert all(-504 <= v <= 504 for v in values)
    return struct.pack("<%dh" % len(values), *values)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(build())
