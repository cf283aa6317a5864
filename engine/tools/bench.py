#!/usr/bin/env python3
"""Search speed of a UCI engine over 30 fixed positions at a fixed depth.

For each position: "ucinewgame", "position fen ...", "go depth N"; the nodes and
milliseconds of the last info line are summed, and the rate is the node total
over the time total. With --threads several counts are measured in turn.
With --stockfish the figure of "stockfish bench" on the same machine follows.

  bench.py ENGINE [--depth 12] [--threads 1,2,4,8] [--stockfish /usr/games/stockfish]
"""
import argparse
import re
import subprocess
import sys

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
]


def run(engine, depth, threads):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    send = lambda t: (p.stdin.write(t + "\n"), p.stdin.flush())
    send("uci")
    for line in p.stdout:
        if line.startswith("uciok"):
            break
    send(f"setoption name Threads value {threads}")
    send("setoption name OwnBook value false")
    nodes = ms = 0
    for fen in POSITIONS:
        send("ucinewgame")
        send("position fen " + fen)
        send(f"go depth {depth}")
        last = None
        for line in p.stdout:
            if line.startswith("info depth"):
                last = line
            if line.startswith("bestmove"):
                break
        if last:
            nodes += int(re.search(r" nodes (\d+)", last).group(1))
            ms += int(re.search(r" time (\d+)", last).group(1))
    send("quit")
    p.wait()
    return nodes, ms


def stockfish_bench(path):
    out = subprocess.run([path, "bench"], capture_output=True, text=True)
    m = re.search(r"Nodes/second\s*:\s*(\d+)", out.stdout + out.stderr)
    return int(m.group(1)) if m else 0


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("engine")
    a.add_argument("--depth", type=int, default=12)
    a.add_argument("--threads", default="1")
    a.add_argument("--stockfish", default=None)
    args = a.parse_args()
    for t in [int(x) for x in args.threads.split(",")]:
        nodes, ms = run(args.engine, args.depth, t)
        print(f"threads {t}: {nodes} nodes in {ms} ms, {nodes * 1000 // max(ms, 1)} nodes per second", flush=True)
    if args.stockfish:
        print(f"stockfish bench: {stockfish_bench(args.stockfish)} nodes per second")
    return 0


if __name__ == "__main__":
    sys.exit(main())
