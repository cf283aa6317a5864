#!/usr/bin/env python3
"""Start-up and idle figures of orvane beside Debian's xboard on one X display.

For orvane: the time from exec to the end of its first painted frame (the test
driver's first action runs in the after-frame queue of the first frame and logs
"script: 1:"; the log is polled every 0.5 ms), the time until its window is mapped,
and the processor time it takes over 10 s idle with one tab. For xboard: the time
until its window is mapped and its idle processor time over the same 10 s.

Usage: bench/shell_start_figures.py BIN_DIR [runs]   (DISPLAY must be set: Xvfb)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def mapped(name=None, pid=None, deadline=10.0):
    """The time when a visible window of the pid (or with the title) is found, polled by xdotool."""
    start = time.monotonic()
    args = ["xdotool", "search", "--onlyvisible"]
    args += ["--pid", str(pid)] if pid else ["--name", name]
    while time.monotonic() - start < deadline:
        if subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip():
            return time.monotonic()
        time.sleep(0.002)
    return None


def orvane_run(bin_dir):
    home = tempfile.mkdtemp(prefix="orvane-start-")
    for name in ("orvane", "gui_data.zip", "bundle_config.dat"):
        shutil.copy(os.path.join(bin_dir, name), home)
    script = os.path.join(home, "script.txt")
    with open(script, "w") as f:
        f.write("wait_file stop 60\nquit\n")
    log = os.path.join(home, "log", "app.log")
    env = dict(os.environ, ORVANE_SCRIPT=script)
    t0 = time.monotonic()
    p = subprocess.Popen(["./orvane"], cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first_frame = None
    while time.monotonic() - t0 < 20 and first_frame is None:
        try:
            with open(log) as f:
                if "script: 1:" in f.read():
                    first_frame = time.monotonic() - t0
        except OSError:
            pass
        time.sleep(0.0005)
    window = mapped(name="^orvane$")
    window = window - t0 if window else None
    time.sleep(1.0)
    c0 = cpu_seconds(p.pid)
    time.sleep(10.0)
    idle = (cpu_seconds(p.pid) - c0) / 10.0 * 100.0
    open(os.path.join(home, "stop"), "w").close()
    code = p.wait(30)
    shutil.rmtree(home, ignore_errors=True)
    return first_frame, window, idle, code


def xboard_run():
    home = tempfile.mkdtemp(prefix="xboard-start-")
    t0 = time.monotonic()
    p = subprocess.Popen(["/usr/games/xboard", "-ncp"], cwd=home, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
    window = mapped(pid=p.pid)
    window = window - t0 if window else None
    time.sleep(1.0)
    c0 = cpu_seconds(p.pid)
    time.sleep(10.0)
    idle = (cpu_seconds(p.pid) - c0) / 10.0 * 100.0
    p.terminate()
    p.wait(10)
    shutil.rmtree(home, ignore_errors=True)
    return window, idle


def main():
    bin_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"load before: {os.getloadavg()}")
    for i in range(runs):
        first, window, idle, code = orvane_run(bin_dir)
        print(f"orvane run {i + 1}: first painted frame {first * 1000:.0f} ms, window mapped "
              f"{window * 1000 if window else -1:.0f} ms, idle {idle:.2f}% of a core, exit {code}")
    if os.path.exists("/usr/games/xboard"):
        for i in range(runs):
            window, idle = xboard_run()
            print(f"xboard run {i + 1}: window mapped {window * 1000 if window else -1:.0f} ms, "
                  f"idle {idle:.2f}% of a core")
    print(f"load after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
