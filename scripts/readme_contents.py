#!/usr/bin/env python3
"""Keeps the contents list at the top of a Markdown file in step with its headings.

The list sits between the lines "<!-- contents -->" and "<!-- /contents -->" and links every
"##" and "###" heading outside code blocks, by the anchor a Markdown renderer gives it.

  --check   exit 1, naming what differs, when the list is not what the headings give
  --update  write the list that the headings give

Exit status: 0 when the list agrees (or was written), 1 when it does not, 2 on bad usage.
"""

import argparse
import re
import sys

BEGIN = "<!-- contents -->"
END = "<!-- /contents -->"


def anchor(title, seen):
    """The anchor of a heading: lower case, punctuation but '-' and '_' dropped, blanks as '-',
    and '-1', '-2' ... after a repeat."""
    text = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
    count = seen.get(text, 0)
    seen[text] = count + 1
    return text if count == 0 else f"{text}-{count}"


def headings(lines):
    """(level, title) of every ## and ### heading outside code blocks."""
    found = []
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            m = re.match(r"(##|###) (.+?)\s*$", line)
            if m:
                found.append((len(m.group(1)), m.group(2)))
    return found


def contents(lines):
    seen = {}
    entries = []
    for level, title in headings(lines):
        # The link shows the heading's words: code spans keep their backticks.
        entries.append(f"{'  ' * (level - 2)}- [{title}](#{anchor(title, seen)})")
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--check", action="store_true", help="compare the list with the headings")
    group.add_argument("--update", action="store_true", help="write the list from the headings")
    parser.add_argument("file", help="the Markdown file, such as README.md")
    args = parser.parse_args()

    with open(args.file, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines.count(BEGIN) != 1 or lines.count(END) != 1 or lines.index(BEGIN) > lines.index(END):
        print(f"{args.file}: expected one {BEGIN} line, then one {END} line")
        return 1
    begin, end = lines.index(BEGIN), lines.index(END)
    have = lines[begin + 1:end]
    want = contents(lines[end + 1:])
    if args.update:
        if have != want:
            with open(args.file, "w", encoding="utf-8") as f:
                f.write("\n".join(lines[:begin + 1] + want + lines[end:]))
        return 0
    if have == want:
        return 0
    for line in have:
        if line not in want:
            print(f"{args.file}: the contents list has {line!r}, which no heading gives")
    for line in want:
        if line not in have:
            print(f"{args.file}: the contents list lacks {line!r}")
    if sorted(have) == sorted(want):
        print(f"{args.file}: the contents list is not in the order of the headings")
    print(f"Run: scripts/readme_contents.py --update {args.file}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
