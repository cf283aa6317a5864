#!/usr/bin/env python3
"""Python on the engine list benchmark's file (made by engine_list_bench in
$ENGINE_LIST_BENCH_DIR, default /tmp): json.loads(gzip.decompress(...)) and
gzip.compress(json.dumps(...).encode(), 9), best of five, in milliseconds."""
import gzip
import json
import os
import time

name = os.path.join(os.environ.get("ENGINE_LIST_BENCH_DIR", "/tmp"), "engines.json.gz")
raw = open(name, "rb").read()


def best(fn):
    # Wall time as the benchmark's Time column, and processor time as its CPU column
    # (on a busy machine the wall time also holds the waits for a core).
    times = []
    cpu = []
    for _ in range(5):
        start = time.perf_counter()
        start_cpu = time.process_time()
        fn()
        cpu.append(time.process_time() - start_cpu)
        times.append(time.perf_counter() - start)
    return min(times) * 1000, min(cpu) * 1000


data = json.loads(gzip.decompress(raw))
wall, cpu = best(lambda: json.loads(gzip.decompress(raw)))
print(f"load: {wall:.1f} ms, cpu {cpu:.1f} ms ({len(raw)} bytes gzip)")
wall, cpu = best(lambda: gzip.compress(json.dumps(data).encode(), 9))
print(f"save: {wall:.1f} ms, cpu {cpu:.1f} ms")
