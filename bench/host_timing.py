#!/usr/bin/env python3
"""Figures of a run whose engines sat behind bench/time_relay.py (see
bench/host_timing_runs.sh):

- engine time per move at the engine's end of the pipe (relay read "go" to relay read
  "bestmove") against what the "go" allowed (wtime or btime of the side to move, or
  movetime): moves over the allowance, and over it plus the margin;
- host overhead per move: one relay reading an engine's "bestmove" to the relay of the
  opponent in the same game reading the next "go" (relays are paired into games by the
  positions they were sent: the mover's position plus its move is the opponent's next
  position); median, 99th percentile, maximum;
- clock charge beyond the engine's own time: the drop of a side's clock from one "go"
  to its next (plus the increment) less the engine's time for that move at the pipe,
  per move (blurred by the go lines' whole milliseconds) and summed over each engine's
  game (where the rounding cancels);
- with --pgn, every game lost on time (Termination "... forfeits on time") found by
  its moves (pgn-extract -Wuci) at the loser's relay, whose last "go" is classified:
  "engine" when the engine's answer came later than the allowance plus the margin (or
  never came), else "host" (the host flagged an engine that answered in time).

    python3 bench/host_timing.py LOGDIR [--pgn GAMES.pgn] [--margin MS]
"""
import argparse
import os
import subprocess
import sys


def percentile(values, fraction):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * fraction))]


class Move:
    __slots__ = ("key", "go_ns", "bm_ns", "best", "allowed_ms", "remaining_ms", "inc_ms", "white", "host_next_ns")


class Relay:
    def __init__(self, name):
        self.name = name
        self.moves = []        # searches answered or not, in order
        self.go_at = {}        # position key -> stamp of the "go" that followed it
        self.end_ns = None     # last stamp in the log


def position_key(line):
    """(base, moves) of a "position" line, the base being "startpos" or the FEN."""
    words = line.split()
    if "moves" in words:
        at = words.index("moves")
        return " ".join(words[1:at]), tuple(words[at + 1:])
    return " ".join(words[1:]), ()


def white_to_move(key):
    base, moves = key
    white = True
    if base.startswith("fen "):
        fields = base.split()
        white = len(fields) < 3 or fields[2] != "b"
    return white if len(moves) % 2 == 0 else not white


def go_numbers(line):
    words = line.split()
    out = {}
    for i in range(1, len(words) - 1):
        if words[i] in ("wtime", "btime", "winc", "binc", "movetime", "movestogo"):
            try:
                out[words[i]] = int(words[i + 1])
            except ValueError:
                pass
    return out


def read_relays(path):
    """The relays of one log: a process id used again appends a second relay's lines,
    each starting with its "= start" line."""
    relays = []
    relay = None
    key = None
    pending = None
    with open(path, "rb") as f:
        for raw in f:
            parts = raw.decode("utf-8", "replace").rstrip("\n").split(" ", 2)
            if len(parts) < 3:
                continue
            stamp, direction, text = int(parts[0]), parts[1], parts[2]
            if relay is None or (direction == "=" and text.startswith("start ")):
                relay = Relay("%s#%d" % (os.path.basename(path), len(relays) + 1))
                relays.append(relay)
                key = pending = None
            relay.end_ns = stamp
            last = relay.moves[-1] if relay.moves else None
            if last is not None and last.host_next_ns is None and stamp > last.go_ns and \
                    (direction == ">" or text == "eof host"):
                last.host_next_ns = stamp
            if direction == ">":
                if text.startswith("position"):
                    key = position_key(text)
                elif text.startswith("ucinewgame"):
                    key = None
                elif text.startswith("go") and key is not None and "ponder" not in text.split() \
                        and "infinite" not in text.split():
                    numbers = go_numbers(text)
                    m = Move()
                    m.key, m.go_ns, m.bm_ns, m.best, m.host_next_ns = key, stamp, None, None, None
                    m.white = white_to_move(key)
                    side = "w" if m.white else "b"
                    m.remaining_ms = numbers.get(side + "time")
                    m.inc_ms = numbers.get(side + "inc", 0)
                    m.allowed_ms = numbers.get("movetime", m.remaining_ms)
                    relay.moves.append(m)
                    relay.go_at[key] = stamp
                    pending = m
            elif direction == "<" and pending is not None:
                words = text.split()
                pending.bm_ns = stamp
                pending.best = words[1] if len(words) > 1 else None
                pending = None
    return relays


NEAR_NS = 30 * 10**9  # the opponent's next go comes within this of a bestmove


def pair_relays(relays):
    """The opponent of each relay: the relay that was sent most of its moves."""
    holders = {}
    for r in relays:
        for key in r.go_at:
            holders.setdefault(key, []).append(r)
        # A final position may have had no "go" (the game ended); it still names nobody.
    opponent = {}
    for r in relays:
        votes = {}
        for m in r.moves:
            if m.best is None:
                continue
            following = (m.key[0], m.key[1] + (m.best,))
            for other in holders.get(following, ()):
                if other is not r and 0 <= other.go_at[following] - m.bm_ns < NEAR_NS:
                    votes[other] = votes.get(other, 0) + 1
        if votes:
            opponent[r] = max(votes, key=votes.get)
    return opponent


def pgn_time_losses(pgn):
    """[(round text, result, termination, uci moves)] of the games lost on time."""
    text = subprocess.run(["/usr/games/pgn-extract", "-Wuci", "-s", "--nocomments", pgn],
                          capture_output=True, text=True, errors="replace").stdout
    games, tags, moves = [], {}, []
    for line in text.splitlines() + ["[Event \"\"]"]:
        if line.startswith("["):
            if moves:
                games.append((tags, moves))
                tags, moves = {}, []
            name, _, value = line[1:-1].partition(" ")
            tags[name] = value.strip('"')
        elif line.strip():
            moves += [w.lower() for w in line.split() if w not in ("1-0", "0-1", "1/2-1/2", "*")]
    if moves:
        games.append((tags, moves))
    out = []
    for tags, moves in games:
        if "forfeits on time" in tags.get("Termination", "") and "cannot lose" not in tags["Termination"]:
            out.append((tags.get("Round", "?"), tags.get("Result", "?"), tags["Termination"], tuple(moves)))
    return out, len(games)


def judge(relay, last, margin):
    """The loser's clock replayed with its engine's own times at the pipe: the first
    go's time, less each search's time, plus the increment after it. "engine" when
    that clock fell below minus the margin (or the last search had no answer when the
    host gave up on it after the clock would have fallen), else "host"."""
    searches = [m for m in relay.moves if m.remaining_ms is not None]
    if not searches:
        return "unclear", "no clock in its go lines"
    clock = searches[0].remaining_ms
    for m in searches:
        if m.bm_ns is not None:
            took = (m.bm_ns - m.go_ns) / 1e6
            how = "answered after %.1f ms" % took
        elif m.host_next_ns is not None:
            took = (m.host_next_ns - m.go_ns) / 1e6
            how = "no answer; the host's next line after %.1f ms" % took
        else:
            return "unclear", "no answer and nothing after its go"
        if clock - took < -margin:
            return "engine", "go allowed %d ms, engine's own clock %.1f ms, %s" % (m.remaining_ms, clock, how)
        if m is last:
            return "host", "go allowed %d ms, engine's own clock %.1f ms, %s" % (m.remaining_ms, clock, how)
        clock += m.inc_ms - took
    return "unclear", "search not found"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("logdir")
    parser.add_argument("--pgn")
    parser.add_argument("--margin", type=float, default=50.0)
    args = parser.parse_args()

    relays = [r for n in sorted(os.listdir(args.logdir)) if n.startswith("relay-") and n.endswith(".log")
              for r in read_relays(os.path.join(args.logdir, n))]
    moves = [m for r in relays for m in r.moves]
    answered = [m for m in moves if m.bm_ns is not None and m.allowed_ms is not None]
    over = [m for m in answered if (m.bm_ns - m.go_ns) / 1e6 > m.allowed_ms]
    over_margin = [m for m in answered if (m.bm_ns - m.go_ns) / 1e6 > m.allowed_ms + args.margin]
    print("relays %d, searches %d, answered %d" % (len(relays), len(moves), len(answered)))
    print("engine over its go's allowance: %d moves; over allowance + %g ms: %d" %
          (len(over), args.margin, len(over_margin)))
    for m in over_margin[:10]:
        print("  took %.1f ms, allowed %d ms" % ((m.bm_ns - m.go_ns) / 1e6, m.allowed_ms))

    opponent = pair_relays(relays)
    gaps = []
    for r in relays:
        other = opponent.get(r)
        if other is None:
            continue
        for m in r.moves:
            if m.best is None:
                continue
            at = other.go_at.get((m.key[0], m.key[1] + (m.best,)))
            if at is not None and 0 <= at - m.bm_ns < NEAR_NS:
                gaps.append((at - m.bm_ns) / 1e3)
    if gaps:
        print("host overhead, bestmove read at one relay to go read at the other: %d moves, "
              "median %.0f us, p99 %.0f us, max %.0f us" %
              (len(gaps), percentile(gaps, 0.5), percentile(gaps, 0.99), max(gaps)))
    else:
        print("host overhead: no paired moves")

    # The host's charge for a move: the clock's drop from one go to the next, plus the
    # increment, less the engine's own time for the move at the pipe. The go lines give
    # whole milliseconds, so one move's figure is off by up to a millisecond either
    # way; summed over an engine's game the rounding cancels but for the two ends.
    extra = []
    game_sums = []
    for r in relays:
        searches = [m for m in r.moves if m.remaining_ms is not None]
        total, count = 0.0, 0
        for a, b in zip(searches, searches[1:]):
            if a.bm_ns is None or a.key[0] != b.key[0] or len(b.key[1]) != len(a.key[1]) + 2:
                if count:
                    game_sums.append((total, count))
                total, count = 0.0, 0
                continue
            charged = a.remaining_ms + a.inc_ms - b.remaining_ms
            extra.append(charged - (a.bm_ns - a.go_ns) / 1e6)
            total += extra[-1]
            count += 1
        if count:
            game_sums.append((total, count))
    if extra:
        print("clock charge beyond the engine's time at the pipe: %d moves, median %.2f ms, "
              "p99 %.2f ms, max %.2f ms" % (len(extra), percentile(extra, 0.5), percentile(extra, 0.99), max(extra)))
    if game_sums:
        sums = [t for t, _ in game_sums]
        per_move = [t / n for t, n in game_sums]
        print("  summed over each engine's game (%d, rounding cancelled but +-1 ms): median %.2f ms, p99 %.2f ms, "
              "max %.2f ms; per move median %.3f ms, p99 %.3f ms" %
              (len(sums), percentile(sums, 0.5), percentile(sums, 0.99), max(sums),
               percentile(per_move, 0.5), percentile(per_move, 0.99)))

    if args.pgn:
        losses, games = pgn_time_losses(args.pgn)
        # The loser's last search: sent the whole game (flagged while thinking, or its
        # late answer refused) or all but the last move (its answer played, then the
        # flag seen).
        last_search = {}
        for r in relays:
            if r.moves:
                last_search.setdefault(r.moves[-1].key[1], []).append((r, r.moves[-1]))
        host = engine = unknown = 0
        for round_text, result, termination, game_moves in losses:
            loser_white = termination.startswith("white")
            found = [(r, m) for key in (game_moves, game_moves[:-1]) for r, m in last_search.get(key, [])
                     if m.white == loser_white]
            verdicts = set()
            for r, m in found:
                fault, said = judge(r, m, args.margin)
                verdicts.add(fault)
                print("game %s %s (%s) at %s: %s: %s" % (round_text, result, termination, r.name, said, fault))
            if len(verdicts) != 1:
                print("game %s: %d relays match its moves" % (round_text, len(found)))
                unknown += 1
                continue
            fault = verdicts.pop()
            host += fault == "host"
            engine += fault == "engine"
            unknown += fault == "unclear"
        print("games %d, lost on time %d: host's fault %d, engine's %d, unclear %d" %
              (games, len(losses), host, engine, unknown))
    return 0


if __name__ == "__main__":
    sys.exit(main())
