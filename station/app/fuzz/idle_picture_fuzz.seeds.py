#!/usr/bin/env python3
"""Writes the seeds of idle_picture_fuzz that are too large to commit into the folder given:
a whole 320 x 240 24-bit picture (bottom-up, as most are stored) and the same picture top-down."""
import struct
import sys
from pathlib import Path


def bmp(width, height, top_down):
    row = bytearray()
    for x in range(width):
        row += bytes((x % 256, (x * 3) % 256, 200))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = bytes(row) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for name, top_down in (("seed-320x240", False), ("seed-320x240-top-down", True)):
    path = folder / name
    if not path.exists():
        path.write_bytes(bmp(320, 240, top_down))
