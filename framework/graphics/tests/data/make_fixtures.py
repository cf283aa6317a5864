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


def lzw_codes(indexes, minimum):
    """Codes of a valid LZW stream that never lets the code table grow: literal codes
    with a clear code whenever the table would widen the codes."""
    roots = 1 << minimum
    codes = [roots]
    run = 0
    for i in indexes:
        if run == roots - 2:
            codes.append(roots)
            run = 0
        codes.append(i)
        run += 1
    return codes


def pack_codes(codes, size):
    acc = nbits = 0
    out = bytearray()
    for c in codes:
        acc |= c << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data, terminator=True):
    out = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        out += bytes([len(part)]) + part
    return bytes(out) + (b"\0" if terminator else b"")


def gif_image(left, top, width, height, indexes, minimum=4, packed=0, local=b"", end=True, terminator=True):
    codes = lzw_codes(indexes, minimum) + ([(1 << minimum) + 1] if end else [])
    data = pack_codes(codes, minimum + 1)
    return (b"\x2c" + struct.pack("<HHHHB", left, top, width, height, packed) + local + bytes([minimum]) +
            sub_blocks(data, terminator))


def gif_file(sw, sh, background, blocks, table=None, version=b"GIF89a"):
    flags = 0
    if table is not None:
        flags = 0x80 | ((len(table) // 3).bit_length() - 2)
    return version + struct.pack("<HHBBB", sw, sh, flags, background, 0) + (table or b"") + blocks + b"\x3b"


def gif_edge_cases():
    table = bytes(rng.randint(0, 255) for _ in range(3 * 16))
    save("gif_table.bin", table)
    part = [rng.randint(0, 15) for _ in range(3 * 2)]
    # A 3 x 2 frame at (2, 1) of a 6 x 4 screen with background 5; an extension before it.
    save("gif_partial.gif", gif_file(6, 4, 5, b"\x21\xf9\x04\x00\x00\x00\x00\x00" + gif_image(2, 1, 3, 2, part), table))
    save("gif_partial.idx", bytes(part))
    # No global table: the indexes show as greys.
    save("gif_no_table.gif", gif_file(3, 2, 0, gif_image(0, 0, 3, 2, [0, 1, 2, 13, 14, 15])))
    # Two images, the first with a local table (ignored): only the first shows.
    first = [rng.randint(0, 15) for _ in range(4)]
    save("gif_two_images.gif", gif_file(2, 2, 0, gif_image(0, 0, 2, 2, first, packed=0x83, local=bytes(48)) +
                                        gif_image(0, 0, 2, 2, [1, 1, 1, 1]), table))
    save("gif_two_images.idx", bytes(first))
    # A frame reaching past the screen is clipped to it.
    save("gif_overhang.gif", gif_file(4, 4, 0, gif_image(2, 2, 4, 4, list(range(16))), table))
    save("bad_gif_88a.gif", gif_file(2, 2, 0, gif_image(0, 0, 2, 2, [1, 2, 3, 4]), table, b"GIF88a"))
    save("bad_gif_signature_only.gif", b"GIF89a")
    save("bad_gif_no_end_code.gif", gif_file(2, 2, 0, gif_image(0, 0, 2, 2, [1, 2, 3, 4], end=False), table))
    save("bad_gif_no_terminator.gif",
         gif_file(2, 2, 0, gif_image(0, 0, 2, 2, [1, 2, 3, 4], terminator=False) + b"\x01\x00", table))
    save("bad_gif_too_many.gif", gif_file(2, 2, 0, gif_image(0, 0, 2, 2, [1, 2, 3, 4, 5]), table))
    save("bad_gif_no_trailer.gif", gif_file(2, 2, 0, gif_image(0, 0, 2, 2, [1, 2, 3, 4]), table)[:-1])
    save("bad_gif_descriptor.gif", gif_file(2, 2, 0, b"\x55", table))


def bmp_file(width, height, bpp, rows, palette=b"", colours_used=0, image_size=None, gap=b"", compression=0,
             header_extra=b""):
    """rows: the pixel rows as stored (bottom first), unpadded."""
    stride = (width * bpp + 31) // 32 * 4
    data = b"".join(r + bytes(stride - len(r)) for r in rows)
    header_size = 40 + len(header_extra)
    offset = 14 + header_size + len(palette) + len(gap)
    if image_size is None:
        image_size = len(data)
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression, image_size, 2835, 2835,
                       colours_used, 0) + header_extra
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + gap + data


def bmp_edge_cases():
    rows3x2 = [bytes(rng.randint(0, 255) for _ in range(9)) for _ in range(2)]
    save("bmp_24_size0.bmp", bmp_file(3, 2, 24, rows3x2, image_size=0))
    save("bmp_24_size0.rgba", Image.open("bmp_24_size0.bmp").convert("RGBA").tobytes())
    # The pixel-data offset leaves a gap behind the header (and a longer header).
    save("bmp_24_gap.bmp", bmp_file(3, 2, 24, rows3x2, gap=b"GAPGAPGAP", header_extra=bytes(68)))
    save("bmp_24_gap.rgba", Image.open("bmp_24_gap.bmp").convert("RGBA").tobytes())
    # 32 bits: a fourth byte that is 0 everywhere loads opaque; otherwise it is the alpha.
    px = [bytes(rng.randint(0, 255) if i % 4 != 3 else 0 for i in range(12)) for _ in range(2)]
    save("bmp_32_no_alpha.bmp", bmp_file(3, 2, 32, px))
    save("bmp_32_no_alpha.rgba", Image.open("bmp_32_no_alpha.bmp").convert("RGBA").tobytes())
    px = [bytes(rng.randint(0, 255) for i in range(12)) for _ in range(2)]
    save("bmp_32_alpha.bmp", bmp_file(3, 2, 32, px))
    save("bmp_32_alpha.rgba", bytes(b for r in reversed(px) for i in range(3) for b in (r[4*i+2], r[4*i+1], r[4*i], r[4*i+3])))
    # Eight bits with two colours used: later indexes have no entry (0x00000000).
    save("bmp_8_two_colours.bmp", bmp_file(4, 1, 8, [bytes([0, 1, 2, 255])], palette=b"\x10\x20\x30\x00\x40\x50\x60\x00",
                                           colours_used=2))
    save("bad_bmp_4bit.bmp", bmp_file(2, 2, 4, [b"\x12", b"\x34"], palette=bytes(64)))
    save("bad_bmp_16bit.bmp", bmp_file(2, 2, 16, [bytes(4), bytes(4)]))
    save("bad_bmp_rle.bmp", bmp_file(2, 2, 8, [bytes(2), bytes(2)], palette=bytes(1024), compression=1))
    save("bad_bmp_top_down.bmp", bmp_file(3, -2, 24, rows3x2))
    save("bad_bmp_many_colours.bmp", bmp_file(2, 1, 8, [bytes(2)], palette=bytes(1028), colours_used=257))
    save("bad_bmp_truncated.bmp", bmp_file(3, 2, 24, rows3x2)[:-5])
    save("bad_bmp_huge.bmp", bmp_file(70000, 70000, 24, [], image_size=0))
    # An image size that holds a single row of a picture of 8192 x 4096.
    save("bad_bmp_image_size_short.bmp", bmp_file(8192, 4096, 32, [bytes(8192 * 4)], image_size=8192 * 4))
    # An image size that leaves out the padding of the last row: its last pixel stays empty.
    save("bmp_8_unpadded.bmp", bmp_file(3, 2, 8, [b"\0\1\2", b"\2\1\0"], palette=bytes(1024), image_size=6))
    # No columns but a billion rows: an empty picture, found at once.
    save("bmp_no_columns.bmp", bmp_file(0, 1 << 30, 24, [], image_size=0))


def srgb_to_linear(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def linear_to_srgb(v):
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def halve_cases():
    """A picture and its half-size reduction in linear light, from the exact curves
    (the tables may differ by one)."""
    px = random_pixels(4, 255, 7, 5)
    save("png_halve.png", encode_png(px, 7, 5, 6, 8))
    out = bytearray()
    for y in range(2):
        for x in range(3):
            block = [px[2 * y + j][2 * x + i] for j in (0, 1) for i in (0, 1)]
            for ch in range(3):
                mean = sum(srgb_to_linear(p[ch] / 255) for p in block) / 4
                out.append(min(255, int(linear_to_srgb(mean) * 255 + 0.5)))
            out.append(min(255, int(sum(p[3] for p in block) / 4 / 255 * 255 + 0.5)))
    save("png_halve.half.rgba", bytes(out))


png_cases()
halve_cases()
gif_cases()
gif_edge_cases()
bmp_cases()
bmp_edge_cases()
