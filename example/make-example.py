#!/usr/bin/env python3
"""Writes example/QJbmp.dat: a handful of 16x16, 16-colour Windows bitmaps, one record
per line ("<number> <492 hex digits>\\n"). Run it from anywhere; it writes beside itself."""

import pathlib
import struct

# The standard 16-colour Windows palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# Each picture: 16 rows of 16 palette indexes (hex digits), top row first.
PICTURES = {
    1: [  # a smiling face
        "ffffffffffffffff",
        "fffff000000fffff",
        "fff00bbbbbb00fff",
        "ff0bbbbbbbbbb0ff",
        "f0bbbbbbbbbbbb0f",
        "f0bbb00bb00bbb0f",
        "0bbbb00bb00bbbb0",
        "0bbbbbbbbbbbbbb0",
        "0bbbbbbbbbbbbbb0",
        "0bb0bbbbbbbb0bb0",
        "0bbb0bbbbbb0bbb0",
        "f0bbb000000bbb0f",
        "f0bbbbbbbbbbbb0f",
        "ff0bbbbbbbbbb0ff",
        "fff00bbbbbb00fff",
        "fffff000000fffff",
    ],
    2: [  # a heart
        "ffffffffffffffff",
        "ff000ffffff000ff",
        "f09990ffff09990f",
        "0999990ff0999990",
        "0999999009999990",
        "0999999999999990",
        "0999999999999990",
        "f09999999999990f",
        "ff099999999990ff",
        "fff0999999990fff",
        "ffff09999990ffff",
        "fffff099990fffff",
        "ffffff0990ffffff",
        "fffffff00fffffff",
        "ffffffffffffffff",
        "ffffffffffffffff",
    ],
    3: [  # a checkerboard of two greys
        ("77778888" * 2) if (row // 4) % 2 == 0 else ("88887777" * 2)
        for row in range(16)
    ],
    4: [  # the whole palette, one colour a column
        "0123456789abcdef" for _ in range(16)
    ],
    5: [  # a blue letter Q on white
        "ffffffffffffffff",
        "ffffcccccccfffff",
        "fffccfffffccffff",
        "ffccfffffffccfff",
        "ffccfffffffccfff",
        "ffccfffffffccfff",
        "ffccfffffffccfff",
        "ffccfffffffccfff",
        "ffccfffffffccfff",
        "ffccffffcffccfff",
        "ffccfffffccccfff",
        "fffccfffffccffff",
        "ffffcccccccccfff",
        "fffffffffffffccf",
        "ffffffffffffffcc",
        "ffffffffffffffff",
    ],
}

WIDTH = HEIGHT = 16
ROW_BYTES = WIDTH // 2  # 4 bits a pixel, and 8 bytes is already a multiple of 4
HEADERS = 14 + 40 + 4 * len(PALETTE)


def bitmap(rows, colours=None):
    """Returns the 246 bytes of a 16x16, 4-bit Windows .bmp file of the picture, its palette the
    standard colours or the 16 given."""
    assert len(rows) == HEIGHT and all(len(r) == WIDTH for r in rows)
    pixels = b"".join(bytes.fromhex(row) for row in reversed(rows))  # stored bottom-up
    size = HEADERS + len(pixels)
    file_header = struct.pack("<2sIHHI", b"BM", size, 0, 0, HEADERS)
    info_header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(pixels),
                              2835, 2835, len(PALETTE), 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours or PALETTE)
    data = file_header + info_header + palette + pixels
    assert len(data) == 246
    return data


def main():
    lines = [f"{number} {bitmap(rows).hex()}\n" for number, rows in PICTURES.items()]
    out = pathlib.Path(__file__).resolve().parent / "QJbmp.dat"
    out.write_bytes("".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()
