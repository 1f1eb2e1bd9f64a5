#!/usr/bin/env python3
"""Prints each test that CTest skipped, with the reason it gave, from CTest's LastTest.log.

A GoogleTest case skipped with GTEST_SKIP() << "why" gives "FILE:LINE: Skipped" and then its
message; another test gives its last line of output. Prints nothing when no test was skipped.
"""
import re
import sys

START = re.compile(r"^\d+/\d+ Testing: (.+)$")
GTEST_SKIP = re.compile(r"^(.+:\d+): Skipped$")


def skipped_tests(lines):
    """(name, reason) of every skipped test, in log order."""
    found = []
    name, output, in_output, reason_lines = None, [], False, None
    for line in lines:
        line = line.rstrip("\n")
        m = START.match(line)
        if m:
            name, output, in_output = m.group(1), [], False
            continue
        if name is None:
            continue
        if line == "Output:":
            in_output = True
            continue
        if line == "<end of output>":
            in_output = False
            continue
        if in_output:
            output.append(line)
            continue
        if line.startswith("Skip regular expression found in output") or line == "Test Skipped.":
            found.append((name, reason(output)))
            name = None
    return found


def reason(output):
    for i, line in enumerate(output):
        m = GTEST_SKIP.match(line)
        if m:
            message = []
            for text in output[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                message.append(text.strip())
            said = " ".join(t for t in message if t) or "no reason given"
            return f"{said} ({m.group(1)})"
    said = [t.strip() for t in output if t.strip() and not t.startswith("-----")]
    return said[-1] if said else "no reason given"


def main(argv):
    if len(argv) != 2:
        print("usage: print-skip-reasons.py LastTest.log", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8", errors="replace") as log:
            found = skipped_tests(log)
    except OSError as e:
        print(f"print-skip-reasons.py: {e}", file=sys.stderr)
        return 1
    if found:
        print("Skipped, and why:")
        for name, why in found:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
