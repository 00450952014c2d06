#!/usr/bin/env python3
"""Writes the seed corpora beside this script: a few small data files, good and bad, for
qjbmp-fuzz, and a few small pictures for qjbmp-fuzz-picture."""

import pathlib

digits = bytes(range(246)).hex()
one = f"1 {digits}\n"
seeds = {
    "empty": "",
    "one-record": one,
    "crlf-records": (one + f"2 {digits}\n").replace("\n", "\r\n"),
    "empty-number-no-final-lf": f" {digits}",
    "ctrl-z": one + "\x1a" + "junk",
    "uppercase": one.replace("a", "A", 1),
    "short-line": f"7 {digits[:-1]}\n",
    "blank-line": one + "\n",
    "long-number": f"12345678 {digits}\n",
}
folder = pathlib.Path(__file__).resolve().parent / "corpus"
folder.mkdir(exist_ok=True)
for name, text in seeds.items():
    (folder / name).write_bytes(text.encode("latin-1"))

# The picture target's seeds: small pictures in the formats the packer reads, made with
# Pillow (python3-pil), some enlarged, one with more colours than a bitmap holds.
import io
import random

from PIL import Image

generator = random.Random(15)
standard = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (255, 255, 0), (0, 0, 255), (255, 255, 255)]


def picture(colours, factor=1, mode="RGB"):
    image = Image.new("RGB", (16, 16))
    image.putdata([generator.choice(colours) for _ in range(256)])
    image = image.resize((16 * factor, 16 * factor), Image.NEAREST)
    return image.convert(mode)


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


own = [(generator.randrange(256), generator.randrange(256), generator.randrange(256)) for _ in range(20)]
pictures = {
    "standard.png": saved(picture(standard), "PNG"),
    "enlarged-rgba.png": saved(picture(own[:5], 2, "RGBA"), "PNG"),
    "palette.png": saved(picture(own[:16], 3, "P"), "PNG"),
    "seventeen.png": saved(picture(own[:17]), "PNG"),
    "24-bit.bmp": saved(picture(standard), "BMP"),
    "8-bit.bmp": saved(picture(standard).quantize(16), "BMP"),
    "enlarged.gif": saved(picture(standard, 2), "GIF"),
}
folder = pathlib.Path(__file__).resolve().parent / "corpus-picture"
folder.mkdir(exist_ok=True)
for name, content in pictures.items():
    (folder / name).write_bytes(content)
