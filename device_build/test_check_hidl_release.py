#!/usr/bin/env python3
"""Tests of check_hidl_release.py on small trees written for each case: the sound tree passes, and
each fault of current.txt and of the matrix fragment is named.
"""

import contextlib
import hashlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_hidl_release  # noqa: E402

SERVICE_HAL = "package t.root.pkg@1.0;\n\ninterface IVeskService {\n    ping();\n};\n"
CALLBACK_HAL = "package t.root.pkg@1.0;\n\ninterface ICallback {\n    pong();\n};\n"


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


CURRENT = f"""# a comment, kept
{digest(SERVICE_HAL)} t.root.pkg@1.0::IVeskService
{digest(CALLBACK_HAL)} t.root.pkg@1.0::ICallback
1111111111111111111111111111111111111111111111111111111111111111 other.pkg@2.0::IOther
"""

MATRIX = """<compatibility-matrix version="1.0" type="framework">
    <hal format="hidl" optional="true">
        <name>t.root.pkg</name>
        <version>1.0</version>
        <interface>
            <name>IVeskService</name>
            <instance>dm0</instance>
            <regex-instance>.*</regex-instance>
        </interface>
    </hal>
</compatibility-matrix>
"""

MANIFEST = """<manifest version="1.0" type="device">
    <hal format="hidl">
        <name>t.root.pkg</name>
        <transport>hwbinder</transport>
        <fqname>@1.0::IVeskService/dm0</fqname>
        <fqname>@1.0::IVeskService/radio_dm</fqname>
    </hal>
</manifest>
"""

SOUND = {
    "hidl/Android.bp": 'hidl_package_root {\n    name: "t.root",\n}\n',
    "hidl/pkg/1.0/Android.bp": """hidl_interface {
    name: "t.root.pkg@1.0",
    root: "t.root",
    srcs: [
        "IVeskService.hal",
        "ICallback.hal",
    ],
}
""",
    "hidl/pkg/1.0/IVeskService.hal": SERVICE_HAL,
    "hidl/pkg/1.0/ICallback.hal": CALLBACK_HAL,
    "hidl/current.txt": CURRENT,
    "device/vintf/matrix.xml": MATRIX,
    "device/daemon/manifest.xml": MANIFEST,
}


class HidlReleaseChecks(unittest.TestCase):
    def tree(self, changes=None, removed=()):
        files = dict(SOUND)
        files.update(changes or {})
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        for rel, text in files.items():
            if rel in removed:
                continue
            path = os.path.join(directory.name, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return directory.name

    def run_check(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = check_hidl_release.main(list(args))
        return status, out.getvalue()

    def test_sound_tree_passes(self):
        root = self.tree()
        self.assertEqual(self.run_check("hashes", root), (0, "DeviceBuild.hidl_hashes: ok\n"))
        self.assertEqual(self.run_check("matrix", root), (0, "DeviceBuild.hidl_matrix: ok\n"))

    def test_hash_faults_are_named(self):
        changed = SERVICE_HAL.replace("ping();", "ping();\n    pingAgain();")
        cases = [
            ("a .hal changed", {"hidl/pkg/1.0/IVeskService.hal": changed}, (),
             "the .hal of t.root.pkg@1.0::IVeskService changed: its hash is now "
             + digest(changed)),
            ("no current.txt", {}, ("hidl/current.txt",),
             "hidl/current.txt: missing; hidl-gen would give every interface of t.root.pkg@1.0 "
             "an all-zero hash"),
            ("an interface without its line",
             {"hidl/current.txt": CURRENT.replace("::ICallback", "::ICallbackOld")}, (),
             "no hash of t.root.pkg@1.0::ICallback"),
            ("a line for a removed .hal",
             {"hidl/current.txt": CURRENT + f"{digest('x')} t.root.pkg@1.0::IGone\n"}, (),
             "t.root.pkg@1.0::IGone has a hash but no .hal file"),
            ("a malformed line", {"hidl/current.txt": CURRENT + "abc t.root.pkg@1.0::IX\n"}, (),
             "hidl/current.txt:5: not a 'HASH package@version::Interface' line"),
        ]
        for name, changes, removed, fault in cases:
            with self.subTest(name):
                status, out = self.run_check("hashes", self.tree(changes, removed))
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)

    def test_update_writes_the_hashes_and_keeps_other_lines(self):
        changed = SERVICE_HAL.replace("ping();", "ping(int32_t n);")
        root = self.tree({"hidl/pkg/1.0/IVeskService.hal": changed})
        self.assertEqual(self.run_check("hashes", "--update", root)[0], 0)
        with open(os.path.join(root, "hidl/current.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), f"""# a comment, kept
1111111111111111111111111111111111111111111111111111111111111111 other.pkg@2.0::IOther
{digest(CALLBACK_HAL)} t.root.pkg@1.0::ICallback
{digest(changed)} t.root.pkg@1.0::IVeskService
""")
        self.assertEqual(self.run_check("hashes", root)[0], 0)

    def test_matrix_faults_are_named(self):
        path = "device/vintf/matrix.xml"
        cases = [
            ("optional left to its default", MATRIX.replace(' optional="true"', ""),
             'does not say optional="true"'),
            ("required", MATRIX.replace('optional="true"', 'optional="false"'),
             'does not say optional="true"'),
            ("only dm0", MATRIX.replace("<regex-instance>.*</regex-instance>", ""),
             "no matrix of device/vintf/ matches t.root.pkg@1.0::IVeskService/radio_dm, which "
             "device/daemon/manifest.xml declares"),
            ("names of a pattern only",
             MATRIX.replace("<regex-instance>.*</regex-instance>",
                            "<regex-instance>dm[0-9]|radio_dm</regex-instance>"),
             "matches t.root.pkg@1.0::IVeskService/modem_2, which a daemon may register"),
            ("another version", MATRIX.replace("<version>1.0</version>", "<version>2.0</version>"),
             "has no <version> that takes 1.0"),
            ("another package", MATRIX.replace("<name>t.root.pkg</name>", "<name>t.other</name>"),
             "<hal> t.other is no HIDL package of this tree"),
            ("an AIDL hal", MATRIX.replace('format="hidl"', 'format="aidl"'),
             'is not format="hidl"'),
            ("a level", MATRIX.replace('type="framework"', 'type="framework" level="5"'),
             "a fragment has no level"),
            ("a device matrix", MATRIX.replace('type="framework"', 'type="device"'),
             'the root is not <compatibility-matrix version="1.0" type="framework">'),
            ("an unknown element", MATRIX.replace("<version>", "<transport>hwbinder</transport>"
                                                  "<version>"),
             "has <transport>, which a HIDL matrix HAL has not"),
            ("an interface of no package", MATRIX.replace("<name>IVeskService</name>",
                                                          "<name>IOther</name>"),
             "IOther is no interface of t.root.pkg@1.0"),
            ("a bad pattern", MATRIX.replace(".*</regex", "(*</regex"), "regex-instance '(*'"),
        ]
        for name, matrix, fault in cases:
            with self.subTest(name):
                status, out = self.run_check("matrix", self.tree({path: matrix}))
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)

    def test_no_matrix_fragment_is_a_fault(self):
        status, out = self.run_check("matrix", self.tree(removed=("device/vintf/matrix.xml",)))
        self.assertEqual(status, 1, out)
        self.assertIn("device/vintf/: no framework compatibility matrix fragment", out)


if __name__ == "__main__":
    unittest.main()
