#!/usr/bin/env python3
"""Writes the JPEG test files and their references.

Pillow (Debian python3-pil) encodes a small picture as baseline JPEG in 4:4:4, 4:2:2,
4:2:0 and grey, and as progressive JPEG. Restart intervals and scans of one component
are made by re-encoding the entropy-coded data of a baseline file (Pillow cannot write
them): the quantised coefficients stay the same, only their arrangement changes. For
each file Pillow's decode converted to RGBA is stored beside it as NAME.rgba (raw R, G,
B, A bytes, rows top first); the tests compare against it by PSNR.

Run with /usr/bin/python3 from this folder. Output is deterministic.
"""
import io
import math
import struct

from PIL import Image

# Odd sizes, so MCUs and blocks overhang the picture at the right and the bottom.
W, H = 45, 29


def picture():
    im = Image.new("RGB", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            r = int(127 + 120 * math.sin(x / 6.0) * math.cos(y / 9.0))
            g = int(255 * x / (W - 1))
            b = int(255 * y / (H - 1)) ^ (0x40 if (x // 5 + y // 5) % 2 else 0)
            px[x, y] = (r, g, b)
    return im


def save(name, data):
    with open(name, "wb") as f:
        f.write(data)


def save_with_reference(name, data):
    save(name + ".jpg", data)
    im = Image.open(io.BytesIO(data))
    im.load()
    save(name + ".rgba", im.convert("RGBA").tobytes())


def encode(im, **options):
    out = io.BytesIO()
    im.save(out, "JPEG", **options)
    return out.getvalue()


# --- re-encoding of baseline entropy-coded data -------------------------------------

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
          30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]


def segments(data):
    """(marker, payload) pairs of the header segments, and the unstuffed scan data."""
    pos, out = 2, []
    while True:
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        out.append((marker, data[pos + 4:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            end = data.index(b"\xff\xd9", pos)
            return out, data[pos:end].replace(b"\xff\x00", b"\xff")


def huffman_tables(payload):
    tables, pos = {}, 0
    while pos < len(payload):
        tc_th = payload[pos]
        counts = payload[pos + 1:pos + 17]
        symbols = payload[pos + 17:pos + 17 + sum(counts)]
        codes, code, k = {}, 0, 0
        for length in range(1, 17):
            for _ in range(counts[length - 1]):
                codes[symbols[k]] = (code, length)
                code += 1
                k += 1
            code <<= 1
        tables[tc_th] = (payload[pos:pos + 17 + sum(counts)], codes)
        pos += 17 + sum(counts)
    return tables


class bit_reader:
    def __init__(self, data):
        self.bits = int.from_bytes(data, "big")
        self.left = len(data) * 8

    def take(self, n):
        self.left -= n
        return (self.bits >> self.left) & ((1 << n) - 1)

    def symbol(self, codes):
        code, length = 0, 0
        while True:
            code = code << 1 | self.take(1)
            length += 1
            if (code, length) in codes:
                return codes[(code, length)]


def extend(v, s):
    return v - (1 << s) + 1 if s and v < (1 << (s - 1)) else v


def decode_blocks(data):
    """Quantised coefficient blocks (zigzag order) per component, in each component's
    padded block grid, from a baseline file with one interleaved scan."""
    segs, scan_data = segments(data)
    frame = next(p for m, p in segs if m == 0xC0)
    tables = {}
    for m, p in segs:
        if m == 0xC4:
            tables.update(huffman_tables(p))
    height, width, nf = struct.unpack(">HHB", frame[1:6])
    comps = [(frame[6 + 3 * i], frame[7 + 3 * i] >> 4, frame[7 + 3 * i] & 15) for i in range(nf)]
    hmax = max(c[1] for c in comps)
    vmax = max(c[2] for c in comps)
    mx = -(-(-(-width // 8)) // hmax)
    my = -(-(-(-height // 8)) // vmax)
    sos = next(p for m, p in segs if m == 0xDA)
    selectors = {sos[1 + 2 * i]: sos[2 + 2 * i] for i in range(sos[0])}
    rev = {k: {v: s for s, v in t[1].items()} for k, t in tables.items()}
    blocks = [dict() for _ in comps]
    pred = [0] * nf
    r = bit_reader(scan_data)
    for m in range(mx * my):
        for ci, (cid, h, v) in enumerate(comps):
            dc = rev[0x00 | selectors[cid] >> 4]
            ac = rev[0x10 | selectors[cid] & 15]
            for j in range(h * v):
                coef = [0] * 64
                s = r.symbol(dc)
                pred[ci] += extend(r.take(s), s)
                coef[0] = pred[ci]
                k = 1
                while k < 64:
                    rs = r.symbol(ac)
                    if rs == 0:
                        break
                    if rs == 0xF0:
                        k += 16
                        continue
                    k += rs >> 4
                    coef[k] = extend(r.take(rs & 15), rs & 15)
                    k += 1
                bx = (m % mx) * h + j % h
                by = (m // mx) * v + j // h
                blocks[ci][(bx, by)] = coef
    return segs, tables, comps, (width, height, hmax, vmax, mx, my), blocks


class bit_writer:
    def __init__(self):
        self.out = bytearray()
        self.acc, self.n = 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> i) & 1
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def magnitude(v):
    s = abs(v).bit_length()
    return s, (v if v >= 0 else v + (1 << s) - 1)


def encode_block(w, coef, pred, dc, ac):
    diff = coef[0] - pred
    s, bits = magnitude(diff)
    w.put(*dc[s])
    if s:
        w.put(bits, s)
    run = 0
    last = max([k for k in range(1, 64) if coef[k]] or [0])
    for k in range(1, last + 1):
        if coef[k] == 0:
            run += 1
            continue
        while run > 15:
            w.put(*ac[0xF0])
            run -= 16
        s, bits = magnitude(coef[k])
        w.put(*ac[run << 4 | s])
        w.put(bits, s)
        run = 0
    if last < 63:
        w.put(*ac[0x00])


def reencode(data, scans, restart=0, grey_sampling=None):
    """A baseline file with the same coefficients, written as the given scans (lists of
    component indexes), with a restart marker every `restart` units. grey_sampling
    keeps only the first component and gives it that (h, v)."""
    segs, tables, comps, (width, height, hmax, vmax, mx, my), blocks = decode_blocks(data)
    sos = next(p for m, p in segs if m == 0xDA)
    selectors = {sos[1 + 2 * i]: sos[2 + 2 * i] for i in range(sos[0])}
    if grey_sampling:
        comps = [(comps[0][0],) + grey_sampling]
        blocks = blocks[:1]
        hmax, vmax = grey_sampling
    out = bytearray(b"\xff\xd8")
    for m, p in segs:
        if m in (0xDB,):
            out += struct.pack(">BBH", 0xFF, m, len(p) + 2) + p
    frame = struct.pack(">BHHB", 8, height, width, len(comps))
    for cid, h, v in comps:
        frame += struct.pack(">BBB", cid, h << 4 | v, 0 if cid == comps[0][0] else 1)
    out += struct.pack(">BBH", 0xFF, 0xC0, len(frame) + 2) + frame
    for m, p in segs:
        if m == 0xC4:
            out += struct.pack(">BBH", 0xFF, m, len(p) + 2) + p
    if restart:
        out += struct.pack(">BBHH", 0xFF, 0xDD, 4, restart)
    for scan in scans:
        header = bytes([len(scan)])
        for ci in scan:
            header += bytes([comps[ci][0], selectors[comps[ci][0]]])
        header += bytes([0, 63, 0])
        out += struct.pack(">BBH", 0xFF, 0xDA, len(header) + 2) + header
        units = []
        if len(scan) == 1:
            cid, h, v = comps[scan[0]]
            gx = -(-(-(-width * h // hmax)) // 8)
            gy = -(-(-(-height * v // vmax)) // 8)
            units = [[(scan[0], (bx, by))] for by in range(gy) for bx in range(gx)]
        else:
            for m in range(mx * my):
                unit = []
                for ci in scan:
                    cid, h, v = comps[ci]
                    unit += [(ci, ((m % mx) * h + j % h, (m // mx) * v + j // h)) for j in range(h * v)]
                units.append(unit)
        w = bit_writer()
        pred = [0] * len(comps)
        for u, unit in enumerate(units):
            if restart and u and u % restart == 0:
                out += w.flush() + bytes([0xFF, 0xD0 + (u // restart - 1) % 8])
                w = bit_writer()
                pred = [0] * len(comps)
            for ci, pos in unit:
                sel = selectors[comps[ci][0]]
                coef = blocks[ci].get(pos, [0] * 64)
                encode_block(w, coef, pred[ci], tables[0x00 | sel >> 4][1], tables[0x10 | sel & 15][1])
                pred[ci] = coef[0]
        out += w.flush()
    out += b"\xff\xd9"
    return bytes(out)


def main():
    im = picture()
    save_with_reference("jpeg_444", encode(im, quality=92, subsampling=0))
    save_with_reference("jpeg_422", encode(im, quality=92, subsampling=1))
    base420 = encode(im, quality=92, subsampling=2)
    save_with_reference("jpeg_420", base420)
    save_with_reference("jpeg_grey", encode(im.convert("L"), quality=92))
    save_with_reference("jpeg_progressive", encode(im, quality=92, subsampling=2, progressive=True))
    save_with_reference("jpeg_progressive_444", encode(im, quality=92, subsampling=0, progressive=True))
    save_with_reference("jpeg_progressive_grey", encode(im.convert("L"), quality=92, progressive=True))
    # Quantisation values above 255 make 16-bit tables.
    q16 = [[2 if i < 40 else 300 for i in range(64)]] * 2
    save_with_reference("jpeg_progressive_q16", encode(im, qtables=q16, subsampling=0, progressive=True))
    # A restart every 5 MCUs (the last interval is shorter), and the marker numbers wrap.
    save_with_reference("jpeg_restart", reencode(base420, [[0, 1, 2]], restart=5))
    # One scan per component; the luma scan runs over its own block grid.
    save_with_reference("jpeg_scans", reencode(base420, [[0], [1], [2]], restart=7))
    # One component with sampling 2 x 2: its blocks go in plain raster order.
    save_with_reference("jpeg_grey_2x2", reencode(base420, [[0]], grey_sampling=(2, 2)))


main()
