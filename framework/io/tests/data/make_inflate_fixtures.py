#!/usr/bin/env python3
"""Writes the inflate fixtures of the io tests. Run once from this folder; the files
are committed. inflate_cases.txt lists each file with its container format and the
size and CRC-32 of the bytes zlib decodes from it."""
import random
import zlib

def deflate(data, level=6, wbits=-15, strategy=zlib.Z_DEFAULT_STRATEGY, mem=8):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem, strategy)
    return c.compress(data) + c.flush()

cases = []

def save(name, packed, plain):
    with open(name, "wb") as f:
        f.write(packed)
    fmt = {"deflate": "raw", "zlib": "zlib", "gz": "gzip"}[name.rsplit(".", 1)[1]]
    cases.append("%s %s %d %08x\n" % (name, fmt, len(plain), zlib.crc32(plain)))

rng = random.Random(4)
words = [b"knight", b"bishop", b"rook", b"queen", b"king", b"pawn", b"e4", b"d5", b"castles", b"\n"]
text = b" ".join(rng.choice(words) for _ in range(30000))
noise = bytes(rng.getrandbits(8) for _ in range(20000))
mixed = text[:50000] + noise[:20000] + b"a" * 5000 + text[50000:]

# Stored blocks (level 0), fixed codes (Z_FIXED), dynamic codes, long runs (distance 1),
# data larger than the window, incompressible data.
save("stored.deflate", deflate(mixed[40000:80000], 0), mixed[40000:80000])
save("fixed.deflate", deflate(text[:40000], 6, strategy=zlib.Z_FIXED), text[:40000])
save("dynamic.deflate", deflate(mixed, 9), mixed)
save("runs.deflate", deflate(b"x" * 100000 + b"yz" * 40000, 6, strategy=zlib.Z_RLE), b"x" * 100000 + b"yz" * 40000)
save("noise.zlib", zlib.compress(noise, 6), noise)
save("text.zlib", zlib.compress(text, 9), text)
save("empty.zlib", zlib.compress(b"", 6), b"")
save("empty.deflate", deflate(b""), b"")

# Many small blocks: a full flush after every few bytes mixes block kinds.
c = zlib.compressobj(6, zlib.DEFLATED, -15)
parts = []
for i in range(0, 3000, 7):
    parts.append(c.compress(mixed[i:i + 7]))
    parts.append(c.flush(zlib.Z_FULL_FLUSH if i % 2 else zlib.Z_SYNC_FLUSH))
parts.append(c.flush())
save("flushes.deflate", b"".join(parts), mixed[:3003])

def gzip_member(data, name=None, comment=None, extra=None, hcrc=False, mtime=1700000000):
    flags = 0
    header = bytearray(b"\x1f\x8b\x08\x00")
    header += mtime.to_bytes(4, "little") + b"\x00\x03"
    if extra is not None:
        flags |= 4
        header += len(extra).to_bytes(2, "little") + extra
    if name is not None:
        flags |= 8
        header += name + b"\x00"
    if comment is not None:
        flags |= 16
        header += comment + b"\x00"
    if hcrc:
        flags |= 2
    header[3] = flags
    if hcrc:
        header += (zlib.crc32(bytes(header)) & 0xFFFF).to_bytes(2, "little")
    return bytes(header) + deflate(data) + zlib.crc32(data).to_bytes(4, "little") + (len(data) & 0xFFFFFFFF).to_bytes(4, "little")

save("plain.gz", gzip_member(text[:20000], name=b"games.pgn"), text[:20000])
save("headers.gz", gzip_member(text[:1000], name=b"n.txt", comment=b"a comment", extra=b"XY\x02\x00ab", hcrc=True), text[:1000])
# Two members: only the first is decoded.
save("two_members.gz", gzip_member(b"first member\n") + gzip_member(b"second member\n"), b"first member\n")

with open("inflate_cases.txt", "w") as f:
    f.writelines(cases)
