#!/usr/bin/env python3
"""Tournament throughput: the same round robin of stockfish entries played by the
headless driver (orvane-check tournament) and by orvane's main window (through the
ORVANE_SCRIPT test driver), alternately, in one folder with one configuration.

    python3 bench/tournament_throughput.py BUILD_BIN [--games N] [--cores N] [--runs N]
        [--depth D] [--tc BASE,INC] [--display :N] [--keep DIR] [--only window|headless]
        [--other-orvane PATH]

BUILD_BIN holds orvane, orvane-check, gui_data.zip and bundle_config.dat. Each run
is timed from the moment the tournament starts (the headless driver's "start 1" line,
the script driver's start_tournament line in log/app.log) to "tournament finished",
both seen by this script as the lines appear (polled every 2 ms). Without --display
orvane runs on the toolkit's null backend. With --tc the games are played with a
clock (BASE seconds + INC) instead of a fixed depth, and the time forfeits found in
each PGN are counted (the clock set keeps the default 50 ms margin). --other-orvane
adds a third contender, another build of orvane (say, before a change), run in the
same rotation. Each run also gives the process's own processor time (its threads,
not its engines).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

STOCKFISH = "/usr/games/stockfish"


def run_quiet(args, cwd, env=None):
    subprocess.run(args, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)


def prepare(home, bin_dir, cores, depth, tc):
    for name in ("orvane", "gui_data.zip", "bundle_config.dat"):
        shutil.copy(os.path.join(bin_dir, name), os.path.join(home, name))
    with open(os.path.join(home, "s.txt"), "w") as f:
        f.write("wait_frames 2\nquit\n")
    env = dict(os.environ, ORVANE_SCRIPT=os.path.join(home, "s.txt"))
    env.pop("DISPLAY", None)
    run_quiet([os.path.join(home, "orvane")], home, env)
    check = os.path.join(bin_dir, "orvane-check")
    for name in ("sf1", "sf2"):
        with open(os.path.join(home, "engine.json"), "w") as f:
            f.write('{"name":"%s","command":"%s","protocol":"uci","threads":1,"hash":16}' % (name, STOCKFISH))
        run_quiet([check, "engines", "--file", "config/engines.json.gz", "add", "@engine.json"], home)
    if tc:
        base, inc = tc
        tc_set = ('{"time_control":[{"moves":0,"base":%s,"increment":%s}],"name":"clock","mode":"tournament",'
                  '"margin_ms":50}' % (base, inc))
    else:
        tc_set = ('{"time_control":[{"moves":0,"base":60,"increment":0}],"name":"depth","mode":"infinite",'
                  '"depth":%d}' % depth)
    with open(os.path.join(home, "config", "time_control.json"), "w") as f:
        f.write('{"active_set":0,"time_control":[%s]}' % tc_set)
    with open(os.path.join(home, "config", "concurrency.json"), "w") as f:
        f.write('{"core_budget":%d,"memory_budget":1024,"io_core_budget":4}' % cores)


def settings(name, cycles):
    return ('{"type":"round_robin","cycles":%d,"tc_set":[0,0],"event":"%s","file":"%s",'
            '"participants":["sf1","sf2"]}' % (cycles, name, name))


def own_cpu_seconds(pid):
    """The process's own processor time (all its threads, not its engines)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return float("nan")


def wait_lines(source, start_pattern, end_pattern, proc, limit):
    """Polls a growing text (source() gives it) for the start and end lines; gives
    both times and the process's own processor time between them."""
    started = ended = None
    cpu = [0.0, 0.0]
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        text = source()
        now = time.monotonic()
        if started is None and re.search(start_pattern, text, re.M):
            started = now
            cpu[0] = own_cpu_seconds(proc.pid)
        if started is not None and re.search(end_pattern, text, re.M):
            ended = now
            cpu[1] = own_cpu_seconds(proc.pid)
            break
        if proc.poll() is not None:
            text = source()
            if started is None or not re.search(end_pattern, text, re.M):
                break
        time.sleep(0.002)
    return started, ended, cpu[1] - cpu[0]


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def pgn_counts(path):
    text = read_file(path)
    games = len(re.findall(r'^\[Result "', text, re.M))
    forfeits = len(re.findall(r'^\[Termination "(?:white|black) forfeits on time', text, re.M))
    return games, forfeits


def forfeit_lines(path):
    """Per time forfeit of the anomaly log: the loser's clock at its last "go", the
    time from that "go" to "bestmove" as the host stamped them, and the engine's own
    last reported search time. When the last two agree the engine itself overran (it
    was not scheduled, say); a host delay shows as a host time well above the engine's
    time at its answer. Only the main window keeps the engines' output there."""
    out = []
    text = read_file(path)
    for part in re.split(r"\nanomaly: ", "\n" + text)[1:]:
        head = part.split("\n", 1)[0]
        if "forfeits on time" not in head:
            continue
        side = "w" if head.startswith("white") else "b"
        go = best = own = clock = None
        for line in part.split("\n"):
            m = re.match(r"^(\d+)([<>]) ?(.*)$", line)
            if not m:
                continue
            stamp, direction, body = int(m.group(1)), m.group(2), m.group(3)
            if direction == ">" and body.startswith("go "):
                go, best, own = stamp, None, None
                c = re.search(r"%stime (-?\d+)" % side, body)
                clock = int(c.group(1)) if c else None
            elif direction == "<" and go is not None and best is None:
                t = re.search(r" time (\d+)", body) if body.startswith("info") else None
                if t:
                    own = int(t.group(1))
                elif body.startswith("bestmove"):
                    best = stamp
        if go is None:
            continue  # no engine output kept (the headless driver keeps none)
        host = "%.1f ms" % ((best - go) / 1000.0) if best is not None else "no answer"
        out.append("  %s forfeits: clock %s ms, go to bestmove %s, engine's own last time %s ms" %
                   ("white" if side == "w" else "black", clock, host, own))
    return out


def run_headless(home, bin_dir, name, cycles, cores):
    with open(os.path.join(home, name + ".json"), "w") as f:
        f.write('{"new_tour":%s}' % settings(name, cycles))
    out_path = os.path.join(home, name + ".out")
    with open(out_path, "w") as out:
        proc = subprocess.Popen([os.path.join(bin_dir, "orvane-check"), "tournament", "--config", "config", "--cores",
                                 str(cores), name + ".json"], cwd=home, stdout=out, stderr=subprocess.STDOUT)
        started, ended, cpu = wait_lines(lambda: read_file(out_path), r"^start 1 ", r"^tournament finished", proc,
                                         3600)
        proc.wait(timeout=120)
    return started, ended, cpu


def run_window(home, name, cycles, display, program="orvane"):
    with open(os.path.join(home, name + ".json"), "w") as f:
        f.write('{"name":"%s","file":"%s","settings":%s}' % (name, name, settings(name, cycles)))
    with open(os.path.join(home, "script.txt"), "w") as f:
        f.write('start_tournament %s.json\nwait_log "tournament finished: %s" 3600\ndump frames\nquit\n' % (name, name))
    env = dict(os.environ, ORVANE_SCRIPT=os.path.join(home, "script.txt"))
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    log = os.path.join(home, "log", "app.log")
    if os.path.exists(log):
        os.remove(log)
    proc = subprocess.Popen([os.path.join(home, program)], cwd=home, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    started, ended, cpu = wait_lines(lambda: read_file(log), r"^script: \d+: start_tournament",
                                     r"^tournament finished: ", proc, 3600)
    proc.wait(timeout=600)
    shutil.copy(log, os.path.join(home, name + ".app.log"))
    return started, ended, cpu


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bin_dir")
    p.add_argument("--games", type=int, default=100)
    p.add_argument("--cores", type=int, default=4)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--depth", type=int, default=1)
    p.add_argument("--tc", default="")
    p.add_argument("--display", default="")
    p.add_argument("--keep", default="")
    p.add_argument("--only", choices=["both", "window", "headless"], default="both")
    p.add_argument("--other-orvane", default="")
    a = p.parse_args()
    if not os.path.exists(STOCKFISH):
        print("needs %s" % STOCKFISH)
        return 1
    tc = tuple(a.tc.split(",")) if a.tc else None
    home = a.keep or tempfile.mkdtemp(prefix="orvane_throughput_")
    os.makedirs(home, exist_ok=True)
    prepare(home, os.path.abspath(a.bin_dir), a.cores, a.depth, tc)
    # Two players meet once per cycle.
    cycles = games = a.games
    kinds = {"both": ("headless", "window"), "window": ("window",), "headless": ("headless",)}[a.only]
    if a.other_orvane:
        shutil.copy(a.other_orvane, os.path.join(home, "orvane-other"))
        kinds = kinds + ("other",)
    results = {k: [] for k in kinds}
    print("%d games of stockfish (%s) per run, core budget %d, load %.1f" %
          (games, "tc %s+%s" % tc if tc else "depth %d" % a.depth, a.cores, os.getloadavg()[0]))
    for r in range(a.runs):
        for kind in kinds:
            name = "%s%d" % (kind, r)
            if kind == "headless":
                started, ended, cpu = run_headless(home, os.path.abspath(a.bin_dir), name, cycles, a.cores)
            elif kind == "window":
                started, ended, cpu = run_window(home, name, cycles, a.display)
            else:
                started, ended, cpu = run_window(home, name, cycles, a.display, "orvane-other")
            played, forfeits = pgn_counts(os.path.join(home, "tournaments", name + ".pgn"))
            if started is None or ended is None:
                print("%-8s run %d: did not finish (%d games in its PGN)" % (kind, r, played))
                continue
            seconds = ended - started
            results[kind].append(games / seconds * 60)
            print("%-8s run %d: %d games in %.2f s, %.1f games/min, own processor time %.2f s, time forfeits %d, "
                  "load %.1f" % (kind, r, played, seconds, games / seconds * 60, cpu, forfeits, os.getloadavg()[0]))
            if forfeits:
                print("\n".join(forfeit_lines(os.path.join(home, "tournaments", name + ".anomaly.log"))))
            sys.stdout.flush()
    for kind in kinds:
        v = sorted(results[kind])
        if v:
            print("%-8s games/min: median %.1f (min %.1f, max %.1f)" % (kind, v[len(v) // 2], v[0], v[-1]))
    medians = {k: sorted(v)[len(v) // 2] for k, v in results.items() if v}
    for k in ("window", "other"):
        if k in medians and "headless" in medians:
            print("%s / headless: %.3f" % (k, medians[k] / medians["headless"]))
    if not a.keep:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
