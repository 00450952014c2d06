#!/usr/bin/env python3
"""The same job in Python, for comparison: every line of QJbmp.dat to qjimg/qjbmp<n>.bmp."""

with open("QJbmp.dat", "rb") as data:
    for line in data:
        number, digits = line.split(b" ", 1)
        with open(b"qjimg/qjbmp" + number + b".bmp", "wb") as out:
            out.write(bytes.fromhex(digits.strip().decode("ascii")))
