#!/usr/bin/env python3
"""Writes orvane.ico (the Windows icon resource, one 32 x 32 image of 16 colours, 4 bits
per pixel) and ../program_icon.cpp (the same pixels for the X11 window icon): a small
chess board with a ring in the middle. Run it again after changing the picture; both
outputs are committed so the build needs no Python."""
import struct
import sys

PALETTE = [
    (0x00, 0x00, 0x00), (0x30, 0x30, 0x34), (0xF0, 0xD9, 0xB5), (0xB5, 0x88, 0x63),
    (0xFF, 0xFF, 0xFF), (0x20, 0x20, 0x20), (0x5A, 0x3A, 0x22), (0xE0, 0xA0, 0x30),
] + [(0, 0, 0)] * 8


def pixel(x, y):
    """Palette index of pixel (x, y), y counted from the top."""
    if x in (0, 31) or y in (0, 31):
        return 6  # frame
    bx, by = (x - 1) // 6, (y - 1) // 6
    if x > 30 or y > 30 or bx > 4 or by > 4:
        return 6
    base = 2 if (bx + by) % 2 == 0 else 3
    # A ring in the middle: the program's mark.
    dx, dy = x - 15.5, y - 15.5
    r2 = dx * dx + dy * dy
    if 36 <= r2 <= 90:
        return 5
    if r2 < 36:
        return 7
    return base


def main(out_name):
    size = 32
    xor_rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, size, 2):
            row.append((pixel(x, y) << 4) | pixel(x + 1, y))
        xor_rows.append(bytes(row))
    and_rows = [bytes(4)] * size  # every pixel opaque
    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(image), 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    body = header + palette + image
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), 22)
    with open(out_name, "wb") as f:
        f.write(directory + body)


def write_table(out_name):
    lines = ["// Written by program/make_icon.py: the program icon's 32 x 32 pixels as 0xAARRGGBB,",
             "// the picture of program/orvane.ico.",
             '#include "app_shell/program_icon.h"', "", "namespace orvane {", "",
             "const uint32_t program_icon_pixels[program_icon_size * program_icon_size] = {"]
    for y in range(32):
        row = ", ".join("0x%08X" % (0xFF000000 | (r << 16) | (g << 8) | b)
                        for (r, g, b) in (PALETTE[pixel(x, y)] for x in range(32)))
        lines.append("    " + row + ",")
    lines += ["};", "", "}  // namespace orvane", ""]
    with open(out_name, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "orvane.ico")
    write_table(sys.argv[2] if len(sys.argv) > 2 else "../program_icon.cpp")
