#!/usr/bin/env python3
"""The quick start's figures: what the README's two quick-start commands cost, as
tests/check-fresh.sh measures them, in the words of CONTRIBUTING.md, which holds them.

    quick-start-figures.py text FIGURES        prints the paragraphs the figures make
    quick-start-figures.py write FILE FIGURES  puts them in FILE (CONTRIBUTING.md) between the
                                               markers
    quick-start-figures.py check FILE          checks that FILE holds the markers once, and
                                               between them paragraphs of exactly the shape
                                               `text` prints (any figures)

FIGURES is check-fresh.sh's record of one run, a line a figure: `KEY VALUE...`, times in
seconds and sizes in KiB, as du -sk counts them:
    cores N                        the machine's cores
    jobs N M                       the two numbers of build jobs the fresh systems took, in turn
    suites SUITE SUITE             the two fresh systems, in turn
    SUITE.name NAME...             a system's name (Debian 12)
    SUITE.JOBS.first SECONDS       the first command's time there with that many jobs
    SUITE.JOBS.second SECONDS      the second's
    SUITE.JOBS.build-tests KIB     what build-tests/ takes after both
    SUITE.JOBS.bitmaps N           the bitmaps the first command left in example/qjimg/
    SUITE.JOBS.first.load LOAD     the machine's load average (over a minute) as the first
                                   command ended, and so on for each command of each run
    host.jobs N                    the jobs of the run on the machine itself, with its tools
    host.first, host.second        its two times
    host.wine64, host.wine32       the 64- and 32-bit legs' wine prefixes
    host.npm                       tests/web/node_modules/
    host.npm-fetched               what npm fetched into a cache of the run's own
    host.made                      all the two commands added to the tree
    host.skipped N                 the lines saying what the suite skipped there (must be 0)
"""
import re
import sys
import textwrap

BEGIN = "<!-- The quick start's figures, written by tests/check-fresh.sh --write-figures, up to the end. -->"
END = "<!-- The end of the quick start's figures. -->"

# The paragraphs, a figure in braces: the word after its underscore is its kind, which says
# what it may look like (KINDS).
TEMPLATE = [
    "The README's first quick-start command builds the tools into `build/` (with Ninja, on every "
    "core unless `CMAKE_BUILD_PARALLEL_LEVEL` says how many jobs; the tests are not built there) "
    "and unpacks the example: {bitmaps_count} 16×16 16-colour bitmaps land in `example/qjimg/`. "
    "The second builds the tools again with every test, in `build-tests/`, and runs the whole "
    "suite. With only the packages the quick start names, in a fresh "
    "{system1_name} the first takes {a1first_time} with {a_jobs} build jobs and {b1first_time} "
    "with {b_jobs}, the second {a1second_time} and {b1second_time} (in {system2_name}: "
    "{a2first_time} and {b2first_time}, {a2second_time} and {b2second_time}), and `build-tests/` "
    "takes {buildtests_size}; what needs more (the Windows legs, ImageMagick, the web page's "
    "tests) is skipped, a line naming what is missing.",
    "Where MinGW-w64, wine, ImageMagick, the browsers, node, npm and clang's WebAssembly tools "
    "are installed (`.ci/run` installs them all) the second does all of it: it also builds the Windows "
    "exes in `build-windows/` and `build-windows-x86/`, makes a wine prefix for each leg in "
    "`build-tests/tests/` ({wine64_size} and {wine32_size}, the most of the disk it takes), "
    "builds the page in `build-web/`, and fetches the page tests' npm packages from the npm "
    "registry into `tests/web/node_modules/` (`npm ci`: {npmfetched_size} fetched, "
    "{npm_size} there). There, with {host_jobs} build jobs, the first command takes "
    "{hostfirst_time} and the second {hostsecond_time}, and the two leave {made_size} in the "
    "tree. `bash tests/check-fresh.sh` (as root) runs both commands on fresh {system1_name} and "
    "{system2_name} systems with just the quick start's packages, then on the machine itself, "
    "and prints these figures (`--write-figures` writes them here): they are from one run on a "
    "machine of {cores_number} cores, its load "
    "average between {loadlow_number} and {loadhigh_number} as each command ended.",
]

# What each kind's figures look like: exactly what count(), time() and size() below can write.
KINDS = {
    "count": r"zero|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|1[3-9]|[2-9][0-9]|[1-9][0-9]{2,}",
    "jobs": r"[1-9][0-9]*",
    "number": r"0|[1-9][0-9]*",
    "name": r"Debian [1-9][0-9]*",
    "time": r"[1-9]?[0-9] s|1\.[7-9] min|[2-9]\.[0-9] min|[1-9][0-9]+\.[0-9] min",
    "size": r"[0-9]\.[0-9] MB|10\.0 MB|[1-9][0-9]{1,2} MB|[1-9][0-9]*\.[0-9] GB",
}
WORDS = "zero one two three four five six seven eight nine ten eleven twelve".split()
FIGURE = re.compile(r"\{([a-z0-9]+)_([a-z]+)\}")
WIDTH = 100


def fail(message):
    sys.stderr.write("quick-start-figures: %s\n" % message)
    sys.exit(1)


def count(number):
    return WORDS[number] if number < len(WORDS) else str(number)


def time(seconds):
    return "%d s" % seconds if seconds < 100 else "%.1f min" % (seconds / 60)


def size(kib):
    megabytes = kib * 1024 / 1e6
    if megabytes < 10:
        return "%.1f MB" % megabytes
    if megabytes < 999.5:
        return "%d MB" % round(megabytes)
    return "%.1f GB" % (megabytes / 1000)


def read_figures(path):
    figures = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, _, value = line.rstrip("\n").partition(" ")
            if key:
                figures[key] = value
    return figures


def values(figures):
    """The template's figures from check-fresh.sh's record, or a failure naming what is missing."""
    def get(key):
        if key not in figures:
            fail("no figure %s: the quick start's figures take two fresh systems with two numbers "
                 "of jobs each and the run on the machine itself (check-fresh.sh --write-figures)" % key)
        return figures[key]

    def number(key):
        text = get(key)
        if not re.fullmatch(r"[0-9]+", text):
            fail("%s is %r, not a number" % (key, text))
        return int(text)

    jobs = get("jobs").split()
    systems = [(suite, get(suite + ".name")) for suite in get("suites").split()]
    if len(jobs) != 2 or len(systems) != 2:
        fail("the figures hold %d numbers of jobs and %d systems, not two of each" % (len(jobs), len(systems)))
    if number("host.skipped") != 0:
        fail("the run on the machine itself skipped %s parts of the suite: its figures are not "
             "the whole suite's (install what .ci/run installs)" % get("host.skipped"))
    loads = [float(value) for key, value in figures.items() if key.endswith(".load")]
    if not loads:
        fail("no load averages in the figures")
    bitmaps = {number("%s.%s.bitmaps" % (suite, j)) for suite, _ in systems for j in jobs}
    if len(bitmaps) != 1:
        fail("the fresh systems left different numbers of bitmaps: %s" % sorted(bitmaps))
    result = {
        "bitmaps_count": count(bitmaps.pop()),
        "a_jobs": jobs[0],
        "b_jobs": jobs[1],
        "buildtests_size": size(max(number("%s.%s.build-tests" % (suite, j)) for suite, _ in systems for j in jobs)),
        "wine64_size": size(number("host.wine64")),
        "wine32_size": size(number("host.wine32")),
        "npm_size": size(number("host.npm")),
        "cores_number": str(number("cores")),
        "loadlow_number": str(round(min(loads))),
        "loadhigh_number": str(round(max(loads))),
        "npmfetched_size": size(number("host.npm-fetched")),
        "host_jobs": str(number("host.jobs")),
        "hostfirst_time": time(number("host.first")),
        "hostsecond_time": time(number("host.second")),
        "made_size": size(number("host.made")),
    }
    for index, (suite, name) in enumerate(systems, 1):
        result["system%d_name" % index] = name
        for letter, j in zip("ab", jobs):
            for command in ("first", "second"):
                result["%s%d%s_time" % (letter, index, command)] = time(number("%s.%s.%s" % (suite, j, command)))
    return result


def text(figures):
    filled = values(figures)
    # A figure is not broken across lines: its blanks are held as NULs until the lines are made.
    paragraphs = [FIGURE.sub(lambda match: filled[match.group(1) + "_" + match.group(2)].replace(" ", "\0"), paragraph)
                  for paragraph in TEMPLATE]
    return "\n\n".join(textwrap.fill(paragraph, WIDTH, break_long_words=False, break_on_hyphens=False)
                       for paragraph in paragraphs).replace("\0", " ") + "\n"


def shape():
    """A pattern of the paragraphs with any figures of the right kinds, blanks as any white space."""
    def pattern(paragraph):
        parts = []
        last = 0
        for match in FIGURE.finditer(paragraph):
            parts.append(re.escape(paragraph[last:match.start()]))
            parts.append("(?:%s)" % KINDS[match.group(2)])
            last = match.end()
        parts.append(re.escape(paragraph[last:]))
        return "".join(parts).replace(r"\ ", " ").replace(" ", r"\s+")
    return re.compile(r"\s*" + r"\n\s*\n\s*".join(pattern(paragraph) for paragraph in TEMPLATE) + r"\s*")


def block(path):
    """The file's text before, between and after the markers, or a failure saying what is wrong."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    begins = [index for index, line in enumerate(lines) if line == BEGIN]
    ends = [index for index, line in enumerate(lines) if line == END]
    if len(begins) != 1 or len(ends) != 1 or begins[0] > ends[0]:
        fail("%s: not one line %r followed by one line %r" % (path, BEGIN, END))
    begin, end = begins[0], ends[0]
    return lines[:begin + 1], "\n".join(lines[begin + 1:end]), lines[end:]


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "text":
        sys.stdout.write(text(read_figures(arguments[1])))
    elif len(arguments) == 3 and arguments[0] == "write":
        before, _, after = block(arguments[1])
        written = text(read_figures(arguments[2]))
        with open(arguments[1], "w", encoding="utf-8") as file:
            file.write("\n".join(before) + "\n" + written + "\n".join(after))
    elif len(arguments) == 2 and arguments[0] == "check":
        _, between, _ = block(arguments[1])
        if not shape().fullmatch(between):
            fail("%s: the quick start's figures are not as tests/check-fresh.sh --write-figures writes "
                 "them (tests/quick-start-figures.py has their wording): run it again rather than "
                 "editing them" % arguments[1])
    else:
        fail("usage: quick-start-figures.py text FIGURES | write FILE FIGURES | check FILE")


if __name__ == "__main__":
    main(sys.argv[1:])
