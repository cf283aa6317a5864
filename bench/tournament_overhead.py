#!/usr/bin/env python3
"""Host overhead per move from a tournament's debug log (".debug", written when a
tournament has both "log" and "disable_concurrency" on): for every engine move, the
milliseconds from the line "<first : bestmove ..." (or "<second") as the reader thread
saw it to the next "go" sent to the opponent. The log stamps whole milliseconds, so
the figures are upper bounds at that resolution.

    python3 bench/tournament_overhead.py tournaments/NAME.debug
"""
import re
import sys


def main(path):
    best = None
    gaps = []
    pattern = re.compile(r"^(\d+) ([<>])(first|second) : (\S+)")
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if "New game" in line:
                best = None  # the gap between games is no move
            m = pattern.match(line)
            if not m:
                continue
            stamp, direction, side, word = int(m.group(1)), m.group(2), m.group(3), m.group(4)
            if direction == "<" and word == "bestmove":
                best = (stamp, side)
            elif direction == ">" and word == "go" and best and best[1] != side:
                gaps.append(stamp - best[0])
                best = None
    if not gaps:
        print("no moves found")
        return 1
    gaps.sort()
    n = len(gaps)
    print("moves %d  median %d ms  p99 %d ms  max %d ms  (1 ms resolution)" %
          (n, gaps[n // 2], gaps[min(n - 1, int(n * 0.99))], gaps[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
