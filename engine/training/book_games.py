#!/usr/bin/env python3
"""Plays Velkor against itself at a long time control for the opening book.

Each game starts from 2 to 4 plies drawn from an ECO line (pgn-extract's file,
turned into coordinate moves) or, with --random-openings or without the ECO file,
from random legal moves; then both sides are the same engine with its own book
off. Finished games are appended to the output file, one a line, as coordinate
moves from the start position followed by the result: the input of
velkor-make-book. Games that end in a fault (crash, illegal move, time loss)
are left out. The file is only appended to, so a run can be stopped and started
again to add games.

  book_games.py --engine build/linux/bin/velkor-avx2 --games 200 --concurrency 4 --out games.txt
  velkor-make-book --min-games 2 -o book.txt games.txt
"""
import argparse
import io
import os
import random
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import play_games  # noqa: E402  (the game runner with its stockfish referee)

ECO_FILE = "/usr/share/pgn-extract/eco.pgn"
PGN_EXTRACT = "/usr/games/pgn-extract"
RESULTS = ("1-0", "0-1", "1/2-1/2")


def eco_lines(eco_file, min_plies):
    """The ECO lines as lists of coordinate moves, at least min_plies long."""
    if not os.path.exists(eco_file) or not os.path.exists(PGN_EXTRACT):
        return []
    text = subprocess.run([PGN_EXTRACT, "-Wuci", "--notags", "-s", "-w1000", eco_file],
                          capture_output=True, text=True).stdout
    lines, seen = [], set()
    for line in text.splitlines():
        moves = [m for m in line.split() if m not in RESULTS + ("*",)]
        if len(moves) >= min_plies and " ".join(moves) not in seen:
            seen.add(" ".join(moves))
            lines.append(moves)
    return lines


def random_opening(rng, plies):
    """plies random legal moves from the start position, with stockfish listing them."""
    ref = play_games.referee()
    moves = []
    for _ in range(plies):
        legal = ref.legal_moves(moves)
        if not legal:
            break
        moves.append(rng.choice(legal))
    ref.sf.quit()
    return moves


def played_moves(log_text):
    """The moves of the game line the runner logged ("... in N plies; e2e4 e7e5 ...")."""
    first = log_text.splitlines()[0] if log_text else ""
    _, sep, moves = first.partition(" plies; ")
    return moves.split() if sep else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True, help="the Velkor program")
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--time", type=int, default=60000, help="milliseconds per side (default 60 s)")
    parser.add_argument("--inc", type=int, default=600, help="increment in milliseconds (default 0.6 s)")
    parser.add_argument("--threads", type=int, default=1, help="the engine's Threads option")
    parser.add_argument("--hash", type=int, default=64, help="the engine's Hash option, MB")
    parser.add_argument("--concurrency", type=int, default=1, help="games played at once")
    parser.add_argument("--min-opening", type=int, default=2, help="fewest plies drawn for an opening")
    parser.add_argument("--max-opening", type=int, default=4, help="most plies drawn for an opening")
    parser.add_argument("--eco", default=ECO_FILE, help="ECO file of pgn-extract")
    parser.add_argument("--random-openings", action="store_true", help="random legal moves, not ECO lines")
    parser.add_argument("--max-plies", type=int, default=400, help="a game this long is a draw")
    parser.add_argument("--margin", type=int, default=0, help="clock overrun allowed, milliseconds")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--out", default="book_games.txt")
    args = parser.parse_args()
    if not 1 <= args.min_opening <= args.max_opening:
        sys.exit("need 1 <= --min-opening <= --max-opening")
    if not os.access(args.engine, os.X_OK):
        sys.exit(f"{args.engine} is not a program")

    rng = random.Random(args.seed)
    lines = [] if args.random_openings else eco_lines(args.eco, args.min_opening)
    if not args.random_openings and not lines:
        print(f"no ECO lines from {args.eco}: random openings", file=sys.stderr)
    engine = f"{os.path.abspath(args.engine)} OwnBook=false Threads={args.threads} Hash={args.hash}"

    lock = threading.Lock()
    next_game = [0]
    counts = {r: 0 for r in RESULTS}
    counts["left out"] = 0

    def worker(out):
        while True:
            with lock:
                if next_game[0] >= args.games:
                    return
                next_game[0] += 1
                plies = rng.randint(args.min_opening, args.max_opening)
                start = rng.choice(lines)[:plies] if lines else None
                seed = rng.random()
            if start is None:
                start = random_opening(random.Random(seed), plies)
            log = io.StringIO()
            result, faults, _ = play_games.play(engine, engine, args.time, args.inc, args.max_plies, log,
                                                args.margin, ("startpos", start))
            moves = played_moves(log.getvalue())
            with lock:
                if faults or result not in RESULTS or not moves:
                    counts["left out"] += 1
                    for f in faults:
                        print("fault: " + f, file=sys.stderr)
                    continue
                counts[result] += 1
                out.write(" ".join(moves) + " " + result + "\n")
                out.flush()
                done = sum(counts.values())
                print(f"{done}/{args.games}: {result} after {' '.join(start)} ({len(moves)} plies)", flush=True)

    with open(args.out, "a") as out:
        threads = [threading.Thread(target=worker, args=(out,)) for _ in range(max(1, args.concurrency))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    print(", ".join(f"{k} {v}" for k, v in counts.items()))
    return 0 if counts["left out"] < args.games else 1


if __name__ == "__main__":
    sys.exit(main())
