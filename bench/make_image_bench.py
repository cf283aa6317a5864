#!/usr/bin/env python3
"""Writes the pictures of image_bench (2048 x 2048 PNG: RGB and RGBA, 8 bits, Pillow's
default compression and filters, and an interlaced RGB copy) into a folder (default
/tmp/image-bench, or the first argument) and prints Pillow's decode speed on them, the
yardstick: decoding plus conversion to RGBA, best of five, in megapixels per second.

Run with /usr/bin/python3 (Debian python3-pil)."""
import io
import os
import sys
import time

from PIL import Image

folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/image-bench"
os.makedirs(folder, exist_ok=True)
W = H = 2048

# Texture-like content: smooth noise at two scales, a gradient and a little grain.
r = Image.effect_noise((128, 128), 60).resize((W, H), Image.BICUBIC)
g = Image.effect_noise((64, 64), 50).resize((W, H), Image.BICUBIC)
b = Image.linear_gradient("L").resize((W, H))
grain = Image.effect_noise((W, H), 8)
rgb = Image.merge("RGB", [Image.blend(c, grain, 0.15) for c in (r, g, b)])
rgba = rgb.copy()
rgba.putalpha(Image.linear_gradient("L").rotate(90).resize((W, H)))

files = (("big_rgb.png", rgb, {}), ("big_rgba.png", rgba, {}))
for name, picture, options in files:
    out = io.BytesIO()
    picture.save(out, "PNG", **options)
    data = out.getvalue()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    best = 1e9
    for _ in range(5):
        start = time.perf_counter()
        im = Image.open(io.BytesIO(data))
        im.load()
        im = im.convert("RGBA")
        best = min(best, time.perf_counter() - start)
    print("Pillow %s: %.1f megapixels/s (%d bytes)" % (name, W * H / best / 1e6, len(data)))
