#!/usr/bin/env python3
"""Plays fast games between UCI engines and checks every move independently.

Each move is checked against the legal moves that stockfish lists for the position
("go perft 1"); the game ends on mate or stalemate (stockfish's "d" output),
fifty moves, threefold repetition, insufficient material or a move limit.
Faults counted: illegal moves, crashes, time losses, missing bestmoves. The summary
also gives each engine's least time left on its clock after a move (before the
increment is added), the margin by which it escaped a loss on time.

  play_games.py --engine1 "/path/velkor-avx2 Threads=2" --engine2 "/usr/games/stockfish Skill Level=0" \
                --games 10 --time 10000 --inc 100 --concurrency 4
An engine is a program path followed by option settings NAME=VALUE (the program
path and option names may not contain '='; a name runs up to the '=').
With --openings FILE each pair of games starts from the next line of the file, once
with each engine as white: a line is either UCI moves from the start position
("e2e4 c7c5 g1f3") or a FEN, optionally followed by "moves" and UCI moves. Opening
moves are checked like the engines' moves.
The exit status is 0 when no fault occurred.
"""
import argparse
import queue
import re
import subprocess
import sys
import threading
import time

STOCKFISH = "/usr/games/stockfish"


class engine:
    def __init__(self, command_text):
        parts = command_text.split()
        # Option names may hold blanks ("Skill Level=0"): join words up to '='.
        self.path = parts[0]
        rest = " ".join(parts[1:])
        self.options = [(m.group(1).strip(), m.group(2)) for m in re.finditer(r"([^=]+?)=(\S*)\s*", rest)]
        self.process = subprocess.Popen([self.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.name = self.path.split("/")[-1] + ("(" + ",".join(f"{n}={v}" for n, v in self.options) + ")" if self.options else "")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        try:
            self.process.stdin.write(text + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    # The first line starting with prefix within timeout seconds, or None. The
    # "time" of the last "info" line passed on the way is kept in last_info_time.
    def wait_for(self, prefix, timeout):
        self.last_info_time = None
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith("info") and " time " in line:
                words = line.split()
                if words.index("time") + 1 < len(words) and words[words.index("time") + 1].isdigit():
                    self.last_info_time = int(words[words.index("time") + 1])
            if line.startswith(prefix):
                return line

    def start(self):
        self.send("uci")
        if self.wait_for("uciok", 10) is None:
            return False
        for name, value in self.options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        return self.wait_for("readyok", 10) is not None

    def quit(self):
        self.send("quit")
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
        return self.process.returncode


def position_command(start, moves):
    return "position " + start + (" moves " + " ".join(moves) if moves else "")


class referee:
    def __init__(self, start="startpos"):
        self.sf = engine(STOCKFISH)
        self.sf.start()
        self.start = start

    def legal_moves(self, moves):
        self.sf.send(position_command(self.start, moves))
        self.sf.send("go perft 1")
        legal = []
        while True:
            line = self.sf.wait_for("", 10)
            if line is None or line.startswith("Nodes searched"):
                return legal
            m = re.match(r"^([a-h][1-8][a-h][1-8][nbrq]?): 1$", line)
            if m:
                legal.append(m.group(1))

    def fen_and_check(self, moves):
        self.sf.send(position_command(self.start, moves))
        self.sf.send("d")
        fen, checkers = None, ""
        while True:
            line = self.sf.wait_for("", 10)
            if line is None:
                return fen, checkers
            if line.startswith("Fen: "):
                fen = line[5:]
            if line.startswith("Checkers:"):
                return fen, line[9:].strip()


def insufficient(fen):
    board = fen.split()[0]
    pieces = [c for c in board if c.isalpha() and c not in "kK"]
    if any(c in "pPrRqQ" for c in pieces):
        return False
    return len(pieces) <= 1 or (len(pieces) == 2 and sum(c.isupper() for c in pieces) == 1)


def parse_opening(line):
    """(start, moves) of an opening line: "startpos" or "fen ..." and the UCI moves after it."""
    line = line.strip()
    if "/" not in line:
        return "startpos", line.split()
    fen, _, moves = line.partition(" moves ")
    return "fen " + fen.strip(), moves.split()


def play(white_text, black_text, tc, inc, max_plies, log, margin=0, opening=("startpos", [])):
    start, opening_moves = opening
    ref = referee(start)
    sides = [engine(white_text), engine(black_text)]
    faults = []
    for e in sides:
        if not e.start():
            faults.append(f"{e.name}: no handshake")
    if faults:
        for e in sides + [ref.sf]:
            e.quit()
        return "*", faults, 0, [None, None]
    for e in sides:
        e.send("ucinewgame")
    clock = [tc, tc]
    least_left = [None, None]
    moves, seen = [], {}
    result = None
    for move in opening_moves:
        if move not in ref.legal_moves(moves):
            faults.append(f"opening move {move} is illegal after {' '.join(moves) or start}")
            result = "*"
            break
        moves.append(move)
    # A FEN may hand the first move to black.
    first = 1 if start.startswith("fen ") and start.split()[2] == "b" else 0
    while result is None:
        side = (len(moves) + first) % 2
        e = sides[side]
        legal = ref.legal_moves(moves)
        fen, checkers = ref.fen_and_check(moves)
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        if not legal:
            result = ("0-1" if side == 0 else "1-0") if checkers else "1/2-1/2"
            break
        if seen[key] >= 3 or int(fen.split()[4]) >= 100 or insufficient(fen) or len(moves) >= max_plies:
            result = "1/2-1/2"
            break
        e.send(position_command(start, moves))
        e.send(f"go wtime {clock[0]} btime {clock[1]} winc {inc} binc {inc}")
        started = time.monotonic()
        line = e.wait_for("bestmove", clock[side] / 1000 + 10)
        used = int((time.monotonic() - started) * 1000)
        if line is None:
            code = e.process.poll()
            faults.append(f"{e.name}: {'crash (exit %s)' % code if code is not None else 'no bestmove'} at ply {len(moves)}")
            result = "0-1" if side == 0 else "1-0"
            break
        left = clock[side]
        clock[side] -= used
        if least_left[side] is None or clock[side] < least_left[side]:
            least_left[side] = clock[side]
        if clock[side] + margin < 0:
            own = "" if e.last_info_time is None else f"; its last info line said {e.last_info_time} ms"
            faults.append(f"{e.name}: time loss at ply {len(moves)} ({used} ms used with {left} ms left{own})")
            result = "0-1" if side == 0 else "1-0"
            break
        clock[side] = max(clock[side], 0) + inc
        move = line.split()[1]
        if move not in legal:
            faults.append(f"{e.name}: illegal move {move} at ply {len(moves)} after {' '.join(moves)}")
            result = "0-1" if side == 0 else "1-0"
            break
        moves.append(move)
    for e in sides:
        code = e.quit()
        if code not in (0, None):
            faults.append(f"{e.name}: exit status {code} at quit")
    ref.sf.quit()
    if log:
        log.write(f"{sides[0].name} - {sides[1].name}: {result} in {len(moves)} plies; {' '.join(moves)}\n")
        for f in faults:
            log.write("  FAULT " + f + "\n")
        log.flush()
    return result, faults, len(moves), least_left


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine1", required=True)
    parser.add_argument("--engine2", required=True)
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--time", type=int, default=10000, help="milliseconds per side")
    parser.add_argument("--inc", type=int, default=100, help="increment in milliseconds")
    parser.add_argument("--max-plies", type=int, default=400)
    parser.add_argument("--margin", type=int, default=0,
                        help="milliseconds an engine may overrun its clock before it loses on time "
                             "(room for the scheduling delays of a loaded machine)")
    parser.add_argument("--concurrency", type=int, default=1)
    parser.add_argument("--log", default=None)
    parser.add_argument("--openings", default=None,
                        help="file of opening lines (UCI moves, or a FEN with optional moves); "
                             "game pair k plays line k, cycling")
    args = parser.parse_args()
    openings = [("startpos", [])]
    if args.openings:
        with open(args.openings) as f:
            openings = [parse_opening(line) for line in f if line.strip() and not line.startswith("#")]
        if not openings:
            sys.exit(f"no openings in {args.openings}")
    log = open(args.log, "a") if args.log else sys.stdout
    lock = threading.Lock()
    totals = {"1-0": 0, "0-1": 0, "1/2-1/2": 0, "*": 0}
    score1 = [0.0]
    all_faults = []
    least_left = [None, None]  # engine1, engine2
    time_losses = [0]
    next_game = [0]

    def worker():
        while True:
            with lock:
                g = next_game[0]
                if g >= args.games:
                    return
                next_game[0] += 1
            white, black = (args.engine1, args.engine2) if g % 2 == 0 else (args.engine2, args.engine1)
            opening = openings[(g // 2) % len(openings)]
            result, faults, plies, left = play(white, black, args.time, args.inc, args.max_plies, None, args.margin,
                                               opening)
            with lock:
                for side, ms in enumerate(left):
                    who = side if g % 2 == 0 else 1 - side
                    if ms is not None and (least_left[who] is None or ms < least_left[who]):
                        least_left[who] = ms
                time_losses[0] += sum(1 for f in faults if ": time loss at ply" in f)
                totals[result] += 1
                if result == "1/2-1/2":
                    score1[0] += 0.5
                elif (result == "1-0") == (g % 2 == 0) and result != "*":
                    score1[0] += 1
                all_faults.extend(faults)
                log.write(f"game {g + 1}: {'engine1' if g % 2 == 0 else 'engine2'} white, {result} in {plies} plies\n")
                for f in faults:
                    log.write("  FAULT " + f + "\n")
                log.flush()

    threads = [threading.Thread(target=worker) for _ in range(max(1, args.concurrency))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    log.write(f"games {args.games}: white wins {totals['1-0']}, black wins {totals['0-1']}, draws {totals['1/2-1/2']}, "
              f"unfinished {totals['*']}; engine1 scored {score1[0]}; faults {len(all_faults)}, "
              f"time losses {time_losses[0]}; least time left: engine1 {least_left[0]} ms, "
              f"engine2 {least_left[1]} ms\n")
    for f in all_faults:
        log.write("FAULT " + f + "\n")
    log.flush()
    return 1 if all_faults else 0


if __name__ == "__main__":
    sys.exit(main())
