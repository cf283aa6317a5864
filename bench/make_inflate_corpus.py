#!/usr/bin/env python3
"""Makes the inputs of inflate_bench: a ~100 MB text corpus (the C headers under
/usr/include, repeated when short) compressed at zlib level 6 as raw DEFLATE, zlib and
gzip, in the folder given (default /tmp/inflate-corpus). Then prints the yardstick:
Python's zlib.decompress on the zlib form, in bytes of output per second (best of 5)."""
import os
import sys
import time
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/inflate-corpus"
size = 100_000_000
os.makedirs(out, exist_ok=True)
parts, total = [], 0
while total < size:
    for root, dirs, files in sorted(os.walk("/usr/include")):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".h"):
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
                parts.append(data)
                total += len(data)
                if total >= size:
                    break
        if total >= size:
            break
text = b"".join(parts)[:size]

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

write("corpus.txt", text)
packed = zlib.compress(text, 6)
write("corpus.zlib", packed)
for name, wbits in (("corpus.gz", 31), ("corpus.deflate", -15)):
    c = zlib.compressobj(6, zlib.DEFLATED, wbits)
    write(name, c.compress(text) + c.flush())

best = min(timed for timed in (
    (lambda t0: (zlib.decompress(packed), time.perf_counter() - t0)[1])(time.perf_counter())
    for _ in range(5)))
print("corpus %d bytes, zlib level 6 %d bytes" % (len(text), len(packed)))
print("zlib.decompress: %.1f MB/s of output" % (len(text) / best / 1e6))
