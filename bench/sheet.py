#!/usr/bin/env python3
"""The sheet's job in Python with Pillow, for comparison: every record of QJbmp.dat decoded
as a picture, enlarged 4 times, 8 a row, framed, labelled with its number, written as
QJbmp.png."""

import io

from PIL import Image, ImageDraw

SCALE, COLUMNS, GAP = 4, 8, 4
side = 16 * SCALE
cell_width, cell_height = side, side + 14

records = []
with open("QJbmp.dat", "rb") as data:
    for line in data.read().decode("ascii").splitlines():
        number, digits = line.split(" ")
        records.append((number, bytes.fromhex(digits)))
columns = min(COLUMNS, len(records))
rows = (len(records) + columns - 1) // columns
sheet = Image.new("RGB", (GAP + columns * (cell_width + GAP), GAP + rows * (cell_height + GAP)), (64, 64, 64))
draw = ImageDraw.Draw(sheet)
for i, (number, content) in enumerate(records):
    left = GAP + i % columns * (cell_width + GAP)
    top = GAP + i // columns * (cell_height + GAP)
    picture = Image.open(io.BytesIO(content)).convert("RGB").resize((side, side), Image.NEAREST)
    sheet.paste(picture, (left, top))
    draw.rectangle((left - 1, top - 1, left + side, top + side), outline=(160, 160, 160))
    draw.text((left, top + side + 2), number or '""', fill=(255, 255, 255))
sheet.save("QJbmp.png")
