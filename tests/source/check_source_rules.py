#!/usr/bin/python3
"""Rules of the code's shape that a compiler cannot check, over src/:

- the command line never answers dialogs or reads status from message text;
- nothing compares against a "cancelled" text, draws progress on a surface, or writes through
  an unchecked std::ofstream;
- numerics and file formats never reach the global Ui;
- no function is longer than 60 lines, data tables aside.

Usage: check_source_rules.py SOURCE_ROOT. Prints each breach, exits 1 when there is one."""

import os
import re
import sys

FUNCTION_LIMIT = 60
# Functions that are tables of data (menu texts, option tables, usage texts), not procedures.
DATA_TABLES = {
    "HelpTexts",
    "BuildMenu",
    "RandomMpiUsage",
    "ValuedOptions",
    "PaddedOptions",
    "Rows",  # the table of exchange formats
}

# Places that still break a rule, each named; the list only shrinks.
KNOWN = set()

BANNED = [
    # (folders under src/, pattern, why)
    (["cli"], r"AnswerField|AnswerOpen|AnswerSave|Messages\(\)",
     "kalder-cli builds Options from flags and reads the Outcome"),
    ([""], r"\"cancelled\"", "a cancelled run says so in its Outcome's status"),
    ([""], r"ProgressSurface", "progress is a platform::Progress passed in"),
    ([""], r"std::ofstream", "files are written through platform's checked writers"),
    (["spectral", "random_media", "volume", "regional", "readers", "exchange"],
     r"GetUi\(\)|RunDialog\(|MessageBox\(|BusyCursor",
     "numerics and formats know no Ui: they report in their Outcome or to the LoadDialogue"),
]


def sources(root, folder):
    base = os.path.join(root, folder)
    for d, _, files in os.walk(base):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                yield os.path.join(d, f)


def banned_uses(root):
    for folders, pattern, why in BANNED:
        rx = re.compile(pattern)
        for folder in folders:
            for path in sources(root, folder):
                for n, line in enumerate(open(path, errors="replace"), 1):
                    rel = os.path.relpath(path, root)
                    if rx.search(line) and (rel, rx.search(line).group(0).rstrip("()")) not in KNOWN:
                        yield f"{rel}:{n}: {pattern}: {why}"


def signature_start(lines, brace):
    s = brace - 1
    while s > 0:
        prev = lines[s - 1]
        if (not prev.strip() or prev.rstrip().endswith((";", "}", "*/"))
                or prev.lstrip().startswith("//") or prev.startswith("#")):
            break
        s -= 1
    return s


def function_name(signature):
    m = re.search(r"([A-Za-z_][A-Za-z_0-9:~]*)\s*\(", signature)
    return m.group(1).split("::")[-1] if m else signature


def long_functions(root):
    # clang-formatted code: a definition's body opens and closes with a brace at column 0
    for path in sources(root, ""):
        lines = open(path, errors="replace").read().split("\n")
        i = 0
        while i < len(lines):
            if lines[i] == "{":
                start = signature_start(lines, i)
                end = i + 1
                while end < len(lines) and lines[end] not in ("}", "};"):
                    end += 1
                length = end - start + 1
                name = function_name(" ".join(lines[start:i]))
                rel = os.path.relpath(path, root)
                if length > FUNCTION_LIMIT and name not in DATA_TABLES and (rel, name) not in KNOWN:
                    yield (f"{rel}:{start + 1}: {name} has {length} "
                           f"lines (at most {FUNCTION_LIMIT})")
                i = end
            i += 1


def main():
    root = sys.argv[1]
    breaches = list(banned_uses(root)) + list(long_functions(root))
    for b in breaches:
        print(b)
    print(f"{len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
