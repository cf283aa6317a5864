#!/usr/bin/env python3
"""What orvane costs at rest, and what a running engine game's display looks like.

Each figure comes from a fresh program folder (orvane, Velkor, the data files) driven
by the ORVANE_SCRIPT test driver:

  first_frame   the time from exec to the end of the first frame (the driver's first
                action runs in the after-frame queue of the first frame and logs
                "script: 1:"; the log is polled every 0.5 ms)
  idle_1        orvane's processor time over S seconds with its one game tab and
                nothing happening, in % of a core
  idle_10       the same with ten finished Velkor-Velkor games (0.3 s + 0.01 s) in
                ten tabs
  game          during a Velkor-Velkor game at 30 s + 0.3 s: orvane's own processor
                share (the engines are other processes) and the driver's frame figures
                over the same S seconds: frames, the longest time between two frames

The program runs headless (the null window backend) unless DISPLAY is set. The load
average is printed before and after: on a busy machine the figures are upper bounds.

    python3 bench/idle_figures.py BUILD_BIN_DIR [--seconds S] [--runs N] [FIGURE ...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ENGINE = "velkor-sse42"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class program:
    def __init__(self, bin_dir):
        self.home = tempfile.mkdtemp(prefix="orvane-idle-")
        for name in ("orvane", ENGINE, "gui_data.zip", "bundle_config.dat"):
            shutil.copy(os.path.join(bin_dir, name), self.home)
        self.log = os.path.join(self.home, "log", "app.log")
        # The first start unpacks the configuration; the second one is measured.
        self.run_to_end("wait_frames 2\nquit\n")
        with open(os.path.join(self.home, "config", "time_control.json"), "w") as f:
            f.write('{"active_set":0,"time_control":['
                    '{"time_control":[{"moves":0,"base":0.3,"increment":0.01}],"name":"blitz","mode":"tournament",'
                    '"margin_ms":200},'
                    '{"time_control":[{"moves":0,"base":30,"increment":0.3}],"name":"long","mode":"tournament",'
                    '"margin_ms":200}]}')

    def start(self, script):
        try:
            os.remove(self.log)
        except OSError:
            pass
        with open(os.path.join(self.home, "script.txt"), "w") as f:
            f.write(script)
        env = dict(os.environ, ORVANE_SCRIPT=os.path.join(self.home, "script.txt"))
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen(["./orvane"], cwd=self.home, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def wait_log(self, text, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in read(self.log):
                return time.monotonic()
            time.sleep(0.0005)
        sys.exit(f"no log line holds {text!r} in time:\n{read(self.log)[-3000:]}")

    def stop(self):
        open(os.path.join(self.home, "stop"), "w").close()
        code = self.proc.wait(60)
        return code

    def run_to_end(self, script):
        self.start(script)
        return self.proc.wait(120)

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def share(p, seconds):
    c0 = cpu_seconds(p.proc.pid)
    time.sleep(seconds)
    return (cpu_seconds(p.proc.pid) - c0) / seconds * 100.0


def first_frame(bin_dir, seconds):
    p = program(bin_dir)
    p.start("wait_file stop 600\nquit\n")
    at = p.wait_log("script: 1:", 30) - p.t0
    p.stop()
    p.remove()
    return f"first frame {at * 1000:.1f} ms"


def idle_1(bin_dir, seconds):
    p = program(bin_dir)
    p.start("wait_file stop 600\nquit\n")
    p.wait_log("script: 1:", 30)
    time.sleep(1.0)
    figure = share(p, seconds)
    p.stop()
    p.remove()
    return f"one tab idle {figure:.2f}% of a core"


def idle_10(bin_dir, seconds):
    p = program(bin_dir)
    # One game at a time (a game at this clock lasts at most about 3 s), so the
    # scheduler's budget always has room for the next one.
    script = "".join("start_game Velkor Velkor 0\nwait 6\n" for _ in range(10))
    script += "wait_file stop 600\nquit\n"
    p.start(script)
    end = time.monotonic() + 300
    while read(p.log).count("game finished: ") < 10 and time.monotonic() < end and p.proc.poll() is None:
        time.sleep(0.05)
    p.wait_log("script: 21: wait_file", 60)
    finished = read(p.log).count("game finished: ")
    time.sleep(1.0)
    figure = share(p, seconds)
    p.stop()
    p.remove()
    return f"{finished} finished-game tabs idle {figure:.2f}% of a core"


def game(bin_dir, seconds):
    p = program(bin_dir)
    p.start(f"start_game Velkor Velkor 1\nwait 2\ndump frames\nwait {seconds}\ndump frames\n"
            "wait_file stop 600\nquit\n")
    p.wait_log("script: 3: ok", 60)
    figure = share(p, seconds)
    p.wait_log("script: 5: ok", 60)
    frames = re.findall(r"script: frames (.*)", read(p.log))
    p.stop()
    p.remove()
    return f"running game: orvane {figure:.2f}% of a core, frames {frames[-1] if frames else '?'}"


FIGURES = {"first_frame": first_frame, "idle_1": idle_1, "idle_10": idle_10, "game": game}


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    bin_dir = args.pop(0)
    seconds, runs, chosen = 20.0, 3, []
    while args:
        a = args.pop(0)
        if a == "--seconds":
            seconds = float(args.pop(0))
        elif a == "--runs":
            runs = int(args.pop(0))
        elif a in FIGURES:
            chosen.append(a)
        else:
            sys.exit(f"unknown argument {a}")
    print(f"load before: {os.getloadavg()}")
    for name in chosen or list(FIGURES):
        for i in range(runs):
            print(f"{name} run {i + 1}: {FIGURES[name](bin_dir, seconds)}", flush=True)
    print(f"load after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
