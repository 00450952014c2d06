#!/usr/bin/env python3
"""Writes a data file of 33 records (a full one) for the sheet's benchmark to the path given:
the example's five pictures, then 28 made here as an icon editor's user draws them, in the
standard colours: shapes on a plain ground, stripes, dithered shading, a few noisy ones.
With --own-colours, 33 pictures of shapes in 16 colours of their own instead (hundreds of
colours in all, more than a palette holds), for the sheet in true colour. The same every run
(a seeded generator). Usage: sheet-data.py [--own-colours] FILE."""

import importlib.util
import pathlib
import random
import sys

example = pathlib.Path(__file__).resolve().parent.parent / "example" / "make-example.py"
found = importlib.util.spec_from_file_location("make_example", example)
make_example = importlib.util.module_from_spec(found)
found.loader.exec_module(make_example)

SIDE = make_example.WIDTH
COUNT = 33


def made(generator, kind):
    """16 rows of 16 hex digits (palette indexes), of the kind given ("all": shapes in each of
    the 16 colours in turn)."""
    ground = generator.randrange(16)
    grid = [[ground] * SIDE for _ in range(SIDE)]
    if kind in ("shapes", "all"):
        shapes = range(1, 16) if kind == "all" else range(generator.randrange(2, 5))
        for shape in shapes:
            colour = (ground + shape) % 16 if kind == "all" else generator.randrange(16)
            x0, y0 = generator.randrange(12), generator.randrange(12)
            x1, y1 = generator.randrange(x0 + 2, 17), generator.randrange(y0 + 2, 17)
            round_ = generator.random() < 0.5
            cx, cy, rx, ry = (x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
            for y in range(y0, y1):
                for x in range(x0, x1):
                    if not round_ or ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                        grid[y][x] = colour
    elif kind == "stripes":
        colours = [generator.randrange(16) for _ in range(generator.randrange(2, 5))]
        width = generator.randrange(1, 5)
        across = generator.random() < 0.5
        for y in range(SIDE):
            for x in range(SIDE):
                grid[y][x] = colours[((x if across else y) // width) % len(colours)]
    elif kind == "dither":
        dark, light = generator.randrange(16), generator.randrange(16)
        for y in range(SIDE):
            for x in range(SIDE):
                grid[y][x] = light if (x + y) % 2 == 0 or y * 16 < x * 15 else dark
    else:  # noise
        colours = [generator.randrange(16) for _ in range(generator.randrange(3, 17))]
        grid = [[generator.choice(colours) for _ in range(SIDE)] for _ in range(SIDE)]
    return ["".join(f"{index:x}" for index in row) for row in grid]


def main():
    generator = random.Random(28)
    own = "--own-colours" in sys.argv[1:]
    pictures = [] if own else list(make_example.PICTURES.values())
    kinds = ["all"] if own else ["shapes", "shapes", "shapes", "stripes", "dither", "shapes", "noise"]
    while len(pictures) < COUNT:
        pictures.append(made(generator, kinds[len(pictures) % len(kinds)]))
    lines = []
    for number, rows in enumerate(pictures, 1):
        colours = [tuple(generator.randrange(256) for _ in range(3)) for _ in range(16)] if own else None
        lines.append(f"{number} {make_example.bitmap(rows, colours).hex()}\n")
    pathlib.Path(sys.argv[-1]).write_bytes("".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()
