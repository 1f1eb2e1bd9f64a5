#!/usr/bin/env python3
"""Makes a copy of this tree build on an Android 12L (or 12) platform tree.

On 12L the AIDL build makes two libraries of an NDK back end: <name>-V1-ndk, built against the
SDK for apps and without a vendor variant, and <name>-V1-ndk_platform, which vendor modules link.
From Android 13 on the one <name>-V1-ndk serves both and the _platform one is gone. So on 12L
every module that names <name>-V1-ndk of an aidl_interface of the tree must name
<name>-V1-ndk_platform instead; nothing else changes.

    android12l.py TREE          rewrites the Android.bp files of TREE in place, says what changed
    android12l.py --check TREE  changes nothing; exits 1 when TREE still names a -ndk library

Run it on the copy of the tree that goes into the 12L platform tree, never on the tree itself.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blueprint  # noqa: E402


def android_bp_files(tree):
    for top, dirs, files in os.walk(tree):
        dirs[:] = sorted(d for d in dirs if d != ".git"
                         and not os.path.exists(os.path.join(top, d, "CMakeCache.txt")))
        if "Android.bp" in files:
            yield os.path.join(top, "Android.bp")


def aidl_interfaces(paths):
    names = set()
    for path in paths:
        for module in blueprint.parse(path):
            if module.type == "aidl_interface":
                names.add(module.name)
    return names


def ndk_reference(names):
    """A quoted -V<N>-ndk library name of one of the interfaces, as a value in an Android.bp."""
    alternatives = "|".join(re.escape(n) for n in sorted(names))
    return re.compile(r'"((?:' + alternatives + r')-V[0-9]+-ndk)"')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="change nothing; exit 1 when a -ndk library is still named")
    parser.add_argument("tree")
    args = parser.parse_args(argv)

    paths = list(android_bp_files(args.tree))
    try:
        names = aidl_interfaces(paths)
    except blueprint.BlueprintError as e:
        print(f"android12l.py: {e}", file=sys.stderr)
        return 2
    if not names:
        print(f"android12l.py: no aidl_interface in {args.tree}", file=sys.stderr)
        return 2
    reference = ndk_reference(names)
    left = 0
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Only quoted values: a comment that mentions the library keeps its words.
        new_text, count = reference.subn(r'"\1_platform"', text)
        if count == 0:
            continue
        shown = os.path.relpath(path, args.tree)
        if args.check:
            print(f"{shown}: names {count} -ndk librar{'y' if count == 1 else 'ies'}; on 12L "
                  f"vendor modules link the -ndk_platform one")
            left += count
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(new_text)
        print(f"{shown}: {count} -ndk librar{'y' if count == 1 else 'ies'} renamed -ndk_platform")
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
