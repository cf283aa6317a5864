#!/usr/bin/env python3
"""Checks the console's test positions (engine/data/positions.epd and themes.epd).

Without an engine it checks the files themselves: every line is shorter than the
256-byte line buffer of the console, there are at most 256 lines, every FEN is a
legal position (one king each, no pawn on the first or last rank, the side not to
move is not in check, castling rights and en-passant square fit the board), every
"bm"/"am" move is a legal move written in correct SAN (check and mate signs
included), and themes.epd lists exactly the positions of positions.epd under their
"id" texts.

With stockfish (the default; --static skips it) it also searches every position
that names a move:
  - an id saying "mate in N": the "bm" move mates in N and nothing mates faster;
  - any other "bm": the move is stockfish's choice, or scores within --margin
    centipawns of it (both scores past +-5 pawns count as the same result);
  - "am": the move scores at least --am-margin centipawns below the best move.
Positions where another move scores about as well as "bm" are listed as notes.

Usage: check_test_positions.py [--data DIR] [--stockfish PATH] [--depth N] [--static]
       check_test_positions.py --explore "FEN" [--multipv N]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import play_games  # noqa: E402  (the UCI engine runner)

FILES = "abcdefgh"
LINE_BYTES = 256
MAX_LINES = 256
KNIGHT_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING_STEPS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
ROOK_LINES = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_LINES = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
DECISIVE = 500
MATE_DEPTH = 30
MATE_TIME_MS = 30000
# The longest wait for one line of stockfish's output (a deep search prints often).
LINE_TIMEOUT_S = 600


def square_name(f, r):
    return FILES[f] + str(r + 1)


def parse_square(text):
    return FILES.index(text[0]), int(text[1]) - 1


class board:
    """A position from the four FEN fields of an EPD line; squares as (file, rank)."""

    def __init__(self, fields):
        self.error = None
        self.pieces = {}
        placement, side, castling, ep = fields
        ranks = placement.split("/")
        if len(ranks) != 8:
            self.error = "placement has %d ranks" % len(ranks)
            return
        for i, text in enumerate(ranks):
            r, f = 7 - i, 0
            for c in text:
                if c.isdigit():
                    f += int(c)
                elif c in "PNBRQKpnbrqk" and f < 8:
                    self.pieces[(f, r)] = c
                    f += 1
                else:
                    self.error = "bad placement character %r" % c
                    return
            if f != 8:
                self.error = "rank %d holds %d squares" % (r + 1, f)
                return
        if side not in ("w", "b"):
            self.error = "side to move %r" % side
            return
        self.white = side == "w"
        if castling != "-" and (not re.fullmatch("K?Q?k?q?", castling) or not castling):
            self.error = "castling field %r" % castling
            return
        self.castling = "" if castling == "-" else castling
        self.ep = None
        if ep != "-":
            if not re.fullmatch("[a-h][36]", ep):
                self.error = "en-passant field %r" % ep
                return
            self.ep = parse_square(ep)
        self.error = self.legality()

    def legality(self):
        for colour in "Kk":
            if list(self.pieces.values()).count(colour) != 1:
                return "not exactly one %s king" % ("white" if colour == "K" else "black")
        for (f, r), p in self.pieces.items():
            if p in "Pp" and r in (0, 7):
                return "pawn on %s" % square_name(f, r)
        for colour_is_white in (True, False):
            own = [p for p in self.pieces.values() if p.isupper() == colour_is_white]
            pawns = sum(1 for p in own if p in "Pp")
            extra = sum(max(0, sum(1 for p in own if p.upper() == t) - n) for t, n in zip("NBRQ", (2, 2, 2, 1)))
            if len(own) > 16 or pawns + extra > 8:
                return "more %s material than a game can have" % ("white" if colour_is_white else "black")
        homes = {"K": ((4, 0), "K", (7, 0), "R"), "Q": ((4, 0), "K", (0, 0), "R"),
                 "k": ((4, 7), "k", (7, 7), "r"), "q": ((4, 7), "k", (0, 7), "r")}
        for right in self.castling:
            king_at, king, rook_at, rook = homes[right]
            if self.pieces.get(king_at) != king or self.pieces.get(rook_at) != rook:
                return "castling right %s without king and rook at home" % right
        if self.ep:
            f, r = self.ep
            if r != (5 if self.white else 2):
                return "en-passant square on the wrong rank for the side to move"
            pawn = (f, 4) if self.white else (f, 3)
            if self.pieces.get(pawn) != ("p" if self.white else "P") or self.ep in self.pieces:
                return "en-passant square without the pawn that passed it"
        if self.in_check(not self.white):
            return "the side not to move is in check"
        return None

    def king(self, white):
        return next(s for s, p in self.pieces.items() if p == ("K" if white else "k"))

    def attacked(self, square, by_white):
        f, r = square

        def holds(at, letters):
            p = self.pieces.get(at)
            return p is not None and p in (letters.upper() if by_white else letters.lower())

        pawn_rank = r - 1 if by_white else r + 1
        if any(holds((f + d, pawn_rank), "p") for d in (-1, 1)):
            return True
        if any(holds((f + df, r + dr), "n") for df, dr in KNIGHT_STEPS):
            return True
        if any(holds((f + df, r + dr), "k") for df, dr in KING_STEPS):
            return True
        for lines, sliders in ((ROOK_LINES, "rq"), (BISHOP_LINES, "bq")):
            for df, dr in lines:
                at = (f + df, r + dr)
                while 0 <= at[0] < 8 and 0 <= at[1] < 8:
                    if at in self.pieces:
                        if holds(at, sliders):
                            return True
                        break
                    at = (at[0] + df, at[1] + dr)
        return False

    def in_check(self, white):
        return self.attacked(self.king(white), not white)

    def after(self, uci):
        """The position after a move given in UCI notation (assumed legal)."""
        b = board.__new__(board)
        b.pieces = dict(self.pieces)
        b.error = None
        b.white = not self.white
        b.castling = self.castling
        b.ep = None
        start, end = parse_square(uci[0:2]), parse_square(uci[2:4])
        piece = b.pieces.pop(start)
        if piece in "Pp" and end == self.ep:
            b.pieces.pop((end[0], start[1]), None)
        if piece in "Kk" and abs(end[0] - start[0]) == 2:
            rook_from = (7 if end[0] == 6 else 0, start[1])
            b.pieces[(5 if end[0] == 6 else 3, start[1])] = b.pieces.pop(rook_from)
        if len(uci) == 5:
            piece = uci[4].upper() if piece.isupper() else uci[4]
        elif piece in "Pp" and abs(end[1] - start[1]) == 2:
            b.ep = (start[0], (start[1] + end[1]) // 2)
        b.pieces[end] = piece
        return b

    def san(self, uci, legal):
        """SAN of a legal UCI move without the check sign; legal is every legal UCI move."""
        start, end = parse_square(uci[0:2]), parse_square(uci[2:4])
        piece = self.pieces[start].upper()
        if piece == "K" and abs(end[0] - start[0]) == 2:
            return "O-O" if end[0] == 6 else "O-O-O"
        capture = end in self.pieces or (piece == "P" and end == self.ep)
        if piece == "P":
            text = (FILES[start[0]] + "x" if capture else "") + uci[2:4]
            return text + ("=" + uci[4].upper() if len(uci) == 5 else "")
        rivals = [m for m in legal if m != uci and m[2:4] == uci[2:4]
                  and self.pieces[parse_square(m[0:2])].upper() == piece]
        which = ""
        if rivals:
            same_file = any(m[0] == uci[0] for m in rivals)
            same_rank = any(m[1] == uci[1] for m in rivals)
            which = uci[0] if not same_file else (uci[1] if not same_rank else uci[0:2])
        return piece + which + ("x" if capture else "") + uci[2:4]


class stockfish:
    """Stockfish over UCI, one thread, through play_games.py's engine runner."""
    def __init__(self, path):
        self.uci = play_games.engine(path + " Threads=1 Hash=32")
        if not self.uci.start():
            sys.exit("stockfish did not start")

    def send(self, text):
        self.uci.send(text)

    def wait_for(self, start):
        """The lines up to and including the first that begins with start."""
        lines = []
        while True:
            line = self.uci.wait_for("", LINE_TIMEOUT_S)
            if line is None:
                sys.exit("stockfish ended unexpectedly")
            lines.append(line)
            if line.startswith(start):
                return lines

    def sync(self):
        self.send("isready")
        self.wait_for("readyok")

    def legal_moves(self, fen, moves=""):
        self.send("position fen %s%s" % (fen, " moves " + moves if moves else ""))
        self.send("go perft 1")
        lines = self.wait_for("Nodes searched")
        return [line.split(":")[0] for line in lines if re.fullmatch("[a-h][1-8][a-h][1-8][qrbn]?: 1", line)]

    def search(self, fen, depth, searchmoves=None, multipv=1, mate=None):
        """{pv index: (score in centipawns or ('mate', n), first move)} and the best move.
        With mate the search also stops at the first mate in at most that many moves."""
        self.send("ucinewgame")
        self.send("setoption name MultiPV value %d" % multipv)
        self.sync()
        self.send("position fen " + fen)
        limits = "depth %d" % depth + (" mate %d movetime %d" % (mate, MATE_TIME_MS) if mate else "")
        self.send("go %s%s" % (limits, " searchmoves " + " ".join(searchmoves) if searchmoves else ""))
        lines = self.wait_for("bestmove")
        results = {}
        for line in lines:
            words = line.split()
            if not words or words[0] != "info" or "score" not in words or " pv " not in line:
                continue
            at = words.index("score")
            kind, value = words[at + 1], int(words[at + 2])
            if len(words) > at + 3 and words[at + 3] in ("lowerbound", "upperbound"):
                continue
            index = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
            results[index] = (("mate", value) if kind == "mate" else value, words[words.index("pv") + 1])
        return results, lines[-1].split()[1]

    def close(self):
        self.uci.quit()


def centipawns(score):
    """A score as one comparable number; mates lie beyond every centipawn score."""
    if isinstance(score, tuple):
        n = score[1]
        return 100000 - n if n > 0 else -100000 - n
    return score


def show(score):
    if isinstance(score, tuple):
        return "mate %d" % score[1]
    return "%+d cp" % score


def read_lines(path, problems):
    with open(path, "rb") as f:
        raw = f.read()
    lines = raw.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    else:
        problems.append("%s: last line has no newline" % os.path.basename(path))
    if len(lines) > MAX_LINES:
        problems.append("%s: %d lines, the console keeps %d" % (os.path.basename(path), len(lines), MAX_LINES))
    for i, line in enumerate(lines):
        if len(line) + 1 >= LINE_BYTES:
            problems.append("%s line %d: %d bytes with its newline, the console reads %d"
                            % (os.path.basename(path), i + 1, len(line) + 1, LINE_BYTES - 1))
        if b"\r" in line:
            problems.append("%s line %d: carriage return" % (os.path.basename(path), i + 1))
    return [line.decode("ascii") for line in lines]


class epd_line:
    def __init__(self, text):
        words = text.split()
        self.fields = words[:4]
        self.fen = " ".join(self.fields) + " 0 1"
        rest = text.split(None, 4)[4] if len(words) > 4 else ""
        self.operations = {}
        for op in rest.split(";"):
            op = op.strip()
            if op:
                name, _, value = op.partition(" ")
                self.operations[name] = value.strip()
        self.id = self.operations.get("id", "").strip('"') or None


def mate_length(identity):
    found = re.search(r"mate in (\d+)", identity or "")
    return int(found.group(1)) if found else None


def check_static(positions, themes, problems, engine):
    """File-level rules; returns the parsed lines, with their legal moves by SAN when an engine is given."""
    parsed = []
    if len(themes) < 2:
        problems.append("themes.epd: needs a title and a count line")
        return parsed
    if not re.fullmatch(r"\d+", themes[1].strip()):
        problems.append("themes.epd line 2: %r is not a number" % themes[1])
    elif int(themes[1]) != len(positions) - 1:
        problems.append("themes.epd: last position number %s, positions.epd has %d lines" % (themes[1], len(positions)))
    entries = themes[2:]
    if len(entries) != len(positions):
        problems.append("themes.epd lists %d positions, positions.epd has %d" % (len(entries), len(positions)))
    for k, text in enumerate(positions):
        line = epd_line(text)
        parsed.append(line)
        where = "position %d" % k
        if len(line.fields) != 4:
            problems.append("%s: fewer than four FEN fields" % where)
            continue
        b = board(line.fields)
        if b.error:
            problems.append("%s: %s" % (where, b.error))
            continue
        line.board = b
        if k < len(entries):
            number, _, description = entries[k].partition(" : ")
            if number != str(k):
                problems.append("themes.epd: entry %r where position %d belongs" % (entries[k], k))
            elif line.id and description != line.id:
                problems.append("%s: themes.epd says %r, the id says %r" % (where, description, line.id))
        if ";D1 " in text:
            continue
        if not line.id:
            problems.append("%s: no id" % where)
        if not ("bm" in line.operations or "am" in line.operations):
            problems.append("%s: neither bm nor am" % where)
        if engine is None:
            continue
        legal = engine.legal_moves(line.fen)
        by_san = {}
        for uci in legal:
            san = b.san(uci, legal)
            after = b.after(uci)
            if after.in_check(after.white):
                san += "#" if not engine.legal_moves(line.fen, uci) else "+"
            by_san[san] = uci
        line.by_san = by_san
        line.moves = {}
        for op in ("bm", "am"):
            for san in line.operations.get(op, "").split():
                if san not in by_san:
                    near = [s for s in by_san if s.rstrip("+#") == san.rstrip("+#")]
                    problems.append("%s: %s %s is %s" % (where, op, san, "written %s" % near[0] if near else "not legal"))
                else:
                    line.moves.setdefault(op, []).append(by_san[san])
    return parsed


def check_search(parsed, engine, depth, margin, am_margin, problems, notes):
    for k, line in enumerate(parsed):
        if not hasattr(line, "moves") or not line.moves:
            continue
        where = "position %d (%s)" % (k, line.id)
        results, best = engine.search(line.fen, depth)
        best_score = results[1][0]
        wanted = mate_length(line.id)
        for uci in line.moves.get("bm", []):
            if wanted is not None:
                # A plain search may report a longer mate than the shortest one; a mate
                # limit makes stockfish go on until it has the mate it was asked for.
                own = engine.search(line.fen, MATE_DEPTH, [uci], mate=wanted)[0][1][0]
                if own != ("mate", wanted):
                    problems.append("%s: bm %s scores %s, not mate %d" % (where, uci, show(own), wanted))
                if wanted > 1:
                    faster = engine.search(line.fen, depth, mate=wanted - 1)[0][1]
                    if isinstance(faster[0], tuple) and 0 < faster[0][1] < wanted:
                        problems.append("%s: %s mates faster (%s)" % (where, faster[1], show(faster[0])))
                continue
            own = engine.search(line.fen, depth, [uci])[0][1][0]
            a, b = centipawns(own), centipawns(best_score)
            decisive = (a >= DECISIVE and b >= DECISIVE) or (a <= -DECISIVE and b <= -DECISIVE)
            if uci != best and a < b - margin and not decisive:
                problems.append("%s: bm %s scores %s, stockfish prefers %s at %s" % (where, uci, show(own), best, show(best_score)))
            others = [m for m in line.by_san.values() if m not in line.moves["bm"]]
            if others:
                second = engine.search(line.fen, depth, others)[0]
                rival = centipawns(second[1][0]) if second else None
                if rival is not None and (rival >= a if isinstance(own, tuple) else rival >= a - margin):
                    notes.append("%s: %s scores %s against bm %s" % (where, second[1][1], show(second[1][0]), show(own)))
        for uci in line.moves.get("am", []):
            own = engine.search(line.fen, depth, [uci])[0][1][0]
            if uci == best or centipawns(own) > centipawns(best_score) - am_margin:
                problems.append("%s: am %s scores %s, best %s %s" % (where, uci, show(own), best, show(best_score)))
        print("%3d %-55s best %s %s" % (k, line.id[:55], best, show(best_score)), flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks the console's test positions.")
    parser.add_argument("--data", default=os.path.join(here, "..", "data"))
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--depth", type=int, default=20)
    parser.add_argument("--margin", type=int, default=30, help="centipawns a bm may lie below the best move")
    parser.add_argument("--am-margin", type=int, default=100, help="centipawns an am must lie below the best move")
    parser.add_argument("--static", action="store_true", help="file rules only, no engine")
    parser.add_argument("--explore", help="print stockfish's best moves of one FEN and stop")
    parser.add_argument("--multipv", type=int, default=4)
    args = parser.parse_args()

    if args.explore:
        fields = args.explore.split()[:4]
        b = board(fields)
        if b.error:
            sys.exit(b.error)
        engine = stockfish(args.stockfish)
        fen = " ".join(fields) + " 0 1"
        legal = engine.legal_moves(fen)
        results, best = engine.search(fen, args.depth, multipv=args.multipv)
        for index in sorted(results):
            score, move = results[index]
            print("%d %s %s" % (index, b.san(move, legal), show(score)))
        engine.close()
        return 0

    problems, notes = [], []
    positions = read_lines(os.path.join(args.data, "positions.epd"), problems)
    themes = read_lines(os.path.join(args.data, "themes.epd"), problems)
    engine = None if args.static else stockfish(args.stockfish)
    parsed = check_static(positions, themes, problems, engine)
    if engine is not None:
        check_search(parsed, engine, args.depth, args.margin, args.am_margin, problems, notes)
    if engine is not None:
        engine.close()
    for note in notes:
        print("note: " + note)
    for problem in problems:
        print("FAIL: " + problem)
    print("%d positions, %d problems" % (len(positions), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
