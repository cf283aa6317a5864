#!/usr/bin/env python3
"""Writes font_reference.txt: what an independent reading of the Noto faces gives for
their metrics, some characters' glyphs and advances, kerning pairs and a few glyph
outlines (composites flattened, points rounded half away from zero). The font reader's
tests compare with it; rerun when the fonts change."""
import math
import os
import struct
import sys

FOLDER = "/usr/share/fonts/truetype/noto"
FACES = ["NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansMono-Regular.ttf", "NotoSansMono-Bold.ttf"]
CHARS = "AVWaoy?\u00e9\u00c5\u20ac\u0416\u03a9\u2654\u265e"


class Face:
    def __init__(self, data):
        self.data = data
        _, count = struct.unpack_from(">IH", data, 0)
        self.tables = {}
        for i in range(count):
            tag, _, off, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
            self.tables[tag.decode("latin-1")] = (off, length)
        head = self.table("head")
        self.upm = struct.unpack_from(">H", head, 18)[0]
        self.loca_long = struct.unpack_from(">h", head, 50)[0] != 0
        self.glyph_count = struct.unpack_from(">H", self.table("maxp"), 4)[0]
        hhea = self.table("hhea")
        self.ascender, self.descender, self.gap = struct.unpack_from(">hhh", hhea, 4)
        metric_count = struct.unpack_from(">H", hhea, 34)[0]
        hmtx = self.table("hmtx")
        self.advance = []
        for g in range(self.glyph_count):
            k = min(g, metric_count - 1)
            self.advance.append(struct.unpack_from(">H", hmtx, 4 * k)[0])
        loca = self.table("loca")
        if self.loca_long:
            self.loca = list(struct.unpack_from(">%dI" % (self.glyph_count + 1), loca, 0))
        else:
            self.loca = [2 * v for v in struct.unpack_from(">%dH" % (self.glyph_count + 1), loca, 0)]
        self.cmap = self.read_cmap()
        self.kern = self.read_kern()

    def table(self, tag):
        off, length = self.tables[tag]
        return self.data[off:off + length]

    def read_cmap(self):
        t = self.table("cmap")
        _, n = struct.unpack_from(">HH", t, 0)
        for i in range(n):
            platform, encoding, off = struct.unpack_from(">HHI", t, 4 + 8 * i)
            if (platform, encoding) == (3, 1):
                break
        else:
            return {}
        assert struct.unpack_from(">H", t, off)[0] == 4
        segs = struct.unpack_from(">H", t, off + 6)[0] // 2
        base = off + 14
        ends = struct.unpack_from(">%dH" % segs, t, base)
        starts = struct.unpack_from(">%dH" % segs, t, base + 2 * segs + 2)
        deltas = struct.unpack_from(">%dh" % segs, t, base + 4 * segs + 2)
        ro_base = base + 6 * segs + 2
        offsets = struct.unpack_from(">%dH" % segs, t, ro_base)
        result = {}
        for k in range(segs):
            for c in range(starts[k], ends[k] + 1):
                if offsets[k] == 0:
                    result[c] = (c + deltas[k]) & 0xFFFF
                else:
                    g = struct.unpack_from(">H", t, ro_base + 2 * k + offsets[k] + 2 * (c - starts[k]))[0]
                    result[c] = (g + deltas[k]) & 0xFFFF if g else 0
        return result

    def read_kern(self):
        if "kern" not in self.tables:
            return {}
        t = self.table("kern")
        _, n = struct.unpack_from(">HH", t, 0)
        pos, pairs = 4, {}
        for _ in range(n):
            version, length, coverage = struct.unpack_from(">HHH", t, pos)
            if version == 0 and coverage >> 8 == 0 and coverage & 1 and not coverage & 4:
                count = struct.unpack_from(">H", t, pos + 6)[0]
                for p in range(count):
                    l, r, v = struct.unpack_from(">HHh", t, pos + 14 + 6 * p)
                    if v:
                        pairs[(l, r)] = v
            pos += length
        return pairs

    def outline(self, g):
        """[(contour points [(x, y, on)], starts part)]"""
        glyf_off = self.tables["glyf"][0]
        if self.loca[g] == self.loca[g + 1]:
            return []
        p = glyf_off + self.loca[g]
        n = struct.unpack_from(">h", self.data, p)[0]
        p += 10
        if n >= 0:
            ends = struct.unpack_from(">%dH" % n, self.data, p)
            p += 2 * n
            p += 2 + struct.unpack_from(">H", self.data, p)[0]
            count = ends[-1] + 1 if n else 0
            flags = []
            while len(flags) < count:
                f = self.data[p]
                p += 1
                r = 1
                if f & 8:
                    r += self.data[p]
                    p += 1
                flags += [f] * r
            coords = []
            for short, same in ((2, 16), (4, 32)):
                v, axis = 0, []
                for f in flags:
                    if f & short:
                        d = self.data[p]
                        p += 1
                        v += d if f & same else -d
                    elif not f & same:
                        v += struct.unpack_from(">h", self.data, p)[0]
                        p += 2
                    axis.append(v)
                coords.append(axis)
            pts = [(coords[0][i], coords[1][i], flags[i] & 1) for i in range(count)]
            result, first = [], 0
            for e in ends:
                result.append((pts[first:e + 1], False))
                first = e + 1
            return result
        result = []
        while True:
            flags, glyph = struct.unpack_from(">HH", self.data, p)
            p += 4
            if flags & 1:
                a1, a2 = struct.unpack_from(">hh", self.data, p)
                p += 4
            else:
                a1, a2 = struct.unpack_from(">bb" if flags & 2 else ">BB", self.data, p)
                p += 2
            a, b, c, d = 1.0, 0.0, 0.0, 1.0
            if flags & 8:
                a = d = struct.unpack_from(">h", self.data, p)[0] / 16384
                p += 2
            elif flags & 0x40:
                a, d = (v / 16384 for v in struct.unpack_from(">hh", self.data, p))
                p += 4
            elif flags & 0x80:
                a, b, c, d = (v / 16384 for v in struct.unpack_from(">hhhh", self.data, p))
                p += 8
            if flags & 2:
                dx, dy = a1, a2
                if flags & 0x800:
                    dx, dy = a * a1 + c * a2, b * a1 + d * a2
                for k, (pts, part) in enumerate(self.outline(glyph)):
                    moved = [(rnd(a * x + c * y + dx), rnd(b * x + d * y + dy), on) for x, y, on in pts]
                    result.append((moved, part or k == 0))
            if not flags & 0x20:
                return result


def rnd(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "font_reference.txt")
    lines = []
    for name in FACES:
        with open(os.path.join(FOLDER, name), "rb") as f:
            face = Face(f.read())
        lines.append("face %s %d %d %d %d %d %d" % (name, face.upm, face.ascender, face.descender, face.gap,
                                                    face.glyph_count, len(face.kern)))
        for ch in CHARS:
            g = face.cmap.get(ord(ch), -1)
            lines.append("char %d %d %d" % (ord(ch), g, face.advance[g] if 0 <= g < face.glyph_count else 0))
        for left, right in (("A", "V"), ("V", "a"), ("T", "o"), ("W", "A")):
            l, r = face.cmap.get(ord(left), -1), face.cmap.get(ord(right), -1)
            lines.append("kern %d %d %d" % (ord(left), ord(right), face.kern.get((l, r), 0)))
        for ch in "a\u00e9\u00c5":
            g = face.cmap[ord(ch)]
            text = ""
            for pts, part in face.outline(g):
                text += ("|" if part else "") + "[" + "".join("%d,%d%s " % (x, y, "" if on else "~") for x, y, on in pts) + "]"
            lines.append("outline %d %s" % (ord(ch), text))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
