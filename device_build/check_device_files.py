#!/usr/bin/env python3
"""Checks that the files a product adds to a device (device/) agree with the library and each other.

  manifest  the manifest fragments the daemon of device/template/ installs declare, on the
            hardware binder, the IVeskService package and version of interfaces/veskservice/
            and the instance the daemon registers.
  policy    the shared device/sepolicy/ labels that HIDL interface, the control service's binder
            name, exactly the logging properties the library sets and the folder the init script
            creates, and names no daemon; the daemon's own policy (device/template/sepolicy/)
            labels its program with the exec type of its domain, which init starts it in and
            which may publish, set and read what the library does; every type is declared once.
  init      the init script starts the daemon's program and names only declared instances.

Exit status: 0 when the files agree, 1 when they do not, 2 on bad usage.
"""

import argparse
import glob
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blueprint  # noqa: E402


class Faults:
    def __init__(self):
        self.messages = []

    def add(self, message):
        self.messages.append(message)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def strings_in(root, pattern, regex):
    """Every match of regex in the C++ files under root matching pattern."""
    found = set()
    for path in glob.glob(os.path.join(root, pattern), recursive=True):
        with open(path, encoding="utf-8") as f:
            found |= set(re.findall(regex, f.read()))
    return found


def hidl_package(root):
    """(package, version, interfaces) of the HIDL interface the library serves."""
    hal_dir = "interfaces/veskservice/1.0"
    text = read(root, f"{hal_dir}/IVeskService.hal")
    m = re.search(r"^\s*package\s+([\w.]+)@([\d.]+)\s*;", text, re.MULTILINE)
    interfaces = {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(root, hal_dir, "*.hal"))}
    return m.group(1), m.group(2), interfaces


# The daemon's folder: its module, program, init script and manifest fragment.
DAEMON_DIR = "device/template"


def daemon_module(root, faults):
    """The daemon's cc_binary module in DAEMON_DIR/Android.bp."""
    binaries = [m for m in blueprint.parse(os.path.join(root, DAEMON_DIR, "Android.bp"))
                if m.type == "cc_binary"]
    if len(binaries) != 1:
        faults.add(f"{DAEMON_DIR}/Android.bp: expected one cc_binary, found {len(binaries)}")
        return None
    return binaries[0]


def check_manifest(root, module, package, version, interfaces, instance, faults):
    """The instances the fragments declare, as {(interface, instance)}."""
    declared = set()
    fragments = module.props.get("vintf_fragments", [])
    if not fragments:
        faults.add(f"{DAEMON_DIR}/Android.bp: {module.name} installs no vintf_fragments")
    for fragment in fragments:
        where = os.path.join(DAEMON_DIR, fragment)
        try:
            manifest = ElementTree.parse(os.path.join(root, where)).getroot()
        except (OSError, ElementTree.ParseError) as e:
            faults.add(f"{where}: {e}")
            continue
        if manifest.tag != "manifest" or manifest.get("version") != "1.0" or \
                manifest.get("type") != "device":
            faults.add(f'{where}: the root is not <manifest version="1.0" type="device">')
        for hal in manifest.findall("hal"):
            name = (hal.findtext("name") or "").strip()
            if hal.get("format") != "hidl" or name != package:
                faults.add(f'{where}: a <hal> that is not <hal format="hidl"> of {package}: '
                           f'{hal.get("format")} {name}')
                continue
            if (hal.findtext("transport") or "").strip() != "hwbinder":
                faults.add(f"{where}: {name} is not on <transport>hwbinder</transport>")
            for fqname in hal.findall("fqname"):
                m = re.fullmatch(r"@([\d.]+)::(\w+)/(\S+)", (fqname.text or "").strip())
                if not m:
                    faults.add(f"{where}: <fqname>{fqname.text}</fqname> is not "
                               f"@VERSION::INTERFACE/INSTANCE")
                elif m.group(1) != version:
                    faults.add(f"{where}: {fqname.text} names version {m.group(1)}; the package "
                               f"is {package}@{version}")
                elif m.group(2) not in interfaces:
                    faults.add(f"{where}: {fqname.text} names no interface of {package}")
                else:
                    declared.add((m.group(2), m.group(3)))
    if ("IVeskService", instance) not in declared:
        faults.add(f'the manifest fragments do not declare IVeskService/{instance}, which '
                   f'the example daemon registers: the device would refuse it')
    return declared


# The policy every daemon of the library uses, and the policy of the daemon's own domain.
SHARED_POLICY = "device/sepolicy"
DAEMON_POLICY = f"{DAEMON_DIR}/sepolicy"


def contexts(root, folder, name, faults):
    """{label name: type} of FOLDER/NAME; an absent file labels nothing."""
    entries = {}
    path = f"{folder}/{name}"
    if not os.path.isfile(os.path.join(root, path)):
        return entries
    for number, line in enumerate(read(root, path).splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        m = re.fullmatch(r"u:object_r:(\w+):s0", words[1]) if len(words) >= 2 else None
        if not m:
            faults.add(f"{path}:{number}: expected NAME u:object_r:TYPE:s0")
            continue
        entries[words[0]] = m.group(1)
    return entries


def policy_text(root, folder):
    """The .te files of folder, as one text with the comments left out."""
    text = ""
    for path in sorted(glob.glob(os.path.join(root, folder, "*.te"))):
        with open(path, encoding="utf-8") as f:
            text += re.sub(r"#.*", "", f.read()) + "\n"
    return text


def declared_types(text):
    types = set(re.findall(r"^\s*type\s+(\w+)\s*[,;]", text, re.MULTILINE))
    types |= set(re.findall(r"^\s*vendor_\w+_prop\((\w+)\)", text, re.MULTILINE))
    return types


def domains(text):
    return set(re.findall(r"^\s*type\s+(\w+)\s*,(?:[^;]*\W)?domain\s*[,;]", text, re.MULTILINE))


# What the daemon's domain needs of the shared types, as (rule, why), DOMAIN standing for it.
DAEMON_RULES = (
    ("add_hwservice(DOMAIN, hal_veskservice_hwservice)", "to publish its IVeskService instances"),
    ("add_service(DOMAIN, vesk_logmask_vndservice)", "to publish the control service"),
    ("set_prop(DOMAIN, vendor_modem_logging_prop)", "to set the logging properties"),
    ("allow DOMAIN vendor_modem_logmask_file:file r_file_perms;", "to read the mask files"),
)


def has_rule(text, rule):
    """Whether the policy text holds rule, however it spaces its words."""
    pattern = re.escape(rule).replace(r"\ ", r"\s+").replace(",", r",\s*")
    return re.search(pattern, text) is not None


def check_policy(root, module, package, program, folders, faults):
    shared = SHARED_POLICY
    hwservices = contexts(root, shared, "hwservice_contexts", faults)
    vndservices = contexts(root, shared, "vndservice_contexts", faults)
    properties = contexts(root, shared, "property_contexts", faults)
    files = contexts(root, shared, "file_contexts", faults)
    daemon_files = contexts(root, DAEMON_POLICY, "file_contexts", faults)
    shared_text = policy_text(root, shared)
    daemon_text = policy_text(root, DAEMON_POLICY)

    interface = f"{package}::IVeskService"
    if interface not in hwservices:
        faults.add(f"{shared}/hwservice_contexts does not label {interface}")

    descriptors = strings_in(root, "libveskservice/libveskservice_proxy/*.h",
                             r'"([\w.]+\.ILibveskserviceProxy/default)"')
    for d in sorted(descriptors - set(vndservices)):
        faults.add(f"{shared}/vndservice_contexts does not label {d}, the name the "
                   f"library publishes the control service under")

    used = strings_in(root, "libveskservice/**/*.cpp", r'"(vendor\.sys\.modem\.logging\.\w+)"')
    for p in sorted(used - set(properties)):
        faults.add(f"{shared}/property_contexts does not label {p}, which the library sets")
    for p in sorted(set(properties) - used):
        faults.add(f"{shared}/property_contexts labels {p}, which the library never sets")

    for folder in sorted(folders):
        if not any(re.fullmatch(pattern, folder) for pattern in files):
            faults.add(f"{shared}/file_contexts does not label {folder}, the folder the "
                       f"init script makes for mask files")

    # The shared folder is the same for every daemon: what names one daemon belongs to its own
    # folder, and what every daemon uses is labelled once (a second label would not build).
    for d in sorted(domains(shared_text)):
        faults.add(f"{shared}/: declares the domain {d}; a daemon's domain belongs in its own "
                   f"policy folder, such as {DAEMON_POLICY}/")
    for label in sorted(label for label in files if label.startswith("/vendor/bin/")):
        faults.add(f"{shared}/file_contexts labels {label}; a daemon's program belongs in its "
                   f"own {DAEMON_POLICY}/file_contexts")
    for name in ("hwservice_contexts", "vndservice_contexts", "property_contexts"):
        if os.path.exists(os.path.join(root, DAEMON_POLICY, name)):
            faults.add(f"{DAEMON_POLICY}/{name}: the shared {shared}/{name} labels these for "
                       f"every daemon; a copy here would label them twice")
    for t in sorted(declared_types(daemon_text) & declared_types(shared_text)):
        faults.add(f"{DAEMON_POLICY}/: declares {t}, which {shared}/ declares for every daemon")

    # The daemon's own domain: its program runs in it, init starts it there, and it has what it
    # needs of the shared types.
    kind = daemon_files.get(program)
    if kind is None:
        faults.add(f"{DAEMON_POLICY}/file_contexts does not label {program}, the daemon's program")
    else:
        domain = kind[:-len("_exec")] if kind.endswith("_exec") else None
        if domain is None or domain not in domains(daemon_text):
            faults.add(f"{DAEMON_POLICY}/file_contexts labels {program} {kind}, which is not "
                       f"the exec type (DOMAIN_exec) of a domain that {DAEMON_POLICY}/ declares")
        elif not re.search(rf"^\s*init_daemon_domain\({domain}\)", daemon_text, re.MULTILINE):
            faults.add(f"{DAEMON_POLICY}/: no init_daemon_domain({domain}): init would not start "
                       f"the daemon in its domain")
        else:
            for rule, why in DAEMON_RULES:
                rule = rule.replace("DOMAIN", domain)
                if not has_rule(daemon_text, rule):
                    faults.add(f"{DAEMON_POLICY}/: {domain} lacks {rule} {why}")

    types = declared_types(shared_text)
    for name, entries in (("hwservice_contexts", hwservices), ("vndservice_contexts", vndservices),
                          ("property_contexts", properties), ("file_contexts", files)):
        for label, kind in sorted(entries.items()):
            if kind not in types:
                faults.add(f"{shared}/{name}: {label} has type {kind}, which no .te of "
                           f"{shared}/ declares")
    types |= declared_types(daemon_text)
    for label, kind in sorted(daemon_files.items()):
        if kind not in types:
            faults.add(f"{DAEMON_POLICY}/file_contexts: {label} has type {kind}, which no .te of "
                       f"{shared}/ or {DAEMON_POLICY}/ declares")


def check_init(root, module, package, declared, faults):
    """The folders the init script makes, or None."""
    scripts = module.props.get("init_rc", [])
    if len(scripts) != 1:
        faults.add(f"{DAEMON_DIR}/Android.bp: {module.name} should install one init_rc")
        return set()
    where = os.path.join(DAEMON_DIR, scripts[0])
    text = read(root, where)
    program = f"/vendor/bin/{module.name}"
    services = re.findall(r"^service\s+(\S+)\s+(\S+)", text, re.MULTILINE)
    if (module.name, program) not in services:
        faults.add(f"{where}: no 'service {module.name} {program}'")
    for fqname, instance in re.findall(r"^\s*interface\s+(\S+)\s+(\S+)", text, re.MULTILINE):
        m = re.fullmatch(re.escape(package) + r"@[\d.]+::(\w+)", fqname)
        if not m or (m.group(1), instance) not in declared:
            faults.add(f"{where}: interface {fqname} {instance} is not declared by the manifest "
                       f"fragments")
    return set(re.findall(r"^\s*mkdir\s+(\S+)", text, re.MULTILINE))


def check(root):
    """Prints the faults of the device files under root; the exit status."""
    faults = Faults()
    try:
        package, version, interfaces = hidl_package(root)
        module = daemon_module(root, faults)
        instances = strings_in(root, f"{DAEMON_DIR}/*.cpp", r'kServiceName\[\]\s*=\s*"([^"]+)"')
        if module is not None:
            if len(instances) != 1:
                faults.add(f"{DAEMON_DIR}/: expected one kServiceName, the instance the daemon "
                           "registers")
            instance = next(iter(instances), "")
            declared = check_manifest(root, module, package, version, interfaces, instance,
                                      faults)
            folders = check_init(root, module, package, declared, faults)
            check_policy(root, module, package, f"/vendor/bin/{module.name}", folders, faults)
    except (OSError, blueprint.BlueprintError, AttributeError) as e:
        faults.add(f"cannot read the device files: {e}")
    for message in faults.messages:
        print(f"FAULT: {message}")
    if faults.messages:
        print(f"DeviceBuild.device_files: {len(faults.messages)} fault(s)")
        return 1
    print("DeviceBuild.device_files: ok")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, help="the top of this source tree")
    args = parser.parse_args()
    return check(os.path.abspath(args.source_dir))


if __name__ == "__main__":
    sys.exit(main())
