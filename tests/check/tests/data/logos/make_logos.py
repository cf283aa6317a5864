#!/usr/bin/env python3
"""Writes the logo fixtures of the orvane-check logo tests (run in this folder)."""
import struct
import zlib


def png(name, width, height, pixel):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(name, "wb") as f:
        f.write(data)


def bmp(name, rgb):
    pixels = bytes((rgb[2], rgb[1], rgb[0], 0))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(header + info + pixels)


png("logo_512.png", 512, 512, lambda x, y: (0, 128, 0, 255))
png("logo_513x100.png", 513, 100, lambda x, y: (10, 20, 30, 255))
png("logo_top_red.PNG", 4, 2, lambda x, y: (255, 0, 0, 255) if y == 0 else (0, 0, 255, 255))
bmp("logo_1x1.bmp", (1, 2, 3))
with open("logo.jpeg", "wb") as f:
    f.write(b"\xff\xd8\xff\xd9")
with open("logo_bad.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\nnot really")
