#!/usr/bin/python3
"""Writes the image-reader fixtures of the graphics tests.

PNG files are written by the small encoder below (every colour type, bit depth, filter
type and interlacing, which the imaging library cannot all write); GIF and BMP files
are written by Pillow (Debian python3-pil). For each file that decodes, Pillow's decode
converted to RGBA is stored beside it as NAME.rgba (raw R, G, B, A bytes, rows top
first), the reference the tests compare against pixel for pixel.

Run with /usr/bin/python3 from this folder. Output is deterministic.
"""
import io
import random
import struct
import zlib

from PIL import Image

W, H = 13, 11
rng = random.Random(20261214)


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Packs a row of integer samples at `depth` bits (big-endian for 16)."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    acc = 0
    nbits = 0
    for s in samples:
        acc = (acc << depth) | s
        nbits += depth
        if nbits == 8:
            out.append(acc)
            acc = nbits = 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - pred) & 255)
    return bytes([kind]) + bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def encode_png(pixels, width, height, colour_type, depth, interlace=False, extra=b"", plte=None, trns=None):
    """pixels[y][x] is a tuple of samples per channel."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = max(1, depth * channels // 8)
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    filter_kind = 0
    for x0, y0, dx, dy in passes:
        if x0 >= width or y0 >= height:
            continue
        xs = range(x0, width, dx)
        prior = None
        for y in range(y0, height, dy):
            samples = [s for x in xs for s in pixels[y][x]]
            row = pack_row(samples, depth)
            if prior is None:
                prior = bytes(len(row))
            raw += filter_row(filter_kind % 5, row, prior, bpp)
            filter_kind += 1
            prior = row
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    if plte is not None:
        out += chunk(b"PLTE", plte)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    return out


def random_pixels(channels, maxval, width=W, height=H):
    return [[tuple(rng.randint(0, maxval) for _ in range(channels)) for _ in range(width)] for _ in range(height)]


def save(name, data):
    with open(name, "wb") as f:
        f.write(data)


def save_reference(name, data):
    im = Image.open(io.BytesIO(data))
    im.load()
    save(name + ".rgba", im.convert("RGBA").tobytes())


def write_png(name, *args, **kwargs):
    data = encode_png(*args, **kwargs)
    save(name + ".png", data)
    save_reference(name, data)


def png_cases():
    for depth in (1, 2, 4, 8):
        for interlace in (False, True):
            px = random_pixels(1, (1 << depth) - 1)
            write_png("png_grey%d%s" % (depth, "_i" if interlace else ""), px, W, H, 0, depth, interlace)
    # Pillow compares the key with the widened sample (170) rather than the raw one (2),
    # so it never matches: the reference is built from the samples directly.
    px = random_pixels(1, 3)
    save("png_grey2_trns.png", encode_png(px, W, H, 0, 2, trns=struct.pack(">H", 2)))
    save("png_grey2_trns.rgba", bytes(b for row in px for (g,) in row
                                      for b in (g * 85, g * 85, g * 85, 0 if g == 2 else 255)))
    px = random_pixels(3, 3)
    px = [[tuple(v * 85 for v in p) for p in row] for row in px]
    write_png("png_rgb8_trns", px, W, H, 2, 8, trns=struct.pack(">HHH", 85, 170, 0))
    for interlace in (False, True):
        suffix = "_i" if interlace else ""
        write_png("png_rgb8" + suffix, random_pixels(3, 255), W, H, 2, 8, interlace)
        write_png("png_rgb16" + suffix, random_pixels(3, 65535), W, H, 2, 16, interlace)
        write_png("png_grey_alpha8" + suffix, random_pixels(2, 255), W, H, 4, 8, interlace)
        write_png("png_grey_alpha16" + suffix, random_pixels(2, 65535), W, H, 4, 16, interlace)
        write_png("png_rgba8" + suffix, random_pixels(4, 255), W, H, 6, 8, interlace)
        write_png("png_rgba16" + suffix, random_pixels(4, 65535), W, H, 6, 16, interlace)
        for depth in (1, 2, 4, 8):
            entries = 1 << depth if depth < 8 else 200
            plte = bytes(rng.randint(0, 255) for _ in range(3 * entries))
            px = random_pixels(1, entries - 1)
            write_png("png_palette%d%s" % (depth, suffix), px, W, H, 3, depth, interlace, plte=plte)
    plte = bytes(rng.randint(0, 255) for _ in range(3 * 16))
    trns = bytes(rng.randint(0, 255) for _ in range(10))  # shorter than the palette
    write_png("png_palette4_trns", random_pixels(1, 15), W, H, 3, 4, plte=plte, trns=trns)
    # Ancillary chunks are skipped, gamma included; a 1 x 1 interlaced image uses pass 1 alone.
    write_png("png_ancillary", random_pixels(3, 255), W, H, 2, 8,
              extra=chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"tEXt", b"Comment\0orvane"))
    write_png("png_tiny_i", random_pixels(4, 255, 1, 1), 1, 1, 6, 8, True)

    # Grey 16 bits: Pillow's conversion of 16-bit grey to RGBA clips to 255 instead of
    # taking the high byte, so the reference is built from the samples directly.
    px = random_pixels(1, 65535)
    save("png_grey16.png", encode_png(px, W, H, 0, 16))
    save("png_grey16.rgba", bytes(b for row in px for (g,) in row for b in (g >> 8, g >> 8, g >> 8, 255)))

    # Files that must fail (no reference).
    good = encode_png(random_pixels(3, 255, 4, 4), 4, 4, 2, 8)
    ihdr_end = 8 + 25
    save("bad_png_first_not_ihdr.png", good[:8] + chunk(b"tEXt", b"a\0b") + good[8:])
    save("bad_png_rgb_depth4.png", good[:8] + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 4, 2, 0, 0, 0)) + good[ihdr_end:])
    save("bad_png_crc.png", good[:ihdr_end - 1] + bytes([good[ihdr_end - 1] ^ 1]) + good[ihdr_end:])
    save("bad_png_truncated.png", good[:-20])
    idat = zlib.compress(bytes(4 * (1 + 12)))
    head = good[:ihdr_end]
    half = len(idat) // 2
    save("bad_png_split_idat.png", head + chunk(b"IDAT", idat[:half]) + chunk(b"tEXt", b"a\0b") +
         chunk(b"IDAT", idat[half:]) + chunk(b"IEND", b""))
    save("png_split_idat.png", head + chunk(b"IDAT", idat[:half]) + chunk(b"IDAT", idat[half:]) + chunk(b"IEND", b""))
    save("png_lower_idat.png", head + chunk(b"iDAT", idat) + chunk(b"IEND", b""))
    save("bad_png_lower_third.png", head + chunk(b"abcd", b"") + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    save("bad_png_unknown_critical.png", head + chunk(b"ABCD", b"") + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    save("bad_png_trns_rgba.png", encode_png(random_pixels(4, 255, 2, 2), 2, 2, 6, 8, trns=b"\0\0"))
    pal_ihdr = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 3, 0, 0, 0))
    idat_pal = zlib.compress(bytes(4 * 5))
    save("bad_png_palette_missing.png", pal_ihdr + chunk(b"IDAT", idat_pal) + chunk(b"IEND", b""))
    save("bad_png_plte_after_idat.png", pal_ihdr + chunk(b"PLTE", b"\1\2\3") + chunk(b"IDAT", idat_pal) +
         chunk(b"PLTE", b"\1\2\3") + chunk(b"IEND", b""))
    save("bad_png_trns_too_long.png", pal_ihdr + chunk(b"PLTE", b"\1\2\3") + chunk(b"tRNS", b"\1\2") +
         chunk(b"IDAT", idat_pal) + chunk(b"IEND", b""))
    save("bad_png_plte_too_long.png", pal_ihdr + chunk(b"PLTE", bytes(771)) + chunk(b"IDAT", idat_pal) +
         chunk(b"IEND", b""))
    save("bad_png_filter5.png", head + chunk(b"IDAT", zlib.compress(b"\5" + bytes(12) + bytes(3 * 13))) +
         chunk(b"IEND", b""))
    save("bad_png_short_data.png", head + chunk(b"IDAT", zlib.compress(bytes(3 * 13))) + chunk(b"IEND", b""))
    # A decompression bomb: a 1 x 1 header over 8 MiB of zeros; only two bytes are needed.
    bomb = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
    save("png_bomb.png", bomb + chunk(b"IDAT", zlib.compress(bytes(8 << 20), 9)) + chunk(b"IEND", b""))
    # Sizes beyond the cap fail before any allocation; width 0 gives an empty image.
    save("bad_png_huge.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 65536, 65536, 8, 6, 0, 0, 0)) +
         chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))
    save("png_width0.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 0, 5, 8, 2, 0, 0, 0)) +
         chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))


def gif_cases():
    im = Image.new("P", (W, H))
    im.putpalette(bytes(rng.randint(0, 255) for _ in range(3 * 256)))
    im.putdata([rng.randint(0, 255) for _ in range(W * H)])
    for name, interlace in (("gif_plain", 0), ("gif_interlaced", 1)):
        buf = io.BytesIO()
        im.save(buf, "GIF", interlace=interlace, optimize=False)
        save(name + ".gif", buf.getvalue())
        save_reference(name, buf.getvalue())
    # Sixteen colours: a smaller global table and code size.
    small = Image.new("P", (W, H))
    small.putpalette(bytes(rng.randint(0, 255) for _ in range(3 * 16)))
    small.putdata([rng.randint(0, 15) for _ in range(W * H)])
    buf = io.BytesIO()
    small.save(buf, "GIF", interlace=0, optimize=False)
    save("gif_16.gif", buf.getvalue())
    save_reference("gif_16", buf.getvalue())
    # A larger smooth picture makes long LZW strings and a full code table.
    big = Image.new("P", (64, 40))
    big.putpalette(bytes(i for i in range(256) for _ in range(3)))
    big.putdata([((x * x + y * 3) // 7 + (x * y) // 50) & 255 for y in range(40) for x in range(64)])
    buf = io.BytesIO()
    big.save(buf, "GIF", interlace=0, optimize=False)
    save("gif_big.gif", buf.getvalue())
    save_reference("gif_big", buf.getvalue())


def write_bmp(name, im):
    buf = io.BytesIO()
    im.save(buf, "BMP")
    save(name + ".bmp", buf.getvalue())
    save_reference(name, buf.getvalue())


def bmp_cases():
    rgb = Image.new("RGB", (W, H))
    rgb.putdata([tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(W * H)])
    write_bmp("bmp_24", rgb)
    pal = Image.new("P", (W, H))
    pal.putpalette(bytes(rng.randint(0, 255) for _ in range(3 * 256)))
    pal.putdata([rng.randint(0, 255) for _ in range(W * H)])
    write_bmp("bmp_8", pal)
    write_bmp("bmp_8_grey", pal.convert("L"))
    write_bmp("bmp_24_3x2", rgb.crop((0, 0, 3, 2)))
    one = Image.new("1", (W, H))
    one.putdata([rng.randint(0, 1) * 255 for _ in range(W * H)])
    buf = io.BytesIO()
    one.save(buf, "BMP")
    save("bad_bmp_1bit.bmp", buf.getvalue())


png_cases()
gif_cases()
bmp_cases()
