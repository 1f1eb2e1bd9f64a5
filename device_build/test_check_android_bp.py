#!/usr/bin/env python3
"""Tests of check_android_bp.py on small trees written for each case: the license, package and
visibility checks of `modules`, and the pairing of modules with CMake targets of `sources`. Each
check must pass the sound tree and name the fault of each broken one.
"""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_android_bp  # noqa: E402

PACKAGE = 'package {\n    default_applicable_licenses: ["t_license"],\n}\n\n'
LIB = PACKAGE + """cc_library_static {
    name: "libt_lib",
    defaults: ["t_defaults"],
}
"""

# A tree as this one is built: the top package keeps modules to the tree, the license is visible
# to every folder, lib/ holds a library for the tree and app/ a program that uses it.
SOUND = {
    "LICENSE": "the license text\n",
    "Android.bp": """package {
    default_applicable_licenses: ["t_license"],
    default_visibility: [":__subpackages__"],
}

license {
    name: "t_license",
    visibility: [":__subpackages__"],
    license_kinds: ["SPDX-license-identifier-Apache-2.0"],
    license_text: ["LICENSE"],
}

cc_defaults {
    name: "t_defaults",
    vendor: true,
}
""",
    "lib/Android.bp": LIB,
    "app/Android.bp": PACKAGE + """cc_binary {
    name: "t_app",
    defaults: ["t_defaults"],
    visibility: ["//visibility:public"],
    static_libs: ["libt_lib"],
}
""",
}



def change(path, old, new):
    def edit(files):
        assert old in files[path], f"{old!r} is not in {path}"
        files[path] = files[path].replace(old, new)
    return edit


def drop(path):
    def edit(files):
        del files[path]
    return edit


def add(path, text):
    def edit(files):
        files[path] = text
    return edit


def both(*edits):
    def edit(files):
        for e in edits:
            e(files)
    return edit


# (what is wrong, the change to the sound tree, a text the fault must hold; None: no fault)
CASES = [
    ("a folder without a package block",
     change("lib/Android.bp", PACKAGE, ""), "lib/Android.bp: no package block"),
    ("a package block after the module",
     add("lib/Android.bp", LIB[len(PACKAGE):] + "\n" + PACKAGE),
     "the package block comes after a module"),
    ("two package blocks",
     change("lib/Android.bp", PACKAGE, PACKAGE + PACKAGE), "a second package block"),
    ("a package block with a name",
     change("lib/Android.bp", "package {\n", 'package {\n    name: "lib",\n'),
     "a package block sets name"),
    ("a package block without licenses",
     change("lib/Android.bp", '    default_applicable_licenses: ["t_license"],\n', ""),
     "names no default_applicable_licenses"),
    ("a license that no module defines",
     change("lib/Android.bp", '["t_license"]', '["other_license"]'),
     "default_applicable_licenses other_license is no license module"),
    ("a license text that is missing",
     drop("LICENSE"), "license_text LICENSE of t_license does not exist"),
    ("a license without kinds",
     change("Android.bp", '    license_kinds: ["SPDX-license-identifier-Apache-2.0"],\n', ""),
     "license t_license names no license_kinds"),
    ("a license that only the top package may see",
     change("Android.bp", 'visibility: [":__subpackages__"],\n    license_kinds',
            'visibility: [":__pkg__"],\n    license_kinds'),
     "lib/ uses t_license (default_applicable_licenses)"),
    ("a library kept to its own folder",
     change("lib/Android.bp", '    name: "libt_lib",\n',
            '    name: "libt_lib",\n    visibility: [":__subpackages__"],\n'),
     "app/ uses libt_lib (static_libs)"),
    ("a folder whose modules are private",
     change("lib/Android.bp", PACKAGE,
            PACKAGE.replace("],\n}", '],\n    default_visibility: ["//visibility:private"],\n}')),
     "app/ uses libt_lib (static_libs)"),
    ("a module made public in a private folder",
     both(change("lib/Android.bp", PACKAGE,
                 PACKAGE.replace("],\n}",
                                 '],\n    default_visibility: ["//visibility:private"],\n}')),
          change("lib/Android.bp", '    name: "libt_lib",\n',
                 '    name: "libt_lib",\n    visibility: ["//visibility:public"],\n')),
     None),
    # lib/sub/ sets no default of its own: the closest ancestor's (lib/'s, private) rules, not the
    # top's.
    ("a folder below a private one",
     both(change("lib/Android.bp", PACKAGE,
                 PACKAGE.replace("],\n}",
                                 '],\n    default_visibility: ["//visibility:private"],\n}')),
          change("lib/Android.bp", '"libt_lib"', '"libt_other"'),
          add("lib/sub/Android.bp", LIB)),
     "app/ uses libt_lib (static_libs) of lib/sub/Android.bp, but the default_visibility of "
     "lib/Android.bp"),
    ("a folder below the top, with the top's rules",
     both(drop("lib/Android.bp"), add("lib/sub/Android.bp", LIB)), None),
    ("defaults that only their own folder may take",
     change("Android.bp", "    vendor: true,\n",
            '    vendor: true,\n    defaults_visibility: ["//visibility:private"],\n'),
     "lib/ uses t_defaults (defaults)"),
    ("visibility on a defaults module",
     change("Android.bp", "    vendor: true,\n",
            '    vendor: true,\n    visibility: ["//visibility:public"],\n'),
     "t_defaults sets visibility, which Soong passes on"),
    ("a rule with a path of the platform tree",
     change("app/Android.bp", '"//visibility:public"', '"//vendor/acme:__subpackages__"'),
     "rule '//vendor/acme:__subpackages__' is not one this tree uses"),
    ("public combined with another rule",
     change("app/Android.bp", '"//visibility:public"', '"//visibility:public", ":__pkg__"'),
     "//visibility:public of visibility cannot be combined"),
    ("an override that does not come first",
     change("app/Android.bp", '"//visibility:public"', '":__pkg__", "//visibility:override"'),
     "//visibility:override of visibility may only start"),
    ("an empty visibility",
     change("app/Android.bp", '["//visibility:public"]', "[]"), "visibility holds no rule"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_android_bp.check_modules(root)
        return status, out.getvalue()


class PackageAndVisibilityChecks(unittest.TestCase):
    def test_sound_tree_passes(self):
        status, out = run_check(SOUND)
        self.assertEqual((status, out), (0, "DeviceBuild.modules: ok\n"))

    def test_each_fault_is_named(self):
        for what, edit, fault in CASES:
            with self.subTest(what):
                files = dict(SOUND)
                edit(files)
                status, out = run_check(files)
                if fault is None:
                    self.assertEqual((status, out), (0, "DeviceBuild.modules: ok\n"))
                else:
                    self.assertEqual(status, 1, out)
                    self.assertIn(fault, out)


# The pairing of Android.bp modules with CMake targets: libt_lib pairs by its name; libt_all is
# built by the host as two targets, which a "device" line of the map pairs with it; t_tool is
# host-only.
PAIRING_BP = PACKAGE + """cc_library_static {
    name: "libt_lib",
    srcs: ["a.cpp"],
}

cc_library_shared {
    name: "libt_all",
    srcs: ["b.cpp", "c.cpp"],
}
"""
PAIRING_FILES = {"lib/Android.bp": PAIRING_BP, "lib/a.cpp": "", "lib/b.cpp": "", "lib/c.cpp": "",
                 "lib/tool.cpp": ""}
PAIRING_TARGETS = [
    {"name": "libt_lib", "type": "STATIC_LIBRARY", "sources": ["a.cpp", "a.h"]},
    {"name": "libt_all", "type": "SHARED_LIBRARY", "sources": ["b.cpp"]},
    {"name": "t_all_part", "type": "STATIC_LIBRARY", "sources": ["c.cpp"]},
    {"name": "t_tool", "type": "EXECUTABLE", "sources": ["tool.cpp"]},
]
PAIRING_MAP = "device libt_all libt_all t_all_part\nhost t_tool a tool of the desk\n"


def drop_target(name):
    def edit(files, targets, lines):
        targets[:] = [t for t in targets if t["name"] != name]
    return edit


def rename_target(old, new):
    def edit(files, targets, lines):
        next(t for t in targets if t["name"] == old)["name"] = new
    return edit


def target_source(name, source):
    def edit(files, targets, lines):
        next(t for t in targets if t["name"] == name)["sources"].append(source)
    return edit


def map_line(line, keep=True):
    def edit(files, targets, lines):
        if keep:
            lines.append(line)
        else:
            lines.remove(line)
    return edit


def module_text(old, new):
    def edit(files, targets, lines):
        files["lib/Android.bp"] = files["lib/Android.bp"].replace(old, new)
    return edit


# (what is wrong, the change to the sound pairing, a text the fault must hold)
PAIRING_CASES = [
    ("a module whose target has another name",
     rename_target("libt_lib", "t_lib"),
     "cc_library_static libt_lib is paired with no CMake target: name its CMake target libt_lib"),
    ("a target that nothing pairs",
     map_line("host t_tool a tool of the desk", keep=False),
     "CMake target t_tool (EXECUTABLE, lib/) has no device module"),
    ("a map line that the names already say",
     map_line("device libt_lib libt_lib"),
     "'device libt_lib libt_lib' pairs what the names pair already; drop the line"),
    ("a source that only the module builds",
     drop_target("t_all_part"),
     "lib/c.cpp is in module libt_all (lib/Android.bp) but not in CMake target(s) libt_all"),
    ("a source that only the target builds",
     target_source("libt_lib", "extra.cpp"),
     "lib/extra.cpp is in CMake target(s) libt_lib but not in module libt_lib"),
    ("a host line for a target that is gone",
     map_line("host t_gone once a tool"),
     "the host build has no CMake target t_gone; drop the stale entry"),
    ("a target listed both as paired and as host-only",
     map_line("host libt_lib a mistake"),
     "CMake target libt_lib is listed as device and host in module_map.txt"),
    ("a device line for a module that does not exist",
     module_text('"libt_all"', '"libt_every"'),
     "no Android.bp defines a module libt_all"),
]


def run_pairing(files, targets, lines):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        targets_file = os.path.join(root, "targets.json")
        with open(targets_file, "w", encoding="utf-8") as f:
            json.dump([dict(t, source_dir=os.path.join(root, "lib")) for t in targets], f)
        map_file = os.path.join(root, "module_map.txt")
        with open(map_file, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        saved = check_android_bp.MAP_FILE
        check_android_bp.MAP_FILE = map_file
        try:
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = check_android_bp.check_sources(root, targets_file)
        finally:
            check_android_bp.MAP_FILE = saved
        return status, out.getvalue()


def sound_pairing():
    return (dict(PAIRING_FILES), [dict(t, sources=list(t["sources"])) for t in PAIRING_TARGETS],
            PAIRING_MAP.splitlines())


class SourcePairingChecks(unittest.TestCase):
    def test_sound_pairing_passes(self):
        status, out = run_pairing(*sound_pairing())
        self.assertEqual(status, 0, out)
        self.assertIn("compared: libt_lib = libt_lib: 1 source(s)", out)
        self.assertIn("compared: libt_all = libt_all + t_all_part: 2 source(s)", out)
        self.assertIn("host-only: t_tool (a tool of the desk)", out)

    def test_each_fault_is_named(self):
        for what, edit, fault in PAIRING_CASES:
            with self.subTest(what):
                files, targets, lines = sound_pairing()
                edit(files, targets, lines)
                status, out = run_pairing(files, targets, lines)
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)


# A tree with a folder that products copy out of it (tmpl/): its daemon uses a public library of
# the tree and the platform's, under the tree's license, which is public.
COPYABLE = dict(SOUND)
COPYABLE["Android.bp"] = SOUND["Android.bp"].replace(
    'name: "t_license",\n    visibility: [":__subpackages__"]',
    'name: "t_license",\n    visibility: ["//visibility:public"]')
COPYABLE["pub/Android.bp"] = PACKAGE + """cc_library_shared {
    name: "libt_pub",
    defaults: ["t_defaults"],
    visibility: ["//visibility:public"],
}
"""
COPYABLE["tmpl/Android.bp"] = PACKAGE + """cc_binary {
    name: "t_daemon",
    vendor: true,
    srcs: ["daemon.cpp"],
    shared_libs: [
        "liblog",
        "libt_pub",
    ],
}
"""
COPYABLE["tmpl/daemon.cpp"] = ""

# (what is wrong, the change to COPYABLE, a text the fault must hold)
COPIED_OUT_CASES = [
    ("a license kept to the tree",
     change("Android.bp", '"//visibility:public"],\n    license_kinds',
            '":__subpackages__"],\n    license_kinds'),
     "tmpl/ is copied out of this tree, but it uses t_license (default_applicable_licenses)"),
    ("defaults kept to the tree",
     change("tmpl/Android.bp", "    vendor: true,\n", '    defaults: ["t_defaults"],\n'),
     "it uses t_defaults (defaults) of Android.bp, which the default_visibility of Android.bp "
     "(:__subpackages__ of the top of the tree) keeps from a copy"),
    ("a library kept to the tree",
     change("tmpl/Android.bp", '"libt_pub",', '"libt_pub",\n        "libt_lib",'),
     "it uses libt_lib (shared_libs)"),
    ("a header folder of the tree reached by its path",
     change("tmpl/Android.bp", "    vendor: true,\n",
            '    vendor: true,\n    local_include_dirs: ["../lib/include"],\n'),
     "local_include_dirs ../lib/include of t_daemon reaches out of it"),
]


def run_copied_out(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        os.makedirs(os.path.join(root, "lib/include"))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_android_bp.check_modules(root, copied_out=("tmpl",))
        return status, out.getvalue()


class CopiedOutFolderChecks(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(run_copied_out(COPYABLE), (0, "DeviceBuild.modules: ok\n"))

    def test_each_fault_is_named(self):
        for what, edit, fault in COPIED_OUT_CASES:
            with self.subTest(what):
                files = dict(COPYABLE)
                edit(files)
                status, out = run_copied_out(files)
                self.assertEqual(status, 1, out)
                self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()
