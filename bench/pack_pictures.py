#!/usr/bin/env python3
"""The packer's job on pictures in Python with Pillow, for comparison: every
qjimg/qjbmp<n>.bmp, whatever its format, checked (an exact enlargement of 16x16, opaque, at
most 16 colours), reduced, given its palette and written as a line of QJbmp.dat."""

import pathlib
import re
import struct
import sys

from PIL import Image

STANDARD = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def bitmap(path):
    data = path.read_bytes()
    if len(data) == 246 and not data.startswith((b"\x89PNG", b"GIF8")):
        return data
    image = Image.open(path).convert("RGBA")
    width, height = image.size
    factor = width // 16
    if width != height or width % 16 or factor == 0:
        sys.exit(f"{path}: {width}x{height}, not 16x16 or an exact enlargement of it")
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            if pixels[x, y] != pixels[x - x % factor, y - y % factor]:
                sys.exit(f"{path}: {width}x{height}, not 16x16 or an exact enlargement of it")
            if pixels[x, y][3] != 255:
                sys.exit(f"{path}: transparent pixels")
    small = [pixels[x * factor, y * factor][:3] for y in range(16) for x in range(16)]
    colours = list(dict.fromkeys(small))
    if len(colours) > 16:
        sys.exit(f"{path}: {len(colours)} colours, at most 16")
    if all(c in STANDARD for c in colours):
        palette = STANDARD
    else:
        palette = colours + [(0, 0, 0)] * (16 - len(colours))
    out = b"BM" + struct.pack("<IHHI", 246, 0, 0, 118)
    out += struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, 128, 2835, 2835, 16, 0)
    out += b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    for y in reversed(range(16)):
        row = [palette.index(small[y * 16 + x]) for x in range(16)]
        out += bytes(row[i] << 4 | row[i + 1] for i in range(0, 16, 2))
    return out


bitmaps = []
for path in pathlib.Path("qjimg").iterdir():
    match = re.fullmatch(r"qjbmp([0-9]{0,7})\.bmp", path.name)
    if match:
        number = match.group(1)
        bitmaps.append(((int(number) if number else -1, len(number)), number, bitmap(path)))
with open("QJbmp.dat", "w", encoding="ascii", newline="\n") as data:
    for _, number, content in sorted(bitmaps):
        data.write(f"{number} {content.hex()}\n")
