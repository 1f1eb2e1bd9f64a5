#!/usr/bin/env python3
"""scripts/print-skip-reasons.py on JUnit reports as ctest writes them."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                      "print-skip-reasons.py")

REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="t" tests="5" failures="0" disabled="0" skipped="3">
\t<testcase name="suite.Case.Unreadable" classname="suite" status="run">
\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
\t\t<system-out>Running main() from gmock_main.cc
[ RUN      ] Case.Unreadable
/src/tests/a_test.cpp:42: Skipped
root reads files
  whatever their mode
[  SKIPPED ] Case.Unreadable (0 ms)
[  SKIPPED ] 1 test, listed below:
</system-out>
\t</testcase>
\t<testcase name="passer" classname="passer" status="run">
\t\t<system-out>[  SKIPPED ] looks like a skip, is not one
</system-out>
\t</testcase>
\t<testcase name="verify_script" classname="verify_script" status="notrun">
\t\t<skipped message="SKIP_RETURN_CODE=77"/>
\t\t<system-out>checking the desk
shellcheck is not installed &amp; cannot be
</system-out>
\t</testcase>
\t<testcase name="silent" classname="silent" status="notrun">
\t\t<skipped message="SKIP_RETURN_CODE=77"/>
\t</testcase>
\t<testcase name="failer" classname="failer" status="fail">
\t\t<failure message="Failed"/>
\t\t<system-out>/src/b.cpp:1: Skipped
</system-out>
\t</testcase>
</testsuite>
"""


def run(text):
    with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        return subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
    finally:
        os.unlink(path)


class PrintSkipReasonsTest(unittest.TestCase):
    def test_lists_each_skipped_test_with_its_reason(self):
        result = run(REPORT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout,
                         "Skipped, and why:\n"
                         "  suite.Case.Unreadable: root reads files whatever their mode"
                         " (/src/tests/a_test.cpp:42)\n"
                         "  verify_script: shellcheck is not installed & cannot be\n"
                         "  silent: no reason given\n")

    def test_prints_nothing_without_a_skipped_test(self):
        result = run('<testsuite><testcase name="a" status="run"/></testsuite>')
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_report_that_cannot_be_read_fails(self):
        result = run("<testsuite>")
        self.assertEqual(result.returncode, 1)
        self.assertIn("print-skip-reasons.py: ", result.stderr)


if __name__ == "__main__":
    unittest.main()
