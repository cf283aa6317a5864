#!/usr/bin/env python3
"""Writes the pictures of jpeg_bench (4096 x 4096 baseline JPEG, quality 90, 4:2:0 and
4:4:4) into a folder (default /tmp/jpeg-bench, or the first argument) and prints
Pillow's decode speed on them, the yardstick: decoding alone (RGB) and decoding plus
conversion to RGBA, best of five, in megapixels per second of wall time and of CPU time (Google
Benchmark's items_per_second counts CPU time).

Run with /usr/bin/python3 (Debian python3-pil)."""
import io
import os
import sys
import time

from PIL import Image

folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/jpeg-bench"
os.makedirs(folder, exist_ok=True)
W = H = 4096

# Photo-like content: smooth noise at two scales, a gradient and a little grain.
r = Image.effect_noise((256, 256), 60).resize((W, H), Image.BICUBIC)
g = Image.effect_noise((128, 128), 50).resize((W, H), Image.BICUBIC)
b = Image.linear_gradient("L").resize((W, H))
grain = Image.effect_noise((W, H), 8)
picture = Image.merge("RGB", [Image.blend(c, grain, 0.15) for c in (r, g, b)])

for name, subsampling in (("big_420.jpg", 2), ("big_444.jpg", 0)):
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=90, subsampling=subsampling)
    data = out.getvalue()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    for label, to_rgba in (("RGB", False), ("RGBA", True)):
        best_wall = best_cpu = 1e9
        for _ in range(5):
            wall, cpu = time.perf_counter(), time.process_time()
            im = Image.open(io.BytesIO(data))
            im.load()
            if to_rgba:
                im = im.convert("RGBA")
            best_wall = min(best_wall, time.perf_counter() - wall)
            best_cpu = min(best_cpu, time.process_time() - cpu)
        print(f"Pillow {name} ({len(data)} bytes) to {label}: {W * H / best_wall / 1e6:.1f} MP/s wall, "
              f"{W * H / best_cpu / 1e6:.1f} MP/s CPU")
