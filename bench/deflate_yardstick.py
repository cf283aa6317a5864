#!/usr/bin/env python3
"""Python's zlib on the deflate benchmark's corpus: size, ratio and speed of levels 1,
6 and 9 (zlib container), the yardstick for deflate_bench."""
import os
import sys
import time
import zlib

name = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("DEFLATE_CORPUS", "/tmp/deflate_corpus.txt")
data = open(name, "rb").read()
for level in (1, 6, 9):
    start = time.perf_counter()
    packed = zlib.compress(data, level)
    seconds = time.perf_counter() - start
    print(f"zlib level {level}: {len(packed)} bytes, ratio {len(packed) / len(data):.5f}, "
          f"{len(data) / seconds / 1e6:.1f} MB/s")
