#!/usr/bin/env python3
"""Python's json on the configuration benchmark's thirteen files (made by config_bench
in $CONFIG_BENCH_DIR, default /tmp/config_bench): json.load of all of them, and
json.dump with indent 1 of all of them to files, in microseconds per round; the
yardstick for config_bench."""
import glob
import json
import os
import sys
import time

folder = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("CONFIG_BENCH_DIR", "/tmp/config_bench")
names = sorted(glob.glob(folder + "/config/*.json"))
if len(names) != 13:
    sys.exit("run config_bench first: %d files in %s/config" % (len(names), folder))


def load_all():
    values = []
    for name in names:
        with open(name, encoding="utf-8") as f:
            values.append(json.load(f))
    return values


def dump_all(values):
    for name, value in zip(names, values):
        with open(name + ".py_out", "w", encoding="utf-8") as f:
            json.dump(value, f, indent=1, ensure_ascii=False)


def best(fn, rounds=200):
    # Wall time as the benchmark's Time column, and processor time as its CPU column
    # (on a busy machine the wall time also holds the waits for a core).
    times = []
    cpu = []
    for _ in range(rounds):
        start = time.perf_counter()
        start_cpu = time.process_time()
        fn()
        cpu.append(time.process_time() - start_cpu)
        times.append(time.perf_counter() - start)
    return min(times) * 1e6, sorted(times)[len(times) // 2] * 1e6, sorted(cpu)[len(cpu) // 2] * 1e6


values = load_all()
print("python json.load  of 13 files: best %.1f us, median %.1f us, median cpu %.1f us" % best(load_all))
print("python json.dump  of 13 files: best %.1f us, median %.1f us, median cpu %.1f us" % best(lambda: dump_all(values)))
for name in glob.glob(folder + "/config/*.py_out"):
    os.remove(name)
