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
    times = []
    for _ in range(5):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times) * 1000


data = json.loads(gzip.decompress(raw))
print(f"load: {best(lambda: json.loads(gzip.decompress(raw))):.1f} ms ({len(raw)} bytes gzip)")
print(f"save: {best(lambda: gzip.compress(json.dumps(data).encode(), 9)):.1f} ms")
