#!/usr/bin/env python3
"""Tests of readme_contents.py on small Markdown files: the anchors it links, the differences
--check names, and the list --update writes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "readme_contents.py")

BODY = """## Build and test
### The demo: `vesk-host`
```sh
## not a heading: inside a code block
```
### Declared instances: `--manifest`
## Layout
### Notes
## Layout
"""
LIST = """- [Build and test](#build-and-test)
  - [The demo: `vesk-host`](#the-demo-vesk-host)
  - [Declared instances: `--manifest`](#declared-instances---manifest)
- [Layout](#layout)
  - [Notes](#notes)
- [Layout](#layout-1)
"""


def document(contents):
    return f"# Title\n\n<!-- contents -->\n{contents}<!-- /contents -->\n\n{BODY}"


def run(text, mode):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "README.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, mode, path], capture_output=True,
                                text=True)
        with open(path, encoding="utf-8") as f:
            return result.returncode, result.stdout.replace(path, "README.md"), f.read()


class ReadmeContents(unittest.TestCase):
    def test_a_list_in_step_passes(self):
        self.assertEqual(run(document(LIST), "--check"), (0, "", document(LIST)))

    def test_check_names_each_difference(self):
        lines = LIST.splitlines(keepends=True)
        for what, contents, named in [
                ("a heading left out", "".join(lines[:-1]), "lacks '- [Layout](#layout-1)'"),
                ("a heading that is gone", LIST + "- [Old](#old)\n",
                 "has '- [Old](#old)', which no heading gives"),
                ("headings out of order", "".join([lines[1], lines[0]] + lines[2:]),
                 "not in the order of the headings"),
                ("no list", "", "lacks '- [Build and test](#build-and-test)'")]:
            with self.subTest(what):
                status, out, text = run(document(contents), "--check")
                self.assertEqual(status, 1)
                self.assertIn(named, out)
                self.assertIn("Run: scripts/readme_contents.py --update README.md", out)
                self.assertEqual(text, document(contents))

    def test_update_writes_the_list_of_the_headings(self):
        self.assertEqual(run(document("- [Old](#old)\n"), "--update"), (0, "", document(LIST)))

    def test_a_file_without_markers_is_refused(self):
        status, out, _ = run(BODY, "--check")
        self.assertEqual((status, out),
                         (1, "README.md: expected one <!-- contents --> line, then one "
                             "<!-- /contents --> line\n"))


if __name__ == "__main__":
    unittest.main()
