#!/usr/bin/env python3
"""check-catalogue.py [--template POT] PO...: fails, naming each entry, where a translation is
missing or cannot be right.

msgfmt --check sees the format directives; this sees the rest: a text of the template that
the catalogue lacks, an entry left untranslated, a fuzzy one (msgmerge's guess, often another
text's translation, which the programs never show), two different English texts translated
alike (one of them says the wrong thing), and a translation that drops or changes what must
stand in it as it is: an option (--force, -o), a number, a name in capitals or with a dot
(PNG, IHDR, NUMBER, QJbmp.dat, .bmp), or the kind of digit a refusal names (16 進 for
hexadecimal, 10 進 for decimal)."""
import re
import sys


def entries(path):
    """entries gives (msgid, msgstr, line, fuzzy) of each entry of the catalogue at path,
    untranslated ones too (an empty msgstr), the header and obsolete entries left out."""
    found = []
    field = None
    text = {"msgid": "", "msgstr": ""}
    start = 0
    flags = set()  # the flags of the "#," lines before the coming msgid
    fuzzy = False

    def close():
        if field is not None and text["msgid"]:
            found.append((text["msgid"], text["msgstr"], start, fuzzy))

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
                    fuzzy = "fuzzy" in flags
                    flags = set()
                field = name if name in text else "other"
                if field in text:
                    text[field] += keyword.group(2)
            elif line.startswith('"') and field in text:
                text[field] += line[1:-1]
            elif line.startswith("#,"):
                flags |= {flag.strip() for flag in line[2:].split(",")}
            elif line.startswith("#~"):
                flags = set()  # an obsolete entry's flags are its own
    close()
    return [(unescape(i), unescape(s), n, f) for i, s, n, f in found]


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
    """kept gives what must stand in the translation of msgid as it stands in msgid."""
    bare = placeholder.sub(" ", directive.sub(" ", msgid))
    found = option.findall(bare) + numeral.findall(bare) + name.findall(bare)
    return sorted(set(found) - emphasis)


def check(path, template=None):
    """check gives the findings for the catalogue at path, each naming its line, and the
    number of its translated entries; with template, also each text of the template that the
    catalogue lacks."""
    findings = []
    catalogue = entries(path)
    if template is not None:
        have = {msgid for msgid, _, _, _ in catalogue}
        for msgid, _, line, _ in entries(template):
            if msgid not in have:
                findings.append(f"{path}:1: lacks the text at {template}:{line} (run bash po/update.sh)")
    translated = []
    for msgid, msgstr, line, fuzzy in catalogue:
        if not msgstr:
            findings.append(f"{path}:{line}: untranslated")
        elif fuzzy:
            findings.append(f"{path}:{line}: fuzzy: a guess to check, translate and unmark")
        else:
            translated.append((msgid, msgstr, line))
    seen = {}
    for msgid, msgstr, line in translated:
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
    return findings, len(translated)


def main(arguments):
    template = None
    if arguments[:1] == ["--template"]:
        template, arguments = arguments[1], arguments[2:]
    failed = False
    for path in arguments:
        findings, count = check(path, template)
        for finding in findings:
            print(finding, file=sys.stderr)
        failed = failed or bool(findings) or count == 0
        if count == 0:
            print(f"{path}: no translated entry", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
