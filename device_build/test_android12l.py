#!/usr/bin/env python3
"""Tests of android12l.py: on a small tree, exactly the quoted -V<N>-ndk names of the tree's own
AIDL interfaces become -ndk_platform, once; on a copy of this tree's Android.bp files, every module
that links the NDK library links the _platform one afterwards and the files stay as bpfmt formats
them.

    test_android12l.py SOURCE_DIR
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
import android12l  # noqa: E402
import blueprint  # noqa: E402

SOURCE_DIR = None

INTERFACE = """aidl_interface {
    name: "t.iface",
    srcs: ["t/iface/IT.aidl"],
}
"""

# A library that names the NDK library twice, in words in a comment, and other names that stay.
LIBRARY = """// Links t.iface-V1-ndk, which becomes the _platform one on 12L.
cc_library {
    name: "libt",
    shared_libs: [
        "t.iface-V1-ndk",
        "t.iface-V1-cpp",
        "other.iface-V1-ndk",
    ],
    export_shared_lib_headers: ["t.iface-V1-ndk"],
}
"""

LIBRARY_ON_12L = """// Links t.iface-V1-ndk, which becomes the _platform one on 12L.
cc_library {
    name: "libt",
    shared_libs: [
        "t.iface-V1-ndk_platform",
        "t.iface-V1-cpp",
        "other.iface-V1-ndk",
    ],
    export_shared_lib_headers: ["t.iface-V1-ndk_platform"],
}
"""


def run(*args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
        status = android12l.main(list(args))
    return status, out.getvalue()


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        return f.read()


def ndk_users(root, suffix):
    """module name -> the libraries it names that end in suffix, over the tree's Android.bp."""
    users = {}
    for path in android12l.android_bp_files(root):
        for m in blueprint.parse(path):
            named = set()
            for value in m.props.values():
                if isinstance(value, list):
                    named |= {v for v in value if isinstance(v, str) and v.endswith(suffix)}
            if named:
                users[m.name] = named
    return users


class SmallTree(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        write_tree(self.root, {"interfaces/Android.bp": INTERFACE, "lib/Android.bp": LIBRARY})

    def tearDown(self):
        self.dir.cleanup()

    def test_renames_only_the_tree_interfaces_quoted_ndk_names_once(self):
        self.assertEqual(run("--check", self.root)[0], 1)
        status, out = run(self.root)
        self.assertEqual(status, 0, out)
        self.assertIn("lib/Android.bp: 2 -ndk libraries renamed -ndk_platform", out)
        self.assertEqual(read(self.root, "lib/Android.bp"), LIBRARY_ON_12L)
        self.assertEqual(read(self.root, "interfaces/Android.bp"), INTERFACE)
        # Run again, nothing is left to rename.
        self.assertEqual(run(self.root), (0, ""))
        self.assertEqual(read(self.root, "lib/Android.bp"), LIBRARY_ON_12L)
        self.assertEqual(run("--check", self.root), (0, ""))

    def test_a_tree_without_an_aidl_interface_is_refused(self):
        os.remove(os.path.join(self.root, "interfaces/Android.bp"))
        status, out = run(self.root)
        self.assertEqual(status, 2)
        self.assertIn("no aidl_interface", out)
        self.assertEqual(read(self.root, "lib/Android.bp"), LIBRARY)


class ThisTree(unittest.TestCase):
    def test_every_user_of_the_ndk_library_links_the_platform_one(self):
        with tempfile.TemporaryDirectory() as copy:
            for path in android12l.android_bp_files(SOURCE_DIR):
                rel = os.path.relpath(path, SOURCE_DIR)
                os.makedirs(os.path.join(copy, os.path.dirname(rel)), exist_ok=True)
                shutil.copy(path, os.path.join(copy, rel))
            before = ndk_users(copy, "-ndk")
            self.assertTrue(before, "no module of the tree links an NDK library")
            status, out = run(copy)
            self.assertEqual(status, 0, out)
            self.assertEqual(run("--check", copy), (0, ""))
            after = ndk_users(copy, "-ndk_platform")
            self.assertEqual(after, {m: {n + "_platform" for n in names}
                                     for m, names in before.items()})
            self.assertEqual(ndk_users(copy, "-ndk"), {})
            files = sorted(android12l.android_bp_files(copy))
            fix = subprocess.run(["bpfix", "-l", *files], capture_output=True, text=True)
            self.assertEqual((fix.returncode, fix.stdout + fix.stderr), (0, ""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    SOURCE_DIR = os.path.abspath(sys.argv.pop())
    unittest.main()
