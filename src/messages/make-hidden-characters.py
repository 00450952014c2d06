#!/usr/bin/env python3
"""Makes src/messages/hidden-characters.h, the table of the characters past ASCII that a
diagnostic shows by the values of their bytes, from the Unicode Character Database as Debian's
unicode-data package installs it (/usr/share/unicode, or the folder given as --data).

A character is hidden when a reader cannot see it or it changes the text around it:
  - a control (general category Cc) or a format character (Cf: the marks and overrides of
    writing direction, the joiners, the tags, the interlinear annotation marks);
  - a line or paragraph separator (Zl, Zp);
  - a private-use character (Co), which no font need show alike;
  - a Default_Ignorable_Code_Point (DerivedCoreProperties.txt): what a system that does not
    know it shows as nothing (the soft hyphen, the variation selectors, the Hangul fillers,
    and the ranges kept for such characters, assigned or not);
  - a noncharacter (Noncharacter_Code_Point, PropList.txt).

With --check, it writes nothing and compares the table it would make with the committed one:
status 0 when they are the same, 1 when they differ, 77 when the data files are not installed
or are of another Unicode version than the table's (Debian 12's, which CI has, is the one).
"""
import argparse
import pathlib
import re
import sys

HIDDEN_CATEGORIES = {"Cc", "Cf", "Zl", "Zp", "Co"}
TABLE = pathlib.Path(__file__).with_name("hidden-characters.h")


def property_ranges(path, wanted):
    """The code point ranges of path (a file of the property format) that have property wanted."""
    ranges = []
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split("#", 1)[0].split(";")
        if len(fields) < 2 or fields[1].strip() != wanted:
            continue
        first, _, last = fields[0].strip().partition("..")
        ranges.append((int(first, 16), int(last or first, 16)))
    if not ranges:
        sys.exit(f"{path}: no {wanted}")
    return ranges


def category_ranges(path):
    """The ranges of UnicodeData.txt whose general category is hidden; its First>/Last> pairs
    stand for every code point between them."""
    ranges = []
    first = None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        code, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = code
            continue
        start = first if name.endswith(", Last>") else code
        first = None
        if category in HIDDEN_CATEGORIES:
            ranges.append((start, code))
    return ranges


def merged(ranges):
    """The ranges past ASCII, sorted, with those that touch or overlap made one."""
    out = []
    for first, last in sorted(ranges):
        first = max(first, 0x80)
        if first > last:
            continue
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def version_of(path):
    match = re.match(r"# \S+-(\d+\.\d+\.\d+)\.txt", path.read_text(encoding="utf-8").splitlines()[0])
    if not match:
        sys.exit(f"{path}: no version on its first line")
    return match.group(1)


def table(data):
    core = data / "DerivedCoreProperties.txt"
    props = data / "PropList.txt"
    ranges = merged(
        category_ranges(data / "UnicodeData.txt")
        + property_ranges(core, "Default_Ignorable_Code_Point")
        + property_ranges(props, "Noncharacter_Code_Point")
    )
    rows = "".join(f"    {{0x{first:04x}, 0x{last:04x}}},\n" for first, last in ranges)
    return f"""\
// Made by src/messages/make-hidden-characters.py from the Unicode {version_of(core)} data files
// (UnicodeData.txt, DerivedCoreProperties.txt, PropList.txt): do not edit, run it again. The
// characters past ASCII that a diagnostic shows by the values of their bytes: the controls and
// format characters, the line and paragraph separators, the private-use characters, every
// default-ignorable code point and the noncharacters.
#ifndef QJBMP_HIDDEN_CHARACTERS_H
#define QJBMP_HIDDEN_CHARACTERS_H

// CodeRange is a run of code points, first and last included.
struct CodeRange {{
    unsigned long first;
    unsigned long last;
}};

// hiddenRanges are the ranges, in order, none touching the next.
// clang-format off
inline constexpr CodeRange hiddenRanges[] = {{
{rows}}};
// clang-format on

#endif
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--data", default="/usr/share/unicode", type=pathlib.Path)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    needed = ["UnicodeData.txt", "DerivedCoreProperties.txt", "PropList.txt"]
    missing = [name for name in needed if not (args.data / name).is_file()]
    if missing:
        print(f"{args.data}: no {', '.join(missing)} (Debian: apt-get install unicode-data)", file=sys.stderr)
        return 77 if args.check else 1
    made = table(args.data)
    if not args.check:
        TABLE.write_text(made, encoding="utf-8")
        return 0
    committed = TABLE.read_text(encoding="utf-8")
    version = version_of(args.data / "DerivedCoreProperties.txt")
    if f" Unicode {version} " not in committed.split("\n", 1)[0]:
        print(f"{TABLE.name} is not of Unicode {version}, which {args.data} holds: not compared", file=sys.stderr)
        return 77
    if committed != made:
        print(f"{TABLE} is not what {args.data} gives: run {pathlib.Path(__file__).name} again", file=sys.stderr)
        return 1
    print(f"{TABLE.name}: as {args.data} gives it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
