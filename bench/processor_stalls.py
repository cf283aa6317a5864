#!/usr/bin/env python3
"""Reports when a processor stops running this machine's programs.

    bench/processor_stalls.py [--seconds S] [--threshold MS] [--out FILE]

One sleeper per logical processor, pinned to it, wakes every 2 ms and reports each
wake-up that came more than THRESHOLD ms late (default 30) as
"WALL_TIME cpu N late MS". A virtual machine whose host stops its processors shows
such stalls when all its processors are busy; an engine on a stopped processor loses
that time from its clock, whatever the program that runs it. Each sleeper costs a
few wake-ups per 2 ms and almost no processor time, so it can run beside a match.
Stops after S seconds (default: until killed, SIGTERM included) and then prints a
summary line: "stalls N median MS max MS at_least_90ms K".
"""
import argparse
import multiprocessing
import os
import signal
import sys
import time


def sleeper(cpu, threshold_ms, end, queue):
    os.sched_setaffinity(0, {cpu})
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    while end is None or time.monotonic() < end:
        start = time.monotonic()
        time.sleep(0.002)
        late_ms = (time.monotonic() - start) * 1000 - 2
        if late_ms > threshold_ms:
            queue.put((time.time(), cpu, late_ms))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=None)
    parser.add_argument("--threshold", type=float, default=30)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    out = open(args.out, "w") if args.out else sys.stdout
    end = time.monotonic() + args.seconds if args.seconds else None
    queue = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=sleeper, args=(cpu, args.threshold, end, queue), daemon=True)
               for cpu in sorted(os.sched_getaffinity(0))]
    for w in workers:
        w.start()

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    stalls = []
    while not stopping and any(w.is_alive() for w in workers):
        try:
            wall, cpu, late = queue.get(timeout=0.2)
        except Exception:
            continue
        stalls.append(late)
        print(f"{wall:.3f} cpu {cpu} late {late:.1f}", file=out, flush=True)
    for w in workers:
        w.terminate()
    stalls.sort()
    median = stalls[len(stalls) // 2] if stalls else 0
    top = stalls[-1] if stalls else 0
    print(f"stalls {len(stalls)} median {median:.1f} max {top:.1f} at_least_90ms {sum(s >= 90 for s in stalls)}",
          file=out, flush=True)


if __name__ == "__main__":
    main()
