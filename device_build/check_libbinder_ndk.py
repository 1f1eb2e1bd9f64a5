#!/usr/bin/env python3
"""Checks that every libbinder_ndk function the product calls is in the vendor stub of the oldest
release the tree claims, or is referred to weakly and guarded.

The calls are found twice over: in the built files (their undefined dynamic symbols, "U" strong
and "w" weak, as nm lists them) and in the sources (every name of libbinder_ndk's families,
AIBinder_, AParcel_, AStatus_, AServiceManager_, ABinderProcess_, in the C and C++ files of the
given folders). The table (libbinder_ndk_calls.txt) gives each function its section and API
level; its "oldest-claimed NAME LEVEL" line the oldest release the README claims.

  check_libbinder_ndk.py --table FILE [--sources DIR]... [--binary FILE]...
      exit 0 when every call is listed and available, 1 when not, 2 on bad usage or table
"""

import argparse
import os
import re
import subprocess
import sys

# The names libbinder_ndk gives its C functions.
FAMILY = re.compile(r"\b(A(?:IBinder|Parcel|Status|ServiceManager|BinderProcess)_[A-Za-z0-9_]+)")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
SECTION = re.compile(r"^LIBBINDER_NDK([0-9]*)$")
USES = ("strong", "weak")


class TableError(Exception):
    pass


def read_table(path):
    """(oldest release name, its API level, {function: (section, level, use)})."""
    oldest = None
    rows = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            where = f"{path}:{number}"
            if words[0] == "oldest-claimed":
                if len(words) != 3 or not words[2].isdigit() or oldest is not None:
                    raise TableError(f"{where}: expected one 'oldest-claimed NAME LEVEL' line")
                oldest = (words[1], int(words[2]))
                continue
            if len(words) < 4:
                raise TableError(f"{where}: expected 'FUNCTION SECTION LEVEL USE [TAGS]'")
            function, section, level, use = words[:4]
            match = SECTION.match(section)
            if not FAMILY.fullmatch(function) or match is None or not level.isdigit():
                raise TableError(f"{where}: {' '.join(words[:3])} is no libbinder_ndk function, "
                                 f"section and level")
            # The unnumbered section is the first, of API level 29; the others carry theirs.
            if int(level) != int(match.group(1) or 29):
                raise TableError(f"{where}: section {section} is of API level "
                                 f"{match.group(1) or 29}, not {level}")
            if use not in USES:
                raise TableError(f"{where}: use must be strong or weak, not {use}")
            if function in rows:
                raise TableError(f"{where}: {function} is listed twice")
            rows[function] = (section, int(level), use)
    if oldest is None:
        raise TableError(f"{path}: no 'oldest-claimed NAME LEVEL' line")
    return oldest[0], oldest[1], rows


def binary_calls(path):
    """{function: 'U' or 'w'} of the file's undefined dynamic symbols of libbinder_ndk's names."""
    result = subprocess.run(["nm", "-D", "--undefined-only", path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"nm -D {path} failed: {result.stderr.strip()}")
    calls = {}
    for line in result.stdout.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in ("U", "w"):
            name = words[1].split("@", 1)[0]
            if FAMILY.fullmatch(name):
                calls[name] = words[0]
    return calls


def source_calls(folder):
    """{function: first file:line that names it} over the folder's C and C++ files."""
    calls = {}
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(top, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for function in FAMILY.findall(line):
                        calls.setdefault(function, f"{path}:{number}")
    return calls


def check(table, sources, binaries):
    """The faults, one line each."""
    oldest_name, oldest_level, rows = read_table(table)
    faults = []
    found = {}  # function -> where it was seen
    strong = {}  # function -> binary that refers to it strongly
    for path in binaries:
        for function, kind in binary_calls(path).items():
            found.setdefault(function, path)
            if kind == "U":
                strong.setdefault(function, path)
    for folder in sources:
        for function, where in source_calls(folder).items():
            found.setdefault(function, where)
    for function in sorted(found):
        row = rows.get(function)
        if row is None:
            faults.append(f"{found[function]}: {function} is not in {table}: add it with its "
                          f"section of libbinder_ndk.map.txt")
            continue
        section, level, use = row
        if level > oldest_level and use != "weak":
            faults.append(f"{found[function]}: {function} ({section}, API {level}) is not in the "
                          f"vendor stub of {oldest_name} (API {oldest_level}); refer to it weakly "
                          f"and never call it where it is null, or claim a newer oldest release")
        if use == "weak" and function in strong:
            faults.append(f"{strong[function]}: refers to {function} strongly, but the table has "
                          f"it weak: without the weak reference it cannot load on {oldest_name}")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--sources", action="append", default=[])
    parser.add_argument("--binary", action="append", default=[])
    args = parser.parse_args(argv)
    if not args.sources and not args.binary:
        parser.error("give at least one --sources or --binary")
    try:
        faults = check(args.table, args.sources, args.binary)
    except (TableError, OSError, RuntimeError) as e:
        print(f"DeviceBuild.libbinder_ndk: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"DeviceBuild.libbinder_ndk: {len(faults)} fault(s)")
        return 1
    print("DeviceBuild.libbinder_ndk: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
