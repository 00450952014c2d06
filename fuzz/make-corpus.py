#!/usr/bin/env python3
"""Writes the seed corpus beside this script: a few small data files, good and bad."""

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
