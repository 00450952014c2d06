#!/usr/bin/env python3
"""The packer's job in Python, for comparison: every qjimg/qjbmp<n>.bmp to a line of QJbmp.dat."""

import pathlib
import re

bitmaps = []
for path in pathlib.Path("qjimg").iterdir():
    match = re.fullmatch(r"qjbmp([0-9]{0,7})\.bmp", path.name)
    if match:
        number = match.group(1)
        bitmaps.append(((int(number) if number else -1, len(number)), number, path.read_bytes()))
with open("QJbmp.dat", "w", encoding="ascii", newline="\n") as data:
    for _, number, content in sorted(bitmaps):
        data.write(f"{number} {content.hex()}\n")
