#!/usr/bin/env python3
"""Figures of the analysis tools, each against its yardstick in the same run:

  book     orvane-check book-build against Debian's polyglot make-book on the same
           PGN of random drawn games (default 200,000) and the same settings: wall
           time and peak memory (GNU time's maximum resident set), and whether the
           two books are byte for byte the same.
  epd      orvane-check epd-run, 100 positions at 0.1 s, serial: the runner's own
           overhead per position = (wall - 100 x 0.1 s - 100 x the engine's start
           and handshake as a bare client measures it) / 100; then the same suite
           with --cores 4 for the speed-up.
  analysis orvane-check analyze-game on a game of 40 plies at 0.1 s per position:
           overhead per position beyond the time per move (start and handshake
           taken off the same way).

    python3 bench/tools_figures.py ORVANE_CHECK [book|epd|analysis ...] [--games N]
                                   [--engine-program PATH]

The engine is /usr/games/stockfish unless --engine-program names another UCI program
(fake-engine, whose start varies far less on a loaded machine). The bare client's
handshake is measured before and after each run and the mean of both taken off.
Needs /usr/games/polyglot, the engine and /usr/bin/time.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ENGINE = "/usr/games/stockfish"
POLYGLOT = "/usr/games/polyglot"


def timed(command, cwd):
    """Wall seconds and peak resident kilobytes of one run."""
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), proc.stderr[-2000:]))
    return wall, int(proc.stderr.strip().splitlines()[-1])


def book(check, work, games):
    pgn = os.path.join(work, "games.pgn")
    subprocess.run([check, "random-games", str(games), "1", pgn], check=True)
    print("book: %d games, %.1f MB of PGN" % (games, os.path.getsize(pgn) / 1e6))
    for minimum in (1, 3):
        ours, theirs = [], []
        for _ in range(3):
            theirs.append(timed([POLYGLOT, "make-book", "-pgn", pgn, "-bin", "p.bin", "-min-game", str(minimum),
                                 "-max-ply", "1024"], work))
            ours.append(timed([check, "book-build", pgn, "o.bin", "--min-count", str(minimum)], work))
        same = open(os.path.join(work, "p.bin"), "rb").read() == open(os.path.join(work, "o.bin"), "rb").read()
        print("  min count %d: book-build %.2f s, %.1f MB peak; polyglot make-book %.2f s, %.1f MB peak; "
              "ratio %.2f; same bytes: %s" % (
                  minimum, statistics.median(w for w, _ in ours), max(m for _, m in ours) / 1024,
                  statistics.median(w for w, _ in theirs), max(m for _, m in theirs) / 1024,
                  statistics.median(w for w, _ in ours) / statistics.median(w for w, _ in theirs), same))


def handshake_seconds(runs=50):
    """Mean of start, "uci" to "uciok", Hash and Threads, "isready" to "readyok", then
    "ucinewgame" and "isready" to "readyok" (the new game every start is followed by),
    as a bare client does it. The mean, since the runs' wall times add up."""
    samples = []
    for _ in range(runs):
        start = time.monotonic()
        p = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        p.stdin.write("uci\n")
        while p.stdout.readline().strip() != "uciok":
            pass
        p.stdin.write("setoption name Hash value 16\nsetoption name Threads value 1\nisready\n")
        while p.stdout.readline().strip() != "readyok":
            pass
        p.stdin.write("ucinewgame\nisready\n")
        while p.stdout.readline().strip() != "readyok":
            pass
        samples.append(time.monotonic() - start)
        p.stdin.write("quit\n")
        p.wait()
    return statistics.mean(samples)


def engine_list(work):
    path = os.path.join(work, "engines.json")
    with open(path, "w") as f:
        json.dump([{"name": "stockfish", "command": ENGINE, "protocol": "uci",
                    "options": [{"name": "Hash", "type": "spin", "value": 16},
                                {"name": "Threads", "type": "spin", "value": 1}]}], f)
    return path


FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 b - -",
]


def epd(check, work):
    suite = os.path.join(work, "suite.epd")
    with open(suite, "w") as f:
        for i in range(100):
            f.write('%s bm Qh8; id "p%d";\n' % (FENS[i % len(FENS)], i + 1))
    engines = engine_list(work)
    print("epd: %s, 100 positions at 0.1 s" % ENGINE)
    for extra in (["--serial"], ["--cores", "4"]):
        before = handshake_seconds()
        start = time.monotonic()
        subprocess.run([check, "epd-run", suite, "--engine", "stockfish", "--engines", engines, "--time", "0.1",
                        "--min-ply", "1000"] + extra, cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        hs = (before + handshake_seconds()) / 2
        if extra == ["--serial"]:
            serial = wall
            print("  serial: %.2f s; bare start, handshake and new game %.1f ms; overhead per position %.2f ms" % (
                wall, hs * 1000, (wall - 10.0 - 100 * hs) * 10))
        else:
            print("  --cores 4: %.2f s; speed-up %.2fx" % (wall, serial / wall))


GAME = ("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 "
        "10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1 Bf8 14. Ng3 g6 15. a4 c5 16. d5 c4 17. Bg5 h6 "
        "18. Be3 Nc5 19. Qd2 h5 20. Bg5 Be7 *")


def analysis(check, work):
    pgn = os.path.join(work, "game.pgn")
    with open(pgn, "w") as f:
        f.write('[Event "figures"]\n\n%s\n' % GAME)
    engines = engine_list(work)
    before = handshake_seconds(20)
    start = time.monotonic()
    subprocess.run([check, "analyze-game", pgn, os.path.join(work, "out.pgn"), "--engine", "stockfish",
                    "--engines", engines, "--time", "0.1"], cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    hs = (before + handshake_seconds(20)) / 2
    positions = 41
    print("analysis: %d positions at 0.1 s: %.2f s; overhead per position %.2f ms (handshake %.1f ms taken off)" % (
        positions, wall, (wall - positions * 0.1 - hs) * 1000 / positions, hs * 1000))


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    check = os.path.abspath(args.pop(0))
    global ENGINE
    games = 200000
    if "--engine-program" in args:
        i = args.index("--engine-program")
        ENGINE = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    if "--games" in args:
        i = args.index("--games")
        games = int(args[i + 1])
        del args[i:i + 2]
    parts = args or ["book", "epd", "analysis"]
    print("load average: %.1f %.1f %.1f" % os.getloadavg())
    with tempfile.TemporaryDirectory() as work:
        for part in parts:
            {"book": lambda: book(check, work, games), "epd": lambda: epd(check, work),
             "analysis": lambda: analysis(check, work)}[part]()
    print("load average: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
