#!/usr/bin/env python3
"""Tests of check_libbinder_ndk.py on small tables, sources and shared objects built for each case:
a sound set passes, and each fault is named with the place that shows it.
"""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_libbinder_ndk  # noqa: E402

TABLE = """# a comment
oldest-claimed 12L 32

ABinderProcess_isThreadPoolStarted   LIBBINDER_NDK34  34  weak    systemapi llndk
AServiceManager_waitForService       LIBBINDER_NDK31  31  strong  apex llndk
AStatus_newOk                        LIBBINDER_NDK    29  strong
"""

# Calls the listed functions as the table says: the newer one weakly, and only when present.
SOUND_C = """#include <stdbool.h>
extern bool ABinderProcess_isThreadPoolStarted(void) __attribute__((weak));
extern void* AStatus_newOk(void);
extern void* AServiceManager_waitForService(const char*);
int start(void) {
    if (ABinderProcess_isThreadPoolStarted != 0 && ABinderProcess_isThreadPoolStarted()) return 1;
    return AStatus_newOk() != 0 && AServiceManager_waitForService("x") != 0;
}
"""


class CheckLibbinderNdk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.sources = os.path.join(self.root, "src")
        os.makedirs(self.sources)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def build(self, name, c_text):
        """A shared object of the C text, its libbinder_ndk functions left undefined."""
        source = self.write(name + ".c", c_text)
        out = os.path.join(self.root, name + ".so")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", out, source], check=True)
        return out

    def run_check(self, table=TABLE, binaries=(), sources=True):
        args = ["--table", self.write("table.txt", table)]
        if sources:
            args += ["--sources", self.sources]
        for b in binaries:
            args += ["--binary", b]
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = check_libbinder_ndk.main(args)
        return status, out.getvalue()

    def test_sound_calls_pass(self):
        self.write("src/Start.cpp", SOUND_C)
        status, out = self.run_check(binaries=[self.build("sound", SOUND_C)])
        self.assertEqual((status, out), (0, "DeviceBuild.libbinder_ndk: ok\n"))

    def test_faults_are_named_where_they_show(self):
        cases = [
            ("a source names an unlisted function",
             {"src/Extra.cpp": "void f() {\n  AIBinder_setRequestingSid(nullptr, true);\n}\n"},
             SOUND_C, TABLE,
             "src/Extra.cpp:2: AIBinder_setRequestingSid is not in"),
            ("a binary calls an unlisted function", {},
             SOUND_C + "extern void AParcel_delete(void*);\nvoid g(void) { AParcel_delete(0); }\n",
             TABLE, ".so: AParcel_delete is not in"),
            ("a function newer than the oldest release, not weak", {}, SOUND_C,
             TABLE.replace("34  weak", "34  strong"),
             "ABinderProcess_isThreadPoolStarted (LIBBINDER_NDK34, API 34) is not in the vendor "
             "stub of 12L (API 32)"),
            ("a weak one referred to strongly", {},
             SOUND_C.replace(" __attribute__((weak))", ""), TABLE,
             ".so: refers to ABinderProcess_isThreadPoolStarted strongly, but the table has it "
             "weak"),
        ]
        for name, sources, c_text, table, fault in cases:
            with self.subTest(name):
                shutil.rmtree(self.sources)
                os.makedirs(self.sources)
                for rel, text in sources.items():
                    self.write(rel, text)
                status, out = self.run_check(table, [self.build("lib", c_text)])
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)
                self.assertEqual(out.count("\n"), 2, out)  # the one fault and the summary

    def test_a_newer_oldest_release_needs_no_weak_reference(self):
        table = TABLE.replace("12L 32", "14 34").replace("34  weak", "34  strong")
        status, out = self.run_check(table, [self.build("strong", SOUND_C.replace(
            " __attribute__((weak))", ""))], sources=False)
        self.assertEqual(status, 0, out)

    def test_bad_tables_are_refused(self):
        cases = [
            ("no oldest release", TABLE.replace("oldest-claimed 12L 32", ""), "no 'oldest-claimed"),
            ("level of another section", TABLE.replace("31  strong", "33  strong"),
             "section LIBBINDER_NDK31 is of API level 31, not 33"),
            ("first section with a level",
             TABLE.replace("LIBBINDER_NDK    29", "LIBBINDER_NDK    30"),
             "section LIBBINDER_NDK is of API level 29, not 30"),
            ("unknown use", TABLE.replace("29  strong", "29  lazy"), "use must be strong or weak"),
            ("listed twice", TABLE + "AStatus_newOk LIBBINDER_NDK 29 strong\n", "listed twice"),
        ]
        for name, table, error in cases:
            with self.subTest(name):
                self.write("src/Start.cpp", SOUND_C)
                status, out = self.run_check(table)
                self.assertEqual(status, 2, out)
                self.assertIn(error, out)


if __name__ == "__main__":
    unittest.main()
