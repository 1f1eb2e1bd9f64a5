#!/usr/bin/env python3
"""Checks what can be checked of the device build (the Android.bp files) without a platform tree.

  sources  Each Android.bp module builds exactly the sources of the CMake target of its name
           (or of the targets module_map.txt pairs it with), and every CMake target is either
           paired with a module or listed there as host-only or pending: the two builds cannot
           drift apart unnoticed.
  modules  The modules hang together: unique names, every dependency is a module of this tree or
           a platform library, exported headers come from listed dependencies, every C++ module
           is on the vendor partition, nothing reaches into host/, the files that modules name
           exist, the HIDL and AIDL packages sit where their names put them, and TEST_MAPPING
           lists exactly the device suites. Every Android.bp starts with a package block whose
           default_applicable_licenses names a license module of this tree, and every module
           that uses another of this tree may see it under the visibility rules. A folder that
           products copy out of the tree (device/template/) uses only public modules of it.

Exit status: 0 when the check passes, 1 when it finds a fault, 2 on bad usage.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blueprint  # noqa: E402

MAP_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "module_map.txt")

# Only translation units are compared: headers reach a Soong module through include dirs.
COMPILED = (".c", ".cc", ".cpp", ".cxx", ".S")

# Platform modules that this tree's modules may depend on. Anything else must be defined here.
PLATFORM_MODULES = {
    "android.hidl.base@1.0",
    "libbase",
    "libbinder_ndk",
    "libgmock",
    "libgtest",
    "libgtest_main",
    "libhidlbase",
    "liblog",
    "libutils",
}

DEPENDENCY_PROPERTIES = ("defaults", "header_libs", "static_libs", "whole_static_libs",
                         "shared_libs", "runtime_libs")
EXPORTS = {
    "export_header_lib_headers": ("header_libs",),
    "export_static_lib_headers": ("static_libs", "whole_static_libs"),
    "export_shared_lib_headers": ("shared_libs",),
}
PATH_PROPERTIES = ("srcs", "exclude_srcs", "local_include_dirs", "export_include_dirs", "data",
                   "corpus", "dictionary")
# Files a module installs beside its program: each entry must name at least one file, or a
# filegroup of this tree (":name").
DATA_PROPERTIES = ("data", "corpus", "dictionary")
# Files a module installs or links with (init script, manifest fragment, version script): each
# must exist.
FILE_PROPERTIES = ("init_rc", "vintf_fragments", "version_script")

# Soong's default back ends of an aidl_interface.
AIDL_BACKENDS = {"cpp": True, "java": True, "ndk": True, "rust": False}


class Faults:
    def __init__(self):
        self.messages = []

    def add(self, message):
        self.messages.append(message)

    def report(self, check):
        for message in self.messages:
            print(f"FAULT: {message}")
        if self.messages:
            print(f"DeviceBuild.{check}: {len(self.messages)} fault(s)")
            return 1
        print(f"DeviceBuild.{check}: ok")
        return 0


def find_android_bp(root):
    """Every Android.bp under root, leaving out .git and CMake build trees."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(
            d for d in dirnames
            if d != ".git" and not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt")))
        if "Android.bp" in filenames:
            found.append(os.path.join(dirpath, "Android.bp"))
    return found


def load_files(root, faults):
    """{Android.bp path from root: its modules in file order}, or None when a file does not
    parse (the faults say which). A module's dir is its package: its folder from root, "" at the
    top."""
    files = {}
    for path in find_android_bp(root):
        try:
            modules = blueprint.parse(path)
        except blueprint.BlueprintError as e:
            faults.add(f"cannot read {os.path.relpath(path, root)}: {e}")
            continue
        for m in modules:
            m.path = os.path.relpath(m.path, root)
            m.dir = os.path.dirname(m.path)
        files[os.path.relpath(path, root)] = modules
    if faults.messages:
        return None  # what follows would only repeat the parse error
    return files


def named_modules(files, faults):
    """The modules of the files but their package blocks, which have no name (a package is
    named by its folder)."""
    modules = []
    for file_modules in files.values():
        for m in file_modules:
            if m.type == "package":
                continue
            if not isinstance(m.name, str):
                faults.add(f"{m.where()}: {m.type} has no name")
            else:
                modules.append(m)
    return modules


def load_modules(root, faults):
    """Every named module of the tree, or None when a file does not parse."""
    files = load_files(root, faults)
    return None if files is None else named_modules(files, faults)


def is_cc(module):
    return module.type.startswith("cc_") and module.type != "cc_defaults"


def rel(root, path):
    return os.path.relpath(os.path.normpath(path), root)


# --- The pairing of modules and targets -------------------------------------------------------

class ModuleMap:
    def __init__(self):
        self.device = {}  # module -> [targets]
        self.host = {}  # target name or folder/ -> reason
        self.pending = {}  # target -> reason
        self.swaps = {}  # module -> {host file: device file}
        self.where = {}


def load_map(faults):
    result = ModuleMap()
    seen_targets = {}
    with open(MAP_FILE, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"module_map.txt:{number}"
            words = line.split()
            kind = words[0]
            if kind == "device" and len(words) >= 3:
                module, targets = words[1], words[2:]
                if module in result.device:
                    faults.add(f"{where}: module {module} is paired twice")
                result.device[module] = targets
                result.where[module] = where
                for t in targets:
                    if t in seen_targets:
                        faults.add(f"{where}: CMake target {t} is already listed at "
                                   f"{seen_targets[t]}")
                    seen_targets[t] = where
            elif kind == "swap" and len(words) >= 5:
                module, host_file, device_file = words[1:4]
                result.swaps.setdefault(module, {})[host_file] = device_file
                result.where[(module, host_file)] = where
            elif kind in ("host", "pending") and len(words) >= 3:
                name, reason = words[1], " ".join(words[2:])
                if name in seen_targets:
                    faults.add(f"{where}: {name} is already listed at {seen_targets[name]}")
                seen_targets[name] = where
                (result.host if kind == "host" else result.pending)[name] = reason
                result.where[name] = where
                if kind == "pending" and name.endswith("/"):
                    faults.add(f"{where}: a pending entry names one CMake target, not a folder")
            else:
                faults.add(f"{where}: expected 'device MODULE TARGET...', 'host TARGET REASON', "
                           f"'pending TARGET REASON' or 'swap MODULE HOST_FILE DEVICE_FILE "
                           f"REASON'")
    return result


def load_cmake_targets(path, root, faults):
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        faults.add(f"cannot read the CMake target list {path}: {e} (configure the build first)")
        return None
    targets = {}
    for entry in entries:
        sources = set()
        for s in entry["sources"]:
            if not s:
                continue
            full = s if os.path.isabs(s) else os.path.join(entry["source_dir"], s)
            if full.endswith(COMPILED):
                sources.add(rel(root, full))
        targets[entry["name"]] = {
            "type": entry["type"],
            "dir": rel(root, entry["source_dir"]),
            "sources": sources,
        }
    return targets


def expand(root, module, patterns, faults, filegroups):
    files = set()
    for pattern in patterns:
        if not isinstance(pattern, str):
            faults.add(f"{module.where()}: {module.name}: a source is not a string")
        elif pattern.startswith(":"):
            group = filegroups.get(pattern[1:])
            if group is None:
                faults.add(f"{module.where()}: {module.name}: {pattern} is no filegroup of this "
                           f"tree")
            else:
                files |= expand(root, group, group.props.get("srcs", []), faults, filegroups)
        elif os.path.isabs(pattern) or ".." in pattern.split("/"):
            faults.add(f"{module.where()}: {module.name}: {pattern} leaves the module's folder")
        elif any(c in pattern for c in "*?["):
            files |= {rel(root, p) for p in
                      glob.glob(os.path.join(root, module.dir, pattern), recursive=True)
                      if os.path.isfile(p)}
        else:
            path = os.path.join(root, module.dir, pattern)
            if not os.path.isfile(path):
                faults.add(f"{module.where()}: {module.name}: source {pattern} does not exist")
            files.add(rel(root, path))
    return files


def conditional_sources(props, trail=""):
    """Property paths under arch/target/multilib-like maps that set sources."""
    found = []
    for key, value in props.items():
        if isinstance(value, dict):
            for inner in ("srcs", "exclude_srcs"):
                if inner in value:
                    found.append(f"{trail}{key}.{inner}")
            found.extend(conditional_sources(value, f"{trail}{key}."))
    return found


def check_sources(root, targets_file):
    faults = Faults()
    modules = load_modules(root, faults)
    if modules is None:
        return faults.report("sources")
    mapping = load_map(faults)
    targets = load_cmake_targets(targets_file, root, faults)
    if targets is None:
        return faults.report("sources")
    by_name = {m.name: m for m in modules}
    filegroups = {m.name: m for m in modules if m.type == "filegroup"}

    for m in modules:
        if m.type == "cc_defaults" and ("srcs" in m.props or "exclude_srcs" in m.props):
            faults.add(f"{m.where()}: cc_defaults {m.name} lists sources; keep sources in the "
                       f"modules so that each pairs with its CMake target")

    # A module pairs with the CMake target of its own name; a "device" line of module_map.txt
    # pairs the modules whose sources the host build splits otherwise.
    pairs = dict(mapping.device)
    for m in modules:
        if not is_cc(m) or m.name in mapping.device:
            continue
        if m.name in targets:
            pairs[m.name] = [m.name]
        else:
            faults.add(f"{m.where()}: {m.type} {m.name} is paired with no CMake target: name "
                       f"its CMake target {m.name}, or add 'device {m.name} TARGET...' to "
                       f"device_build/module_map.txt")
    for module_name, target_names in mapping.device.items():
        if target_names == [module_name]:
            faults.add(f"{mapping.where[module_name]}: 'device {module_name} {module_name}' "
                       f"pairs what the names pair already; drop the line")

    compared = []
    for module_name, target_names in sorted(pairs.items()):
        where = mapping.where.get(module_name, f"the CMake target named {module_name}")
        module = by_name.get(module_name)
        if module is None:
            faults.add(f"{where}: no Android.bp defines a module {module_name}")
            continue
        if not is_cc(module):
            faults.add(f"{where}: {module_name} is a {module.type}, not a C++ module")
            continue
        for cond in conditional_sources(module.props):
            faults.add(f"{module.where()}: {module_name} sets {cond}; this check compares only "
                       f"sources that every variant builds")
        bp_files = expand(root, module, module.props.get("srcs", []), faults, filegroups)
        bp_files -= expand(root, module, module.props.get("exclude_srcs", []), faults, filegroups)
        cmake_files = set()
        for t in target_names:
            if t not in targets:
                faults.add(f"{where}: the host build has no CMake target {t}")
            else:
                cmake_files |= targets[t]["sources"]
        label = " + ".join(target_names)
        for host_file, device_file in mapping.swaps.get(module_name, {}).items():
            swap_where = mapping.where[(module_name, host_file)]
            if host_file not in cmake_files:
                faults.add(f"{swap_where}: {host_file} is not a source of CMake target(s) {label}")
            elif not os.path.isfile(os.path.join(root, device_file)):
                faults.add(f"{swap_where}: {device_file} does not exist")
            else:
                cmake_files = (cmake_files - {host_file}) | {device_file}
        for f in sorted(bp_files - cmake_files):
            faults.add(f"{f} is in module {module_name} ({module.path}) but not in CMake "
                       f"target(s) {label}")
        for f in sorted(cmake_files - bp_files):
            faults.add(f"{f} is in CMake target(s) {label} but not in module {module_name} "
                       f"({module.path})")
        compared.append(f"compared: {module_name} = {label}: {len(bp_files)} source(s)")

    paired = {t for names in pairs.values() for t in names}
    host_only = []
    for name, target in sorted(targets.items()):
        folder = next((f for f in mapping.host
                       if f.endswith("/") and (target["dir"] + "/").startswith(f)), None)
        listed = [kind for kind, hit in (("device", name in paired), ("host", name in mapping.host),
                                         ("pending", name in mapping.pending)) if hit]
        if len(listed) > 1:
            faults.add(f"CMake target {name} is listed as {' and '.join(listed)} in "
                       f"module_map.txt")
        elif not listed and folder is None:
            faults.add(f"CMake target {name} ({target['type']}, {target['dir']}/) has no device "
                       f"module: add 'device MODULE {name}' with its Android.bp module, or "
                       f"'host {name} REASON', to device_build/module_map.txt")
        elif listed == ["host"] or (not listed and folder):
            reason = mapping.host[name] if listed else mapping.host[folder]
            host_only.append(f"host-only: {name} ({reason})")
    for name in list(mapping.host) + list(mapping.pending):
        if not name.endswith("/") and name not in targets:
            faults.add(f"{mapping.where[name]}: the host build has no CMake target {name}; drop "
                       f"the stale entry")
    for module_name in mapping.swaps:
        if module_name not in pairs:
            faults.add(f"{mapping.where[(module_name, next(iter(mapping.swaps[module_name])))]}: "
                       f"swap names {module_name}, which pairs with no CMake target")
    for line in compared + host_only:
        print(line)
    for name, reason in sorted(mapping.pending.items()):
        print(f"PENDING, not compared: {name} ({reason})")
    return faults.report("sources")


# --- How the modules hang together ------------------------------------------------------------

def merged_props(module, by_name, faults, trail=()):
    """The module's properties with those of its defaults, as Soong merges them."""
    props = {}
    for d in module.props.get("defaults", []):
        base = by_name.get(d)
        if base is None or base.type != "cc_defaults" or d in trail:
            continue  # reported by the dependency check
        for key, value in merged_props(base, by_name, faults, trail + (d,)).items():
            props[key] = value
    for key, value in module.props.items():
        if key == "name" or key == "defaults":
            continue
        if isinstance(value, list) and isinstance(props.get(key), list):
            props[key] = props[key] + value
        else:
            props[key] = value
    return props


def aidl_generated(module):
    versions = [str(v) for v in module.props.get("versions", [])]
    versions += [str(v["version"]) for v in module.props.get("versions_with_info", [])]
    unfrozen = str(max([int(v) for v in versions] + [0]) + 1)
    names = set()
    backend = module.props.get("backend", {})
    for b, default in AIDL_BACKENDS.items():
        if backend.get(b, {}).get("enabled", default):
            names |= {f"{module.name}-V{v}-{b}" for v in versions + [unfrozen]}
    return names


def declared_package(path):
    with open(path, encoding="utf-8") as f:
        m = re.search(r"^\s*package\s+([\w.@]+)\s*;", f.read(), re.MULTILINE)
    return m.group(1) if m else None


def check_hidl(root, module, roots, faults):
    name = module.name
    root_name = module.props.get("root")
    if root_name not in roots:
        faults.add(f"{module.where()}: root {root_name!r} of {name} is no hidl_package_root of "
                   f"this tree")
        return
    package, _, version = name.partition("@")
    if not package.startswith(root_name + ".") or not re.fullmatch(r"\d+\.\d+", version):
        faults.add(f"{module.where()}: {name} is not a package@major.minor under {root_name}")
        return
    want = os.path.join(roots[root_name].dir, *package[len(root_name) + 1:].split("."), version)
    if os.path.normpath(want) != os.path.normpath(module.dir):
        faults.add(f"{module.where()}: {name} must be defined in {want}/Android.bp, where its "
                   f"package root puts it")
    listed = set(module.props.get("srcs", []))
    on_disk = {os.path.basename(p) for p in glob.glob(os.path.join(root, module.dir, "*.hal"))}
    for f in sorted(on_disk - listed):
        faults.add(f"{module.where()}: {f} is in {module.dir} but not in the srcs of {name}")
    for f in sorted(listed):
        path = os.path.join(root, module.dir, f)
        if not os.path.isfile(path):
            faults.add(f"{module.where()}: {name} lists {f}, which does not exist")
        elif declared_package(path) != name:
            faults.add(f"{module.dir}/{f} declares package {declared_package(path)}, not {name}")


def check_aidl(root, module, faults):
    include_dir = os.path.join(module.dir, module.props.get("local_include_dir", ""))
    for f in module.props.get("srcs", []):
        path = os.path.join(root, module.dir, f)
        if not os.path.isfile(path):
            faults.add(f"{module.where()}: {module.name} lists {f}, which does not exist")
            continue
        package = declared_package(path) or ""
        want = os.path.join(include_dir, *package.split("."), os.path.basename(f))
        if os.path.normpath(want) != os.path.normpath(os.path.join(module.dir, f)):
            faults.add(f"{module.dir}/{f} declares package {package}: it belongs at {want}")


# Folders that a product copies out of this tree to make its own: what their modules use must be
# visible from anywhere, and their files may not reach out of the folder.
COPIED_OUT = ("device/template",)


def check_modules(root, copied_out=COPIED_OUT):
    faults = Faults()
    files = load_files(root, faults)
    if files is None:
        return faults.report("modules")
    modules = named_modules(files, faults)
    by_name = {}
    for m in modules:
        if m.name in by_name:
            faults.add(f"{m.where()}: module name {m.name} is already used at "
                       f"{by_name[m.name].where()}")
        by_name[m.name] = m
    known = set(PLATFORM_MODULES) | set(by_name)
    for m in modules:
        if m.type == "aidl_interface":
            known |= aidl_generated(m)
    roots = {m.name: m for m in modules if m.type == "hidl_package_root"}

    for path in find_android_bp(os.path.join(root, "host")):
        faults.add(f"{rel(root, path)}: host/ holds host stand-ins only; no device module")
    for m in modules:
        for key in DEPENDENCY_PROPERTIES + tuple(EXPORTS):
            for dep in m.props.get(key, []):
                if dep not in known:
                    faults.add(f"{m.where()}: {dep} ({key} of {m.name}) is neither a module of "
                               f"this tree nor a platform module that check_android_bp.py "
                               f"knows")
        if "include_dirs" in m.props:
            faults.add(f"{m.where()}: {m.name} sets include_dirs (paths from the top of the "
                       f"platform tree); use local_include_dirs or export_include_dirs")
        for key in PATH_PROPERTIES:
            value = m.props.get(key, [])
            for p in [value] if isinstance(value, str) else value:
                if isinstance(p, str) and not p.startswith(":"):
                    target = rel(root, os.path.join(root, m.dir, p))
                    if target == "host" or target.startswith("host/"):
                        faults.add(f"{m.where()}: {m.name} reaches into host/ through {key}: {p}")
        for key in DATA_PROPERTIES:
            value = m.props.get(key, [])
            for p in [value] if isinstance(value, str) else value:
                if p.startswith(":"):
                    group = by_name.get(p[1:])
                    if group is None or group.type != "filegroup":
                        faults.add(f"{m.where()}: {key} {p} of {m.name} is no filegroup of this "
                                   f"tree")
                elif not glob.glob(os.path.join(root, m.dir, p)):
                    faults.add(f"{m.where()}: {key} {p} of {m.name} names no file")
        for key in FILE_PROPERTIES:
            value = m.props.get(key, [])
            for p in [value] if isinstance(value, str) else value:
                if not os.path.isfile(os.path.join(root, m.dir, p)):
                    faults.add(f"{m.where()}: {key} {p} of {m.name} does not exist")
        if m.type == "hidl_interface":
            check_hidl(root, m, roots, faults)
        elif m.type == "aidl_interface":
            check_aidl(root, m, faults)
        if not is_cc(m):
            continue
        props = merged_props(m, by_name, faults)
        if props.get("vendor") is not True:
            faults.add(f"{m.where()}: {m.name} is not 'vendor: true' (itself or by its defaults):"
                       f" the library and everything built with it go on the vendor partition")
        for export, sources in EXPORTS.items():
            allowed = {d for s in sources for d in props.get(s, [])}
            for dep in props.get(export, []):
                if dep not in allowed:
                    faults.add(f"{m.where()}: {m.name} exports the headers of {dep}, which is "
                               f"not in its {' or '.join(sources)}")
    check_test_mapping(root, modules, by_name, faults)
    packages = check_packages(root, files, by_name, faults)
    check_visibility(modules, by_name, packages, faults)
    check_copied_out(modules, by_name, packages, copied_out, faults)
    return faults.report("modules")


# --- Licenses and visibility ------------------------------------------------------------------

# What a package block may set.
PACKAGE_PROPERTIES = ("default_applicable_licenses", "default_visibility", "default_team")


def check_packages(root, files, by_name, faults):
    """Each Android.bp starts with one package block that names the license of its modules, and
    the license modules name their kinds and existing texts. Returns {package: its block}."""
    licenses = sorted(n for n, m in by_name.items() if m.type == "license")
    packages = {}
    for path, file_modules in sorted(files.items()):
        blocks = [m for m in file_modules if m.type == "package"]
        if not blocks:
            want = f'["{licenses[0]}"]' if licenses else "[...]"
            faults.add(f"{path}: no package block: start the file with package "
                       f"{{ default_applicable_licenses: {want} }}, so that its modules carry "
                       f"the tree's license")
            continue
        block = blocks[0]
        packages[block.dir] = block
        for extra in blocks[1:]:
            faults.add(f"{extra.where()}: a second package block; a file has one")
        if file_modules[0] is not block:
            faults.add(f"{block.where()}: the package block comes after a module; put it first")
        for key in block.props:
            if key not in PACKAGE_PROPERTIES:
                faults.add(f"{block.where()}: a package block sets {key}; it takes only "
                           f"{', '.join(PACKAGE_PROPERTIES)} (its name is its folder)")
        named = block.props.get("default_applicable_licenses", [])
        if not named:
            faults.add(f"{block.where()}: the package block names no "
                       f"default_applicable_licenses")
        for name in named:
            if name not in licenses:
                faults.add(f"{block.where()}: default_applicable_licenses {name} is no license "
                           f"module of this tree")
    for m in by_name.values():
        for name in m.props.get("licenses", []):
            if name not in licenses:
                faults.add(f"{m.where()}: licenses {name} of {m.name} is no license module of "
                           f"this tree")
        if m.type != "license":
            continue
        if not m.props.get("license_kinds"):
            faults.add(f"{m.where()}: license {m.name} names no license_kinds")
        texts = m.props.get("license_text", [])
        if not texts:
            faults.add(f"{m.where()}: license {m.name} names no license_text")
        for text in texts:
            if not os.path.isfile(os.path.join(root, m.dir, text)):
                faults.add(f"{m.where()}: license_text {text} of {m.name} does not exist")
    return packages


def check_rules(where, key, rules, faults, may_override=False):
    """The rules of one visibility list are of the forms that hold wherever the tree sits in the
    platform tree: a rule with a path from the top of the platform tree ("//vendor/...") would
    tie the tree to one place, so this check refuses it."""
    if not isinstance(rules, list) or not rules:
        faults.add(f"{where}: {key} holds no rule")
        return
    for i, rule in enumerate(rules):
        if rule == "//visibility:override":
            if not may_override or i != 0:
                faults.add(f"{where}: //visibility:override of {key} may only start a module's "
                           f"visibility")
        elif rule in ("//visibility:public", "//visibility:private"):
            if len([r for r in rules if r != "//visibility:override"]) > 1:
                faults.add(f"{where}: {rule} of {key} cannot be combined with other rules")
        elif rule not in (":__pkg__", ":__subpackages__"):
            faults.add(f"{where}: {key} rule {rule!r} is not one this tree uses: "
                       f"//visibility:public, //visibility:private, or :__pkg__ or "
                       f":__subpackages__ of the package that states it")


def effective_visibility(module, packages):
    """(the rules that decide who may use the module, the package that states them, where they
    come from): its own
    visibility (defaults_visibility for a defaults module), else the default_visibility of its
    package or of the closest ancestor that sets one, else Soong's public default."""
    key = "defaults_visibility" if module.type.endswith("_defaults") else "visibility"
    own = module.props.get(key)
    if own:
        return [r for r in own if r != "//visibility:override"], module.dir, f"its {key}"
    folder = module.dir
    while True:
        block = packages.get(folder)
        if block is not None and block.props.get("default_visibility"):
            return (block.props["default_visibility"], folder,
                    f"the default_visibility of {block.path}")
        if not folder:
            return ["//visibility:public"], "", "Soong's default"
        folder = os.path.dirname(folder)


def package_label(folder):
    return f"{folder}/" if folder else "the top of the tree"


def may_see(rules, stated_in, user_dir):
    for rule in rules:
        if rule == "//visibility:public":
            return True
        if rule in (":__pkg__", "//visibility:private") and user_dir == stated_in:
            return True
        if rule == ":__subpackages__" and (
                not stated_in or user_dir == stated_in or user_dir.startswith(stated_in + "/")):
            return True
    return False


def check_visibility(modules, by_name, packages, faults):
    """Every module of this tree that another uses is visible to the user's package."""
    providers = dict(by_name)
    for m in modules:
        if m.type == "aidl_interface":
            providers.update({name: m for name in aidl_generated(m)})
    for block in packages.values():
        if "default_visibility" in block.props:
            check_rules(block.where(), "default_visibility", block.props["default_visibility"],
                        faults)
    for m in modules:
        for key in ("visibility", "defaults_visibility"):
            if key in m.props:
                check_rules(m.where(), key, m.props[key], faults, may_override=True)
        if m.type.endswith("_defaults") and "visibility" in m.props:
            faults.add(f"{m.where()}: {m.name} sets visibility, which Soong passes on to every "
                       f"module that takes the defaults; set it on those modules "
                       f"(defaults_visibility is the defaults' own)")

    def check_use(user, where, used_name, how):
        used = providers.get(used_name)
        if used is None or used.dir == user.dir:
            return  # a platform module (the dependency check judges it), or in the same package
        rules, stated_in, source = effective_visibility(used, packages)
        if not may_see(rules, stated_in, user.dir):
            faults.add(f"{where}: {package_label(user.dir)} uses {used_name} ({how}) of "
                       f"{used.path}, but {source} ({', '.join(rules)} of "
                       f"{package_label(stated_in)}) keeps it from there")

    for block in packages.values():
        for name in block.props.get("default_applicable_licenses", []):
            check_use(block, block.where(), name, "default_applicable_licenses")
    for m in modules:
        for name in m.props.get("defaults", []):
            check_use(m, m.where(), name, "defaults")
        if m.type.endswith("_defaults"):
            continue  # what a defaults module lists is used by the modules that take it
        props = merged_props(m, by_name, faults)
        for key in [k for k in DEPENDENCY_PROPERTIES if k != "defaults"] + ["licenses"]:
            for name in props.get(key, []):
                check_use(m, m.where(), name, key)
        for key in PATH_PROPERTIES:
            value = props.get(key, [])
            for p in [value] if isinstance(value, str) else value:
                if isinstance(p, str) and p.startswith(":"):
                    check_use(m, m.where(), p[1:], key)


def check_copied_out(modules, by_name, packages, folders, faults):
    """A copy of each folder of folders, anywhere in a platform tree, still builds: every module
    of this tree that it uses (license, defaults, dependencies) is public, and its paths stay in
    the folder (no private headers reached by a relative path)."""
    def inside(folder, d):
        return d == folder or d.startswith(folder + "/")

    def check_use(where, folder, used_name, how):
        used = by_name.get(used_name)
        if used is None:
            return  # a platform module
        rules, stated_in, source = effective_visibility(used, packages)
        if "//visibility:public" not in rules:
            faults.add(f"{where}: {folder}/ is copied out of this tree, but it uses {used_name} "
                       f"({how}) of {used.path}, which {source} ({', '.join(rules)} of "
                       f"{package_label(stated_in)}) keeps from a copy; make it public or leave "
                       f"it out")

    for folder in folders:
        for block in packages.values():
            if inside(folder, block.dir):
                for name in block.props.get("default_applicable_licenses", []):
                    check_use(block.where(), folder, name, "default_applicable_licenses")
        for m in modules:
            if not inside(folder, m.dir) or m.type == "package":
                continue
            for key in DEPENDENCY_PROPERTIES + ("licenses",):
                for name in m.props.get(key, []):
                    check_use(m.where(), folder, name, key)
            for key in PATH_PROPERTIES + FILE_PROPERTIES:
                value = m.props.get(key, [])
                for p in [value] if isinstance(value, str) else value:
                    if not isinstance(p, str):
                        continue
                    if p.startswith(":"):
                        check_use(m.where(), folder, p[1:], key)
                    elif not inside(folder, os.path.normpath(os.path.join(m.dir, p))):
                        faults.add(f"{m.where()}: {folder}/ is copied out of this tree, but "
                                   f"{key} {p} of {m.name} reaches out of it")


def read_test_mapping(path):
    """The test names of a TEST_MAPPING file, which is JSON with whole-line // comments."""
    with open(path, encoding="utf-8") as f:
        text = "".join(line for line in f if not line.lstrip().startswith("//"))
    data = json.loads(text)
    if not isinstance(data, dict):
        raise ValueError("not a JSON object")
    names = []
    for group, tests in data.items():
        if group == "imports":
            continue
        if not isinstance(tests, list):
            raise ValueError(f"{group} is not a list")
        for test in tests:
            if not isinstance(test, dict) or not isinstance(test.get("name"), str):
                raise ValueError(f"an entry of {group} has no name")
            names.append(test["name"])
    return names


def check_test_mapping(root, modules, by_name, faults):
    """Every device suite is in a TEST_MAPPING, and every TEST_MAPPING entry is a suite here."""
    mapped = set()
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(
            d for d in dirnames
            if d != ".git" and not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt")))
        if "TEST_MAPPING" not in filenames:
            continue
        path = os.path.join(dirpath, "TEST_MAPPING")
        try:
            names = read_test_mapping(path)
        except (OSError, ValueError) as e:
            faults.add(f"cannot read {rel(root, path)}: {e}")
            continue
        for name in names:
            mapped.add(name)
            if name not in by_name or by_name[name].type != "cc_test":
                faults.add(f"{rel(root, path)}: {name} is no cc_test module of this tree")
    for m in modules:
        if m.type != "cc_test":
            continue
        suites = merged_props(m, by_name, faults).get("test_suites", [])
        if "device-tests" in suites and m.name not in mapped:
            faults.add(f"{m.where()}: the device suite {m.name} is in no TEST_MAPPING; add it to "
                       f"TEST_MAPPING at the top of the tree")


def configure(root, cmake, build_dir, options):
    """Configures the host build in build_dir and returns its target list, or None."""
    command = [cmake, "-S", root, "-B", build_dir] + options
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        print(result.stdout)
        print(f"FAULT: {' '.join(command)} failed (exit {result.returncode})")
        return None
    return os.path.join(build_dir, "device_build", "cmake_targets.json")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=("sources", "modules"))
    parser.add_argument("--source-dir", required=True, help="the top of this source tree")
    parser.add_argument("--cmake-targets", metavar="FILE",
                        help="sources: the target list that configuring the host build wrote")
    parser.add_argument("--configure", nargs=2, metavar=("CMAKE", "BUILD_DIR"),
                        help="sources: configure the host build in BUILD_DIR and read its list")
    parser.add_argument("--cmake-option", action="append", default=[], metavar="OPTION",
                        help="with --configure: an option for cmake (repeatable)")
    args = parser.parse_args()
    root = os.path.abspath(args.source_dir)
    if args.check == "modules":
        return check_modules(root)
    if (args.cmake_targets is None) == (args.configure is None):
        parser.error("the sources check needs one of --cmake-targets and --configure")
    targets_file = args.cmake_targets
    if args.configure:
        targets_file = configure(root, *args.configure, args.cmake_option)
        if targets_file is None:
            return 1
    return check_sources(root, targets_file)


if __name__ == "__main__":
    sys.exit(main())
