#!/usr/bin/env python3
"""The sheet's job in Python with Pillow, for comparison: every record of QJbmp.dat decoded
as a picture and drawn as qjbmp-sheet draws it, pixel for pixel (enlarged, 8 a row, framed,
labelled with its number in the tool's pixel font), and written as QJbmp.png with Pillow's
optimize=True. The sheet is drawn with a palette of just the colours it uses, so that Pillow
writes it indexed too, or in true colour when they are more than a palette holds, as the tool
does. Usage: sheet.py [--scale=N] (default 4).

The layout's sizes, the colours and the font are read from the tool's own sources, so that
they are stated once; bench/run.sh checks that both sheets have the same pixels."""

import io
import pathlib
import re
import sys

from PIL import Image, ImageDraw

source = pathlib.Path(__file__).resolve().parent.parent / "src"
text = "\n".join((source / name).read_text() for name in (
    "sheet/sheet.h", "sheet/sheet.cpp", "sheet/font.h", "sheet/font.cpp", "datafile/datafile.h",
    "picture/picture.h", "picture/colours.h"))
number = {name: int(value) for name, value in re.findall(r"constexpr int (\w+) = (\d+);", text)}
colour = {name: tuple(map(int, rgb)) for name, *rgb in
          re.findall(r"constexpr Rgb (\w+) = \{(\d+), (\d+), (\d+)\};", text)}
table = re.search(r"glyphs\[\d+\]\[glyphHeight\] = \{(.*?)\};", text, re.S).group(1)
glyphs = [list(map(int, rows.split(","))) for rows in re.findall(r"\{([\d, ]+)\}", table)]
font = dict(zip('0123456789"', glyphs))

scale = number["sheetScaleDefault"]
for argument in sys.argv[1:]:
    scale = int(argument.removeprefix("--scale="))
gap, side = number["sheetGap"], number["pictureSide"] * scale
width, height, spacing = number["glyphWidth"], number["glyphHeight"], number["glyphGap"]
dot = max(1, scale // 2)
label_width = (max(number["numberMaxChars"], 2) * (width + spacing) - spacing) * dot
cell_width = max(side, label_width)
cell_height = side + (number["labelBandDots"] + height) * dot

records = []
with open("QJbmp.dat", "rb") as data:
    for line in data.read().decode("ascii").splitlines():
        digits, content = line.split(" ")
        try:
            picture = Image.open(io.BytesIO(bytes.fromhex(content))).convert("RGB")
        except OSError:
            picture = None  # not a picture: a marked empty cell
        records.append((digits, picture))

# The palette: the sheet's colours, then the pictures', each once, in the order drawn.
palette = {}
for name in ("sheetBackground", "sheetFrame", "sheetInk"):
    palette.setdefault(colour[name], len(palette))
for _, picture in records:
    if picture is None:
        palette.setdefault(colour["sheetEmpty"], len(palette))
        palette.setdefault(colour["sheetMark"], len(palette))
    else:
        for _, rgb in picture.getcolors():
            palette.setdefault(rgb, len(palette))

indexed = len(palette) <= 256


def ink(rgb):
    """A colour as the sheet is drawn in: its palette index, or itself in true colour."""
    return palette[rgb] if indexed else rgb


columns = min(number["sheetColumnsDefault"], len(records))
rows = (len(records) + columns - 1) // columns
sheet = Image.new("P" if indexed else "RGB",
                  (gap + columns * (cell_width + gap), gap + rows * (cell_height + gap)),
                  ink(colour["sheetBackground"]))
if indexed:
    sheet.putpalette([channel for rgb in palette for channel in rgb])
draw = ImageDraw.Draw(sheet)
for i, (digits, picture) in enumerate(records):
    left = gap + i % columns * (cell_width + gap)
    top = gap + i // columns * (cell_height + gap)
    if picture is None:
        draw.rectangle((left, top, left + side - 1, top + side - 1), fill=ink(colour["sheetEmpty"]))
        draw.line((left, top, left + side - 1, top + side - 1), fill=ink(colour["sheetMark"]))
        draw.line((left + side - 1, top, left, top + side - 1), fill=ink(colour["sheetMark"]))
    else:
        if indexed:
            picture = Image.frombytes("P", picture.size, bytes(palette[rgb] for rgb in picture.getdata()))
        sheet.paste(picture.resize((side, side), Image.NEAREST), (left, top))
    draw.rectangle((left - 1, top - 1, left + side, top + side), outline=ink(colour["sheetFrame"]))
    x, y = left, top + side + number["labelBandDots"] * dot
    for character in digits or '""':
        for row, bits in enumerate(font[character]):
            for column in range(width):
                if bits >> (width - 1 - column) & 1:
                    draw.rectangle((x + column * dot, y + row * dot, x + (column + 1) * dot - 1,
                                    y + (row + 1) * dot - 1), fill=ink(colour["sheetInk"]))
        x += (width + spacing) * dot
sheet.save("QJbmp.png", optimize=True)
