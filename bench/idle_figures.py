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
                over the same S seconds: frames, the longest time between two frames,
                orvane's processor time per frame; with DISPLAY set (Xvfb) and xdotool
                at hand also the input latency: the mouse is moved over the window
                every 23 ms and each frame that handled a move logs the time from the
                server's time stamp of the event to the end of the frame's painting
                (ORVANE_INPUT_LATENCY); mean, median, 95th percentile and maximum
  floor         bench's idle_floor beside the program (when built): a loop that only
                waits for its next frame as the frame loop does, the floor under the
                idle figures on this machine

The program runs headless (the null window backend) unless DISPLAY is set. The load
average is printed before and after: on a busy machine the figures are upper bounds.
Processor time is the threads' run time from /proc (schedstat).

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
    # The threads' run time in nanoseconds (schedstat), summed; the clock-tick counts
    # of /proc/PID/stat are too coarse for a process that runs 1% of the time.
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass  # the thread ended meanwhile
        return total / 1e9
    except OSError:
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

    def start(self, script, env_extra=None):
        try:
            os.remove(self.log)
        except OSError:
            pass
        with open(os.path.join(self.home, "script.txt"), "w") as f:
            f.write(script)
        env = dict(os.environ, ORVANE_SCRIPT=os.path.join(self.home, "script.txt"), **(env_extra or {}))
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


def move_mouse(seconds):
    """Moves the pointer to and fro over the middle of the screen every 23 ms (not a
    multiple of the frame period, so the moves fall on every phase of a frame)."""
    end = time.monotonic() + seconds
    x = 0
    while time.monotonic() < end:
        x = 1 - x
        subprocess.run(["xdotool", "mousemove", str(600 + 40 * x), "400"], check=False)
        time.sleep(0.023)


def latency_summary(log):
    values = sorted(int(v) for v in re.findall(r"input latency (-?\d+) ms", log))
    if not values:
        return "input latency: no samples"
    mean = sum(values) / len(values)
    return (f"input latency n={len(values)} mean={mean:.2f} median={values[len(values) // 2]} "
            f"p95={values[min(len(values) - 1, int(len(values) * 0.95))]} max={values[-1]} ms")


def game(bin_dir, seconds):
    p = program(bin_dir)
    with_latency = bool(os.environ.get("DISPLAY")) and shutil.which("xdotool") is not None
    p.start(f"start_game Velkor Velkor 1\nwait 2\ndump frames\nwait {seconds}\ndump frames\n"
            "wait_file stop 600\nquit\n", {"ORVANE_INPUT_LATENCY": "1"} if with_latency else None)
    p.wait_log("script: 3: ok", 60)
    c0 = cpu_seconds(p.proc.pid)
    t0 = time.monotonic()
    if with_latency:
        move_mouse(seconds - 0.5)
        time.sleep(max(0.0, seconds - (time.monotonic() - t0)))
    else:
        time.sleep(seconds)
    used = cpu_seconds(p.proc.pid) - c0
    figure = used / (time.monotonic() - t0) * 100.0
    p.wait_log("script: 5: ok", 60)
    log = read(p.log)
    frames = re.findall(r"script: frames n=(\d+) (.*)", log)
    p.stop()
    p.remove()
    text = f"running game: orvane {figure:.2f}% of a core"
    if frames:
        n = int(frames[-1][0])
        text += f", frames n={n} {frames[-1][1]}, {used / max(n, 1) * 1e6:.0f} us of processor time a frame"
    if with_latency:
        text += ", " + latency_summary(log)
    return text


def floor(bin_dir, seconds):
    tool = os.path.join(bin_dir, "idle_floor")
    if not os.path.exists(tool):
        return "no idle_floor built"
    return subprocess.run([tool, str(seconds)], capture_output=True, text=True).stdout.strip()


FIGURES = {"first_frame": first_frame, "idle_1": idle_1, "idle_10": idle_10, "game": game, "floor": floor}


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
