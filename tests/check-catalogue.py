#!/usr/bin/env python3
"""check-catalogue.py PO...: fails, naming each entry, where a translation cannot be right.

msgfmt --check sees the format directives; this sees what a reader would: two different
English texts translated alike (one of them says the wrong thing), and a translation that
drops or changes what must stand in it as it is: an option (--force, -o), a number, a name
in capitals or with a dot (PNG, IHDR, NUMBER, QJbmp.dat, .bmp), or the kind of digit a
refusal names (16 進 for hexadecimal, 10 進 for decimal)."""
import re
import sys


def entries(path):
    """(msgid, msgstr, line) of each translated entry of the catalogue at path, the header
    and obsolete entries left out."""
    found = []
    field = None
    text = {"msgid": "", "msgstr": ""}
    start = 0

    def close():
        if field is not None and text["msgid"] and text["msgstr"]:
            found.append((text["msgid"], text["msgstr"], start))

    with open(path, encoding="utf-8") as po:
        for number, line in enumerate(po, 1):
            line = line.rstrip("\n")
            keyword = re.match(r'^(msgid|msgstr|msgctxt|msgid_plural|msgstr\[\d+\]) "(.*)"$', line)
            if keyword:
                name = keyword.group(1)
                if name == "msgid":
                    close()
                    text = {"msgid": "", "msgstr": ""}
                    start = number
                field = name if name in text else "other"
                if field in text:
                    text[field] += keyword.group(2)
            elif line.startswith('"') and field in text:
                text[field] += line[1:-1]
            elif not line.startswith('"'):
                if line == "" or line.startswith("#"):
                    pass
    close()
    return [(unescape(i), unescape(s), n) for i, s, n in found]


def unescape(text):
    return text.replace('\\n', '\n').replace('\\t', '\t').replace('\\"', '"').replace('\\\\', '\\')


directive = re.compile(r'%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diouxXcsp%]')
placeholder = re.compile(r'<[^<>]*>')
option = re.compile(r'(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])(?![\w])')
numeral = re.compile(r'(?<![\w.])\d+(?:x\d+)?(?:\.\d+)*(?![\w])')
name = re.compile(r'(?<![\w.])(?:[A-Z][A-Z0-9_]+(?:-[0-9]+)?|[\w-]*\.[A-Za-z][\w]*)(?![\w])')
# English words whose Japanese a translation must hold: the kind of digit a refusal asks for.
terms = [
    (re.compile(r'\bhexadecimal\b'), "16 進"),
    (re.compile(r'(?<!hexa)\bdecimal\b'), "10 進"),
]


# Capitals for emphasis, as in the licence's NO WARRANTY, are English words, translated.
emphasis = {"NO", "WARRANTY"}


def kept(msgid):
    """What must stand in the translation of msgid as it stands in msgid."""
    bare = placeholder.sub(" ", directive.sub(" ", msgid))
    found = option.findall(bare) + numeral.findall(bare) + name.findall(bare)
    return sorted(set(found) - emphasis)


def check(path):
    findings = []
    catalogue = entries(path)
    seen = {}
    for msgid, msgstr, line in catalogue:
        if msgstr in seen and seen[msgstr][0] != msgid:
            findings.append(f"{path}:{line}: translated as the entry at line {seen[msgstr][1]} is, "
                            "though the English differs")
        seen.setdefault(msgstr, (msgid, line))
        bare = placeholder.sub(" ", directive.sub(" ", msgstr))
        for token in kept(msgid):
            if not re.search(r'(?<![\w.])' + re.escape(token) + r'(?![\w])', bare):
                findings.append(f"{path}:{line}: \"{token}\" of the English is not in the translation")
        for english, japanese in terms:
            if english.search(msgid) and japanese not in msgstr:
                findings.append(f"{path}:{line}: \"{english.pattern}\" is {japanese}, which the translation lacks")
    return findings, len(catalogue)


def main(paths):
    failed = False
    for path in paths:
        findings, count = check(path)
        for finding in findings:
            print(finding, file=sys.stderr)
        failed = failed or bool(findings) or count == 0
        if count == 0:
            print(f"{path}: no translated entry", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
