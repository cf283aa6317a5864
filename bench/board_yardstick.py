# Yardstick of board_bench: rsvg-convert draws the same "meridian" pieces.
#  - board: one 800 x 800 SVG of the 32 pieces of the start position at the square
#    size of an 800 x 800 board with its frame (92 px), each piece scaled to 0.95 of
#    its square, rendered to PNG; its start-up is taken off by timing an empty SVG of
#    the same size.
#  - piece set: the twelve pieces side by side at their own size (45 px, so reading
#    and parsing dominate) in one SVG, less an empty SVG of the same size.
# Run from the repository's root: python3 bench/board_yardstick.py
import os
import re
import subprocess
import tempfile
import time

PIECES = "data/pieces/meridian"
RUNS = 40


def best_time(args):
    best = None
    for _ in range(RUNS):
        t = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        d = time.perf_counter() - t
        best = d if best is None or d < best else best
    return best


def inner(svg_text):
    view = re.search(r'viewBox="([^"]+)"', svg_text).group(1)
    body = re.sub(r"^.*?<svg[^>]*>", "", svg_text, flags=re.S)
    body = re.sub(r"</svg>\s*$", "", body)
    return view, body


def main():
    tmp = tempfile.mkdtemp()
    rows = ["rnbqkbnr", "pppppppp", "", "", "", "", "PPPPPPPP", "RNBQKBNR"]
    square, frame = 92.0, 32.0
    size = square * 0.95
    parts = []
    for r, row in enumerate(rows):
        for f, c in enumerate(row):
            name = ("w" if c.isupper() else "b") + c.lower()
            view, body = inner(open(os.path.join(PIECES, name + ".svg")).read())
            x = frame + f * square + (square - size) / 2
            y = frame + r * square + (square - size) / 2
            parts.append('<svg x="%g" y="%g" width="%g" height="%g" viewBox="%s">%s</svg>' % (x, y, size, size, view, body))
    board = os.path.join(tmp, "board.svg")
    empty = os.path.join(tmp, "empty.svg")
    head = '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800">'
    open(board, "w").write(head + "".join(parts) + "</svg>")
    open(empty, "w").write(head + "</svg>")
    out = os.path.join(tmp, "out.png")
    t_board = best_time(["rsvg-convert", "-o", out, board])
    t_empty = best_time(["rsvg-convert", "-o", out, empty])
    print("rsvg-convert board 800x800: %.2f ms (start-up %.2f ms taken off)" % ((t_board - t_empty) * 1e3, t_empty * 1e3))
    row = []
    for k, name in enumerate(sorted(os.listdir(PIECES))):
        view, body = inner(open(os.path.join(PIECES, name)).read())
        row.append('<svg x="%d" y="0" width="45" height="45" viewBox="%s">%s</svg>' % (45 * k, view, body))
    head = '<svg xmlns="http://www.w3.org/2000/svg" width="540" height="45">'
    pieces = os.path.join(tmp, "pieces.svg")
    open(pieces, "w").write(head + "".join(row) + "</svg>")
    open(empty, "w").write(head + "</svg>")
    total = best_time(["rsvg-convert", "-o", out, pieces]) - best_time(["rsvg-convert", "-o", out, empty])
    print("rsvg-convert piece set (12 pieces at 45 px, start-up taken off): %.2f ms" % (total * 1e3))


main()
