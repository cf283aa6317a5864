#!/usr/bin/env python3
"""Figures of the ALSA back-end playing four voices without pause:

  orvane-check sound-play --device alsa plays four 10.5 s sounds at once (gap 0) and
  waits SECONDS (default 10) before switching sound off, in a private HOME whose
  .asoundrc makes "default" ALSA's null device. Printed: the "audio mixing" thread's
  processor time over the span, as a share of one core (from the thread's
  /proc/PID/task/TID/schedstat, read every 50 ms while it runs), and the underruns
  the back-end counted ("underruns N").

The null device takes what it is given and never reports an xrun (the back-end paces
itself by the clock), so a count of 0 there shows no miscount of our own; an underrun
of a real card needs a machine with one (pass --keep-home to use the caller's HOME and
its ALSA setup instead).

    python3 bench/alsa_playback_figures.py BUILD_BIN_DIR [--seconds S] [--keep-home]
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

RATE = 44100


def write_tone(name, seconds, freq):
    frames = int(seconds * RATE)
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * freq * i / RATE)))
                               for i in range(frames)))


def mixing_thread(pid):
    """The id of the process's "audio mixing" thread, or None."""
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().strip() == "audio mixing":
                    return tid
    except OSError:
        pass
    return None


def run_ns(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            return int(f.read().split()[0])
    except OSError:
        return None


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    check = os.path.join(args[0], "orvane-check")
    seconds = 10.0
    keep_home = "--keep-home" in args
    if "--seconds" in args:
        seconds = float(args[args.index("--seconds") + 1])
    work = tempfile.mkdtemp(prefix="orvane_alsa_figures_")
    try:
        env = dict(os.environ)
        if not keep_home:
            with open(os.path.join(work, ".asoundrc"), "w") as f:
                f.write("pcm.!default { type null }\n")
            env["HOME"] = work
        files = []
        for i, freq in enumerate((220, 330, 440, 550)):
            files.append(os.path.join(work, f"tone{i}.wav"))
            write_tone(files[-1], seconds + 0.5, freq)
        print("load average before: %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
        proc = subprocess.Popen([check, "sound-play", "--device", "alsa", "--gap", "0", "--tail",
                                 str(int(seconds * 1000))] + files,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        tid = None
        first = last = None
        while proc.poll() is None:
            if tid is None:
                tid = mixing_thread(proc.pid)
            if tid is not None:
                ns = run_ns(proc.pid, tid)
                if ns is not None:
                    now = time.monotonic()
                    if first is None:
                        first = (now, ns)
                    last = (now, ns)
            time.sleep(0.05)
        out, err = proc.communicate()
        print(out.strip())
        if proc.returncode != 0:
            print(err.strip())
            print(f"sound-play exited with {proc.returncode}")
            return 1
        if first is None or last is None or last[0] <= first[0]:
            print("the audio mixing thread was not seen")
            return 1
        span = last[0] - first[0]
        cpu = (last[1] - first[1]) / 1e9
        print(f"audio mixing thread: {cpu * 1000:.1f} ms of processor time over {span:.2f} s "
              f"= {100 * cpu / span:.2f}% of one core (4 voices)")
        print("load average after: %.2f %.2f %.2f" % os.getloadavg())
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
