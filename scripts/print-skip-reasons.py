#!/usr/bin/env python3
"""Prints each test that CTest skipped and the reason it gave, from CTest's JUnit report
(ctest --output-junit FILE).

A GoogleTest case skipped with GTEST_SKIP() << "why" prints "FILE:LINE: Skipped" and then its
message; any other test's reason is its last line of output. Prints nothing when no test was
skipped.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

GTEST_SKIP = re.compile(r"^(.+:\d+): Skipped$")


def reason(output):
    """The reason a skipped test's output gives."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        m = GTEST_SKIP.match(line)
        if m:
            message = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text.strip():
                    message.append(text.strip())
            return f"{' '.join(message) or 'no reason given'} ({m.group(1)})"
    said = [t.strip() for t in lines if t.strip()]
    return said[-1] if said else "no reason given"


def skipped_tests(report):
    """(name, reason) of every skipped test in the JUnit report, in its order."""
    found = []
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.find("system-out")
        found.append((case.get("name", "?"), reason(out.text if out is not None and out.text else "")))
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: print-skip-reasons.py JUNIT_REPORT", file=sys.stderr)
        return 2
    try:
        found = skipped_tests(argv[1])
    except (OSError, ElementTree.ParseError) as e:
        print(f"print-skip-reasons.py: {argv[1]}: {e}", file=sys.stderr)
        return 1
    if found:
        print("Skipped, and why:")
        for name, why in found:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
