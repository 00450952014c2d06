#!/usr/bin/env python3
"""Writes the seed corpora beside this script: a few small data files, good and bad, for
qjbmp-fuzz, and small pictures for qjbmp-fuzz-picture: PNG and GIF made with Pillow, and a BMP
of every kind the reader takes (each header, depth, mask and run-length escape), written here
field by field."""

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
import struct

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


def index_past_palette():
    """A palette PNG of 3 entries whose pixels' indices go on to 15."""
    image = Image.new("P", (16, 16))
    image.putdata([i * 7 % 16 for i in range(256)])
    image.putpalette([channel for colour in standard[:3] for channel in colour])
    return saved(image, "PNG")


own = [(generator.randrange(256), generator.randrange(256), generator.randrange(256)) for _ in range(20)]
pictures = {
    "standard.png": saved(picture(standard), "PNG"),
    "enlarged-rgba.png": saved(picture(own[:5], 2, "RGBA"), "PNG"),
    "palette.png": saved(picture(own[:16], 3, "P"), "PNG"),
    "seventeen.png": saved(picture(own[:17]), "PNG"),
    "index-past-palette.png": index_past_palette(),
    "24-bit.bmp": saved(picture(standard), "BMP"),
    "8-bit.bmp": saved(picture(standard).quantize(16), "BMP"),
    "enlarged.gif": saved(picture(standard, 2), "GIF"),
}
folder = pathlib.Path(__file__).resolve().parent / "corpus-picture"
folder.mkdir(exist_ok=True)
for name, content in pictures.items():
    (folder / name).write_bytes(content)


# BMPs, field by field: 16x16 pictures of standard colours, so that the packer takes them.
def bmp(bits, pixels, header=40, palette=(), compression=0, masks=(), width=16, height=16, used=None):
    core = header == 12
    entry = 3 if core else 4
    after = b"".join(struct.pack("<I", m) for m in masks) if header == 40 else b""
    table = b"".join(bytes((b, g, r)) + (b"" if core else b"\0") for r, g, b in palette)
    offset = 14 + header + len(after) + len(table)
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           len(palette) if used is None else used, 0)
        info += b"" if header == 40 else b"".join(struct.pack("<I", m) for m in masks)
        info = info.ljust(header, b"\0")[:header]
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + after + table + pixels


def rows(values, bits, width=16, height=16, top_down=False):
    out = b""
    for r in range(height):
        y = r if top_down else height - 1 - r
        row = bytearray((width * bits + 31) // 32 * 4)
        for x in range(width):
            v = values[y * width + x]
            if bits < 8:
                row[x * bits // 8] |= v << (8 - bits - x * bits % 8)
            else:
                row[x * bits // 8:x * bits // 8 + bits // 8] = v.to_bytes(bits // 8, "little")
        out += bytes(row)
    return out


windows = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
    (0, 255, 255), (255, 255, 255),
]
indexes = [generator.randrange(16) for _ in range(256)]
two = [i % 2 for i in indexes]
four = [i % 4 for i in indexes]


def packed(colour, shifts, bits):
    return sum(round(c * ((1 << b) - 1) / 255) << s for c, s, b in zip(colour, shifts, bits))


def rle(pairs):
    return bytes(b for pair in pairs for b in pair)


rle8 = []
for y in range(15, -1, -1):
    line = indexes[y * 16:y * 16 + 16]
    rle8 += [(4, line[0]), (0, 4) + tuple(line[4:8])] if y % 3 == 0 else [(1, v) for v in line[:8]]
    rle8 += [(8, line[8])] if y % 3 else [(0, 8) + tuple(line[8:16])]
    rle8 += [(0, 0)]
rle8 += [(0, 1)]
rle4 = [(16, 0x12), (0, 0), (0, 2, 3, 1), (0, 5, 0x34, 0x56, 0x70, 0), (2, 0xab), (0, 0), (7, 0x9f), (0, 1)]
bmps = {
    "os2-1-bit.bmp": bmp(1, rows(two, 1), 12, [windows[0], windows[15]]),
    "os2-4-bit.bmp": bmp(4, rows(indexes, 4), 12, windows),
    "os2-8-bit.bmp": bmp(8, rows(indexes, 8), 12, windows),
    "os2-24-bit.bmp": bmp(24, rows([packed(windows[i], (16, 8, 0), (8, 8, 8)) for i in indexes], 24), 12),
    "os2v2-16-byte-4-bit.bmp": bmp(4, rows(indexes, 4), 16, windows),
    "os2v2-64-byte-8-bit.bmp": bmp(8, rows(indexes, 8), 64, windows),
    "1-bit.bmp": bmp(1, rows(two, 1), palette=[windows[4], windows[11]]),
    "2-bit.bmp": bmp(2, rows(four, 2), palette=windows[5:9]),
    "4-bit-short-palette.bmp": bmp(4, rows(four, 4), palette=windows[:4]),
    "8-bit-top-down.bmp": bmp(8, rows(indexes, 8, top_down=True), palette=windows, height=-16),
    "16-bit-555.bmp": bmp(16, rows([packed(windows[i], (10, 5, 0), (5, 5, 5)) for i in indexes], 16)),
    "16-bit-565-bitfields.bmp": bmp(16, rows([packed(windows[i], (11, 5, 0), (5, 6, 5)) for i in indexes], 16),
                                    compression=3, masks=(0xf800, 0x7e0, 0x1f)),
    "16-bit-4444-alphabitfields.bmp": bmp(
        16, rows([0xf000 | packed(windows[i], (8, 4, 0), (4, 4, 4)) for i in indexes], 16), compression=6,
        masks=(0xf00, 0xf0, 0xf, 0xf000)),
    "16-bit-565-52-byte.bmp": bmp(16, rows([packed(windows[i], (11, 5, 0), (5, 6, 5)) for i in indexes], 16), 52,
                                  compression=3, masks=(0xf800, 0x7e0, 0x1f)),
    "24-bit-top-down.bmp": bmp(24, rows([packed(windows[i], (16, 8, 0), (8, 8, 8)) for i in indexes], 24,
                                        top_down=True), height=-16),
    "32-bit-alpha-zero.bmp": bmp(32, rows([packed(windows[i], (16, 8, 0), (8, 8, 8)) for i in indexes], 32)),
    "32-bit-56-byte.bmp": bmp(32, rows([0xff000000 | packed(windows[i], (16, 8, 0), (8, 8, 8)) for i in indexes],
                                       32), 56, compression=3, masks=(0xff0000, 0xff00, 0xff, 0xff000000)),
    "32-bit-v4-masks.bmp": bmp(32, rows([packed(windows[i], (8, 16, 24), (8, 8, 8)) for i in indexes], 32), 108,
                               compression=3, masks=(0xff00, 0xff0000, 0xff000000, 0)),
    "32-bit-v5-alpha-zero.bmp": bmp(32, rows([packed(windows[i], (16, 8, 0), (8, 8, 8)) for i in indexes], 32),
                                    124, compression=3, masks=(0xff0000, 0xff00, 0xff, 0xff000000)),
    "32-bit-v5-10-10-10-2.bmp": bmp(32, rows([3 << 30 | packed(windows[i], (20, 10, 0), (10, 10, 10))
                                              for i in indexes], 32), 124, compression=3,
                                    masks=(0x3ff00000, 0xffc00, 0x3ff, 0xc0000000)),
    "rle8.bmp": bmp(8, rle(rle8), palette=windows, compression=1),
    "rle8-delta-top-down.bmp": bmp(8, rle([(3, 7), (0, 2, 2, 1), (1, 4), (0, 0), (16, 9), (0, 1)]),
                                   palette=windows, compression=1, height=-16),
    "rle4.bmp": bmp(4, rle(rle4), palette=windows, compression=2),
    "24-bit-4x.bmp": bmp(24, rows([packed(windows[indexes[y // 4 * 16 + x // 4]], (16, 8, 0), (8, 8, 8))
                                   for y in range(64) for x in range(64)], 24, 64, 64), width=64, height=64),
    "246-byte-bitmap.bmp": bmp(4, rows(indexes, 4), palette=windows[::-1], used=16),
}
for name, content in bmps.items():
    (folder / name).write_bytes(content)

# GIFs for the tool's own GIF reader: interlaced and not, GIF87a, a transparent colour, a
# picture of its own colours, one cut inside its image data, with a generator of their own so
# that the seeds above stay as they are.
generator = random.Random(28)
whole = saved(picture(own[:6], 2), "GIF", interlace=False)
gifs = {
    "interlaced.gif": saved(picture(standard), "GIF", interlace=True),
    "not-interlaced.gif": saved(picture(standard), "GIF", interlace=False),
    "gif87a.gif": b"GIF87a" + saved(picture(standard), "GIF", interlace=False)[6:],
    "transparent.gif": saved(picture(own[:4]).quantize(4), "GIF", transparency=0),
    "own-colours.gif": saved(picture(own[:16]).quantize(16), "GIF"),
    "cut.gif": whole[: len(whole) * 2 // 3],
}
for name, content in gifs.items():
    (folder / name).write_bytes(content)


# PNGs, chunk by chunk, of the kinds Pillow does not write: grey of 1, 2 and 4 bits, 16 bits a
# channel, a transparent colour, Adam7's passes; their rows filtered in every way in turn, so
# that the reader's unfiltering is reached from the first mutation.
import zlib

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def paeth(left, above, above_left):
    estimate = left + above - above_left
    nearest = min((abs(estimate - left), 0, left), (abs(estimate - above), 1, above),
                  (abs(estimate - above_left), 2, above_left))
    return nearest[2]


def filtered(row, above, step, kind):
    """A row of bytes filtered by PNG's filter kind, its filter byte first."""
    out = bytearray([kind])
    for i, byte in enumerate(row):
        left = row[i - step] if i >= step else 0
        up = above[i]
        up_left = above[i - step] if i >= step else 0
        predicted = [0, left, up, (left + up) // 2, paeth(left, up, up_left)][kind]
        out.append((byte - predicted) & 0xff)
    return bytes(out)


def png(samples, depth, colour_type, channels, interlaced=False, chunks=b""):
    """A 16x16 PNG of the samples (a row of channels samples each pixel, top row first)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    def row_bytes(values):
        if depth >= 8:
            return b"".join(value.to_bytes(depth // 8, "big") for value in values)
        bits = "".join(format(value, f"0{depth}b") for value in values)
        bits += "0" * (-len(bits) % 8)
        return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

    step = max(1, channels * depth // 8)
    data = b""
    kind = 0
    for x0, y0, dx, dy in ADAM7 if interlaced else [(0, 0, 1, 1)]:
        above = None
        for y in range(y0, 16, dy):
            row = row_bytes([value for x in range(x0, 16, dx) for value in samples[y][x]])
            data += filtered(row, above or bytes(len(row)), step, kind)
            above = row
            kind = (kind + 1) % 5
    header = struct.pack(">IIBBBBB", 16, 16, depth, colour_type, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunks + chunk(b"IDAT", zlib.compress(data, 9)) +
            chunk(b"IEND", b""))


def grey(depth):
    top = (1 << depth) - 1
    return [[(generator.choice([0, top]),) for _ in range(16)] for _ in range(16)]


def rgb16():
    return [[tuple(channel * 257 for channel in generator.choice(standard)) for _ in range(16)] for _ in range(16)]


pngs = {
    "grey-1-bit.png": png(grey(1), 1, 0, 1),
    "grey-2-bit-interlaced.png": png(grey(2), 2, 0, 1, True),
    "grey-4-bit.png": png(grey(4), 4, 0, 1),
    "grey-16-bit-transparent-colour.png": png(grey(16), 16, 0, 1, chunks=struct.pack(">I", 2) + b"tRNS" +
                                              b"\x12\x34" + struct.pack(">I", zlib.crc32(b"tRNS\x12\x34"))),
    "rgb-16-bit-interlaced.png": png(rgb16(), 16, 2, 3, True),
    "palette-4-bit-interlaced.png": png([[(generator.randrange(6),) for _ in range(16)] for _ in range(16)], 4, 3, 1,
                                        True, struct.pack(">I", 18) + b"PLTE" + bytes(sum(standard, ())) +
                                        struct.pack(">I", zlib.crc32(b"PLTE" + bytes(sum(standard, ()))))),
}
for name, content in pngs.items():
    (folder / name).write_bytes(content)
