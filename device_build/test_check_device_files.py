#!/usr/bin/env python3
"""Tests of check_device_files.py on copies of this tree's device files: the copy as it is
passes, the template renamed by the README's own commands passes, and each broken copy gets its
fault named.
"""

import contextlib
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_device_files  # noqa: E402

TOP = os.path.dirname(HERE)
# What the check reads: the device files, the HIDL package, and the library's sources for the
# names it publishes and sets.
COPIED = ("device/**/*", "interfaces/veskservice/1.0/*.hal", "libveskservice/**/*.cpp",
          "libveskservice/**/*.h")

TEMPLATE = "device/template"
DAEMON_TE = f"{TEMPLATE}/sepolicy/vesk_example_daemon.te"
SHARED_TE = "device/sepolicy/veskservice.te"


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def change(path, old, new):
    def edit(root):
        text = read(root, path)
        assert old in text, f"{old!r} is not in {path}"
        write(root, path, text.replace(old, new))
    return edit


def move(source, target):
    def edit(root):
        os.makedirs(os.path.dirname(os.path.join(root, target)), exist_ok=True)
        shutil.move(os.path.join(root, source), os.path.join(root, target))
    return edit


def copy(source, target):
    def edit(root):
        shutil.copy(os.path.join(root, source), os.path.join(root, target))
    return edit


def both(*edits):
    def edit(root):
        for e in edits:
            e(root)
    return edit


def rename_daemon():
    """The renaming that the README's checklist gives, run as it stands in the template's folder:
    the module, its files and its domain become acme_modemd."""
    with open(os.path.join(TOP, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    blocks = [b for b in re.findall(r"```sh\n(.*?)```", readme, re.DOTALL)
              if "vesk_example_daemon" in b and "acme_modemd" in b]
    assert len(blocks) == 1, "README.md: expected one sh block that renames the template"

    def edit(root):
        folder = os.path.join(root, TEMPLATE)
        subprocess.run(["bash", "-euc", blocks[0]], cwd=folder, check=True)
        # Nothing of the old name is left, in a file's name or in its text.
        left = subprocess.run(["grep", "-rl", "vesk_example_daemon", "."], cwd=folder,
                              capture_output=True, text=True).stdout
        left += "".join(glob.glob(os.path.join(folder, "**", "*vesk_example_daemon*"),
                                  recursive=True))
        assert not left, f"the README's renaming leaves the old name in: {left}"
    return edit


def drop_line(path, line):
    return change(path, line + "\n", "")


# (what is wrong, the change to the copy, a text the fault must hold; None: no fault)
CASES = [
    ("the template renamed as the checklist says", rename_daemon(), None),
    ("a renamed module whose policy keeps the old name",
     both(rename_daemon(),
          change(f"{TEMPLATE}/sepolicy/file_contexts", "acme_modemd", "vesk_example_daemon")),
     f"{TEMPLATE}/sepolicy/file_contexts does not label /vendor/bin/acme_modemd"),
    ("a manifest fragment that declares another instance",
     change(f"{TEMPLATE}/vesk_example_daemon.xml", "IVeskService/dm0", "IVeskService/dm9"),
     "the manifest fragments do not declare IVeskService/dm0"),
    ("an init script that starts another program",
     change(f"{TEMPLATE}/vesk_example_daemon.rc", "/vendor/bin/vesk_example_daemon",
            "/vendor/bin/other"),
     "no 'service vesk_example_daemon /vendor/bin/vesk_example_daemon'"),
    ("the daemon's domain in the shared folder",
     move(DAEMON_TE, "device/sepolicy/vesk_example_daemon.te"),
     "device/sepolicy/: declares the domain vesk_example_daemon"),
    ("the daemon's program labelled in the shared folder",
     move(f"{TEMPLATE}/sepolicy/file_contexts", "device/sepolicy/file_contexts"),
     "device/sepolicy/file_contexts labels /vendor/bin/vesk_example_daemon"),
    ("the properties labelled again in the daemon's folder",
     copy("device/sepolicy/property_contexts", f"{TEMPLATE}/sepolicy/property_contexts"),
     f"{TEMPLATE}/sepolicy/property_contexts: the shared device/sepolicy/property_contexts"),
    ("a shared type declared again in the daemon's folder",
     change(DAEMON_TE, "init_daemon_domain(vesk_example_daemon)\n",
            "init_daemon_domain(vesk_example_daemon)\n"
            "type vendor_modem_logmask_file, file_type, data_file_type;\n"),
     f"{TEMPLATE}/sepolicy/: declares vendor_modem_logmask_file"),
    ("a shared type declared only in the daemon's folder",
     both(drop_line(SHARED_TE, "type vesk_logmask_vndservice, vndservice_manager_type;"),
          change(DAEMON_TE, "init_daemon_domain(vesk_example_daemon)\n",
                 "init_daemon_domain(vesk_example_daemon)\n"
                 "type vesk_logmask_vndservice, vndservice_manager_type;\n")),
     "device/sepolicy/vndservice_contexts: com.zorvex.quelt.modem.logmasklibrary."
     "ILibveskserviceProxy/default has type vesk_logmask_vndservice, which no .te of "
     "device/sepolicy/ declares"),
    ("a program labelled with a type that is no domain's exec type",
     change(f"{TEMPLATE}/sepolicy/file_contexts", "vesk_example_daemon_exec", "vendor_file"),
     "labels /vendor/bin/vesk_example_daemon vendor_file, which is not the exec type"),
    ("a domain that init does not start",
     drop_line(DAEMON_TE, "init_daemon_domain(vesk_example_daemon)"),
     "no init_daemon_domain(vesk_example_daemon)"),
    ("a property that the library never sets",
     change("device/sepolicy/property_contexts", "vendor.sys.modem.logging.log_path ",
            "vendor.sys.modem.logging.log_path u:object_r:vendor_modem_logging_prop:s0 exact "
            "string\nvendor.sys.modem.logging.other "),
     "labels vendor.sys.modem.logging.other, which the library never sets"),
    ("no label for the mask folder",
     drop_line("device/sepolicy/file_contexts",
               "/data/vendor/modem_logmask(/.*)?      u:object_r:vendor_modem_logmask_file:s0"),
     "does not label /data/vendor/modem_logmask, the folder the init script makes"),
] + [
    (f"a domain without {rule}",
     drop_line(DAEMON_TE, rule.replace("DOMAIN", "vesk_example_daemon")),
     f"vesk_example_daemon lacks {rule.replace('DOMAIN', 'vesk_example_daemon')} {why}")
    for rule, why in check_device_files.DAEMON_RULES
]


def copy_tree(root):
    for pattern in COPIED:
        for path in glob.glob(os.path.join(TOP, pattern), recursive=True):
            if os.path.isfile(path):
                target = os.path.join(root, os.path.relpath(path, TOP))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy(path, target)


def run_check(edit=None):
    with tempfile.TemporaryDirectory() as root:
        copy_tree(root)
        if edit is not None:
            edit(root)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_device_files.check(root)
        return status, out.getvalue()


class DeviceFileChecks(unittest.TestCase):
    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(run_check(), (0, "DeviceBuild.device_files: ok\n"))

    def test_each_fault_is_named(self):
        for what, edit, fault in CASES:
            with self.subTest(what):
                status, out = run_check(edit)
                if fault is None:
                    self.assertEqual((status, out), (0, "DeviceBuild.device_files: ok\n"))
                else:
                    self.assertEqual(status, 1, out)
                    self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()
