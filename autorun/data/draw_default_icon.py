#!/usr/bin/env python3
"""Draws Default.ico, the disc icon a new project's folder receives as autorun.ico: a silver disc
with a blue label and a centre hole, at 32 x 32 and 16 x 16 in 32-bit colour with alpha."""
import math
import struct
import sys


def pixel(x, y, side):
    c = (side - 1) / 2.0
    r = math.hypot(x - c, y - c) / (side / 2.0)
    if r > 1.0:
        return (0, 0, 0, 0)
    if r < 0.16:
        return (0, 0, 0, 0)  # the hole
    if r < 0.24:
        return (200, 200, 205, 255)
    if r < 0.62:
        return (40, 90, 200, 255)  # the label
    shine = int(40 * (1 - abs(math.sin(math.atan2(y - c, x - c) * 2))))
    edge = 150 if r > 0.94 else 190
    v = min(255, edge + shine)
    return (v, v, min(255, v + 8), 255)


def image(side):
    rows = []
    for y in reversed(range(side)):  # bottom-up
        for x in range(side):
            r, g, b, a = pixel(x, y, side)
            rows.append(struct.pack("<BBBB", b, g, r, a))
    pixels = b"".join(rows)
    mask_row = ((side + 31) // 32) * 4
    mask = b"\0" * (mask_row * side)
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(out):
    sides = [32, 16]
    images = [image(s) for s in sides]
    data = struct.pack("<HHH", 0, 1, len(sides))
    offset = 6 + 16 * len(sides)
    for side, img in zip(sides, images):
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Default.ico")
