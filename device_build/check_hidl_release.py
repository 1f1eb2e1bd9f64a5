#!/usr/bin/env python3
"""Checks what a release build and VTS ask of the tree's HIDL package.

  hashes    every interface of every hidl_interface of the tree has its hash in current.txt at
            its package root, as hidl-gen reads it: the SHA-256 of the .hal file's bytes
            (system/tools/hidl Hash.cpp). Without it hidl-gen writes an all-zero hash, which VTS
            refuses on a release build; with a stale one hidl-gen refuses the package.
            --update writes the hashes of the .hal files as they are.
  matrix    the framework compatibility matrix fragments of device/vintf/ are of libvintf's form
            and match every instance of the package that a daemon may register: those the
            device manifest fragments of device/ declare and any other name (a daemon names its
            services freely), with optional="true" said outright.

  check_hidl_release.py hashes|matrix [--update] SOURCE_DIR
      exit 0 when sound, 1 with the faults, 2 on bad usage
"""

import argparse
import glob
import hashlib
import os
import re
import sys
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blueprint  # noqa: E402

HASH_LINE = re.compile(r"^([0-9a-f]{64}) ([\w.]+@[0-9]+\.[0-9]+::\w+)$")

# Names a daemon may give its services besides those of the manifests: short and long, with the
# characters service names have.
OPEN_NAMES = ("dm0", "dm1", "modem_2", "vesk-diag.1", "a" * 128)


def android_bp_modules(root):
    modules = []
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != ".git"
                         and not os.path.exists(os.path.join(top, d, "CMakeCache.txt")))
        if "Android.bp" in files:
            path = os.path.join(top, "Android.bp")
            for m in blueprint.parse(path):
                m.dir = os.path.relpath(top, root)
                modules.append(m)
    return modules


def hidl_packages(root):
    """[(package@version, root folder, {interface: .hal path})] of the tree's hidl_interfaces."""
    modules = android_bp_modules(root)
    roots = {m.name: m.dir for m in modules if m.type == "hidl_package_root"}
    packages = []
    for m in modules:
        if m.type != "hidl_interface":
            continue
        if m.props.get("root") not in roots:
            raise ValueError(f"{m.dir}/Android.bp: {m.name} has no hidl_package_root in the tree")
        halls = {os.path.splitext(os.path.basename(s))[0]: os.path.join(root, m.dir, s)
                 for s in m.props.get("srcs", []) if s.endswith(".hal")}
        packages.append((m.name, roots[m.props["root"]], halls))
    return packages


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_current(path, faults):
    """{fqname: [hashes in file order]}, or None when the file is missing."""
    if not os.path.isfile(path):
        return None
    listed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            match = HASH_LINE.match(text)
            if match is None:
                faults.append(f"{path}:{number}: not a 'HASH package@version::Interface' line")
                continue
            listed.setdefault(match.group(2), []).append(match.group(1))
    return listed


def check_hashes(root, update):
    faults = []
    by_root = {}
    for name, root_dir, halls in hidl_packages(root):
        for interface, path in halls.items():
            by_root.setdefault(root_dir, {})[f"{name}::{interface}"] = file_hash(path)
    if not by_root:
        faults.append(f"{root}: no hidl_interface in the tree")
    for root_dir, wanted in sorted(by_root.items()):
        current = os.path.join(root, root_dir, "current.txt")
        shown = os.path.relpath(current, root)
        if update:
            write_current(current, wanted)
            continue
        listed = read_current(current, faults)
        if listed is None:
            packages = ", ".join(sorted({n.split("::")[0] for n in wanted}))
            faults.append(f"{shown}: missing; hidl-gen would give every interface of {packages} "
                          f"an all-zero hash")
            continue
        for fqname, digest in sorted(wanted.items()):
            if fqname not in listed:
                faults.append(f"{shown}: no hash of {fqname}; add '{digest} {fqname}'")
            elif digest not in listed[fqname]:
                faults.append(f"{shown}: the .hal of {fqname} changed: its hash is now {digest}; "
                              f"a released interface never changes, an unreleased one gets its "
                              f"new hash (check_hidl_release.py hashes --update)")
        packages = {n.split("::")[0] for n in wanted}
        for fqname in sorted(listed):
            if fqname.split("::")[0] in packages and fqname not in wanted:
                faults.append(f"{shown}: {fqname} has a hash but no .hal file")
    return faults


def write_current(path, wanted):
    """Sets the lines of the wanted interfaces to their hashes, keeping every other line."""
    kept = []
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                match = HASH_LINE.match(line.split("#", 1)[0].strip())
                if match is None or match.group(2) not in wanted:
                    kept.append(line.rstrip("\n"))
    while kept and not kept[-1]:
        kept.pop()
    lines = kept + [f"{digest} {fqname}" for fqname, digest in sorted(wanted.items())]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{path}: {len(wanted)} hash(es) written")


def manifest_instances(root, package_name):
    """(file, instance) of every IVeskService-like instance the device manifests declare."""
    package, _, version = package_name.partition("@")
    found = []
    for path in sorted(glob.glob(os.path.join(root, "device", "**", "*.xml"), recursive=True)):
        try:
            element = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            continue  # the device files check judges them
        if element.tag != "manifest" or element.get("type") != "device":
            continue
        for hal in element.findall("hal"):
            if hal.findtext("name", "").strip() != package:
                continue
            for fq in hal.findall("fqname"):
                match = re.match(r"^@([0-9.]+)::(\w+)/(.+)$", (fq.text or "").strip())
                if match and match.group(1) == version:
                    found.append((os.path.relpath(path, root), match.group(2), match.group(3)))
    return found


def version_matches(text, version):
    """A matrix <version>: "1.0" or a range "1.0-3" of one major version."""
    match = re.match(r"^([0-9]+)\.([0-9]+)(?:-([0-9]+))?$", text)
    if match is None:
        return False
    major, minor = (int(x) for x in version.split("."))
    low = int(match.group(2))
    high = int(match.group(3)) if match.group(3) else low
    return int(match.group(1)) == major and low <= minor <= high


def check_matrix(root):
    faults = []
    packages = hidl_packages(root)
    matrices = sorted(glob.glob(os.path.join(root, "device", "vintf", "*.xml")))
    if not matrices:
        faults.append("device/vintf/: no framework compatibility matrix fragment")
    matched = {}  # (package@version, interface) -> [(pattern kind, text)]
    for path in matrices:
        shown = os.path.relpath(path, root)
        try:
            matrix = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as e:
            faults.append(f"{shown}: not XML: {e}")
            continue
        if matrix.tag != "compatibility-matrix" or matrix.get("version") != "1.0" or \
                matrix.get("type") != "framework" or "level" in matrix.attrib:
            faults.append(f'{shown}: the root is not <compatibility-matrix version="1.0" '
                          f'type="framework"> (a fragment has no level)')
            continue
        for child in matrix:
            if child.tag != "hal":
                faults.append(f"{shown}: <{child.tag}> in a fragment that declares HALs only")
                continue
            faults += check_matrix_hal(shown, child, packages, matched)
    for name, _, halls in packages:
        declared = [(f, i, n) for f, i, n in manifest_instances(root, name)]
        for interface in sorted(halls):
            patterns = matched.get((name, interface), [])
            wanted = [(f"{f} declares", n) for f, i, n in declared if i == interface]
            if interface == "IVeskService":
                wanted += [("a daemon may register", n) for n in OPEN_NAMES]
            for why, instance in wanted:
                if not any(matches(kind, text, instance) for kind, text in patterns):
                    faults.append(f"no matrix of device/vintf/ matches {name}::{interface}/"
                                  f"{instance[:20]}{'...' if len(instance) > 20 else ''}, "
                                  f"which {why}")
    return faults


def matches(kind, text, instance):
    if kind == "instance":
        return text == instance
    return re.fullmatch(text, instance) is not None


def check_matrix_hal(shown, hal, packages, matched):
    faults = []
    name = hal.findtext("name", "").strip()
    where = f"{shown}: <hal> {name or '(no name)'}"
    if hal.get("format") != "hidl":
        faults.append(f'{where} is not format="hidl"')
    if hal.get("optional") != "true":
        faults.append(f'{where} does not say optional="true": a matrix HAL is required unless it '
                      f'says so before Android 15, and a device without the daemon would fail')
    for child in hal:
        if child.tag not in ("name", "version", "interface"):
            faults.append(f"{where} has <{child.tag}>, which a HIDL matrix HAL has not")
    ours = [(n, halls) for n, _, halls in packages if n.split("@")[0] == name]
    if not ours:
        faults.append(f"{where} is no HIDL package of this tree")
        return faults
    versions = [(v.text or "").strip() for v in hal.findall("version")]
    for package_name, halls in ours:
        version = package_name.split("@")[1]
        if not any(version_matches(v, version) for v in versions):
            faults.append(f"{where} has no <version> that takes {version}")
            continue
        for interface in hal.findall("interface"):
            iname = interface.findtext("name", "").strip()
            if iname not in halls:
                faults.append(f"{where}: {iname} is no interface of {package_name}")
                continue
            for child in interface:
                if child.tag not in ("name", "instance", "regex-instance"):
                    faults.append(f"{where}: {iname} has <{child.tag}>")
                    continue
                if child.tag == "name":
                    continue
                text = (child.text or "").strip()
                if child.tag == "regex-instance":
                    try:
                        re.compile(text)
                    except re.error as e:
                        faults.append(f"{where}: {iname}: regex-instance {text!r}: {e}")
                        continue
                matched.setdefault((package_name, iname), []).append((child.tag, text))
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=("hashes", "matrix"))
    parser.add_argument("--update", action="store_true", help="hashes: write current.txt")
    parser.add_argument("source_dir")
    args = parser.parse_args(argv)
    if args.update and args.what != "hashes":
        parser.error("--update goes with hashes")
    try:
        if args.what == "hashes":
            faults = check_hashes(args.source_dir, args.update)
        else:
            faults = check_matrix(args.source_dir)
    except (ValueError, OSError, blueprint.BlueprintError) as e:
        print(f"DeviceBuild.hidl_{args.what}: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"DeviceBuild.hidl_{args.what}: {len(faults)} fault(s)")
        return 1
    if not args.update:
        print(f"DeviceBuild.hidl_{args.what}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
