#!/usr/bin/env python3
"""Figures of the analysis tools' windows against the window-free commands, in the
same run, on the same input:

  book  a PGN of random drawn games (default 200,000) built into a book by
        orvane-check book-build, then through orvane's "Polyglot book builder"
        window (dropped file, "Build!", until "done!"): wall times, whether the two
        books are byte for byte the same, and the longest frame of the main window
        while the window indexed and counted (the test driver's "dump frames").
  epd   a suite of 100 mate-in-one positions at 0.1 s each, serial (one engine at
        a time, so the concurrency settings of the program and of orvane-check
        play no part): orvane-check epd-run --serial against the "Run EPD suite"
        window's "Run serial" until the summary line shows the end ("[tried 100]
        avg").

The window's time runs from the moment the driver reports the press until it reports
the wait for the end label as met; both are read from the program's log as it is
written (polled every 5 ms).

    python3 bench/tool_windows_figures.py BUILD_BIN_DIR [book|epd ...] [--games N]

orvane runs headless (the null window backend) unless DISPLAY is set. The engine of
"epd" is /usr/games/stockfish.
"""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ENGINE = "/usr/games/stockfish"


def run_check(check, args, cwd):
    start = time.monotonic()
    proc = subprocess.run([check] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit("orvane-check %s failed: %s" % (args[0], proc.stderr[-2000:]))
    return wall, proc.stdout


def prepare_home(bin_dir, home, engines=None, analysis=None):
    for name in ("orvane", "gui_data.zip", "bundle_config.dat"):
        shutil.copy(os.path.join(bin_dir, name), home)
    os.makedirs(os.path.join(home, "log"), exist_ok=True)
    if engines is not None:
        os.makedirs(os.path.join(home, "config"), exist_ok=True)
        with gzip.open(os.path.join(home, "config", "engines.json.gz"), "wt") as f:
            json.dump(engines, f)
        with open(os.path.join(home, "config", "analysis.json"), "w") as f:
            json.dump(analysis, f)


def run_window(home, script, start_line, end_line, timeout):
    """Seconds between the driver's ok for start_line and for end_line, and the log."""
    with open(os.path.join(home, "script.txt"), "w") as f:
        f.write(script)
    log = os.path.join(home, "log", "app.log")
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, ORVANE_SCRIPT=os.path.join(home, "script.txt"))
    proc = subprocess.Popen(["./orvane"], cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    marks = {}
    wanted = {"script: %d: ok" % start_line: "start", "script: %d: ok" % end_line: "end"}
    deadline = time.monotonic() + timeout
    text = ""
    while proc.poll() is None and time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                text = f.read()
            now = time.monotonic()
            for line, name in wanted.items():
                if name not in marks and line in text:
                    marks[name] = now
        time.sleep(0.005)
    if proc.poll() is None:
        proc.kill()
    with open(log, errors="replace") as f:
        text = f.read()
    if "start" not in marks or "end" not in marks:
        sys.exit("the window did not finish:\n" + text[-3000:])
    return marks["end"] - marks["start"], text


def longest_frames(log_text):
    return [line for line in log_text.splitlines() if line.startswith("script: frames")]


def book(bin_dir, games):
    check = os.path.join(bin_dir, "orvane-check")
    with tempfile.TemporaryDirectory() as work:
        pgn = os.path.join(work, "games.pgn")
        run_check(check, ["random-games", str(games), "11", pgn], work)
        size = os.path.getsize(pgn)
        check_wall, _ = run_check(check, ["book-build", pgn, os.path.join(work, "check.bin")], work)
        home = os.path.join(work, "home")
        os.makedirs(home)
        prepare_home(bin_dir, home)
        script = "\n".join([
            "wait_frames 5",
            "cmd cm_build_book",
            'wait_window "Polyglot book builder"',
            "drop " + pgn,
            "dump frames",
            'press "Build!"',
            'wait_label "done!" 600',
            "dump frames",
            "quit",
        ]) + "\n"
        window_wall, text = run_window(home, script, 6, 7, 900)
        same = open(os.path.join(work, "check.bin"), "rb").read() == open(os.path.join(work, "games.bin"), "rb").read()
        print("book: %d games, %.1f MB" % (games, size / 1e6))
        print("  orvane-check book-build  %.2f s" % check_wall)
        print("  window                   %.2f s  (%+.1f %%)" % (window_wall, (window_wall / check_wall - 1) * 100))
        print("  books byte-identical     %s" % ("yes" if same else "NO"))
        for line in longest_frames(text)[-1:]:
            print("  while building: " + line[len("script: "):])


MATES = [
    ("6k1/5ppp/8/8/8/8/8/R5K1 w - -", "Ra8#"),
    ("7k/6pp/8/8/8/8/8/4Q1K1 w - -", "Qe8#"),
    ("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "Rd8#"),
    ("k7/pp6/8/8/8/8/8/K6R w - -", "Rh8#"),
]


def epd(bin_dir, positions=100, seconds=0.1):
    check = os.path.join(bin_dir, "orvane-check")
    with tempfile.TemporaryDirectory() as work:
        suite = os.path.join(work, "mates.epd")
        with open(suite, "w") as f:
            for i in range(positions):
                fen, bm = MATES[i % len(MATES)]
                f.write('%s bm %s; id "m%d";\n' % (fen, bm, i))
        engines = [{"name": "stockfish", "command": ENGINE, "working_folder": "", "protocol": "uci"}]
        with open(os.path.join(work, "engines.json"), "w") as f:
            json.dump(engines, f)
        check_wall, _ = run_check(check, ["epd-run", suite, "--engine", "stockfish", "--engines",
                                          os.path.join(work, "engines.json"), "--time", str(seconds), "--serial"], work)
        home = os.path.join(work, "home")
        os.makedirs(home)
        prepare_home(bin_dir, home, engines, {"active_set": 0, "engines": [["stockfish"]]})
        with open(os.path.join(home, "config", "recent.json"), "w") as f:
            json.dump({"run_epd_time": seconds, "run_epd_min_ply": 4}, f)
        script = "\n".join([
            "open " + suite,
            "wait_frames 20",
            "cmd cm_run_epd",
            'wait_window "Run EPD suite"',
            'press "Run serial"',
            'wait_label "[tried %d] avg" 600' % positions,
            "quit",
        ]) + "\n"
        window_wall, _ = run_window(home, script, 5, 6, 900)
        print("epd: %d positions at %.2f s, serial" % (positions, seconds))
        print("  orvane-check epd-run     %.2f s" % check_wall)
        print("  window                   %.2f s  (%+.1f %%)" % (window_wall, (window_wall / check_wall - 1) * 100))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    games = 200000
    which = []
    args = sys.argv[2:]
    i = 0
    while i < len(args):
        if args[i] == "--games":
            games = int(args[i + 1])
            i += 2
            continue
        which.append(args[i])
        i += 1
    print("load average: %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    for name in which or ["book", "epd"]:
        if name == "book":
            book(bin_dir, games)
        elif name == "epd":
            epd(bin_dir)
        else:
            sys.exit("unknown figure " + name)


if __name__ == "__main__":
    main()
