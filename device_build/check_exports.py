#!/usr/bin/env python3
"""Checks that libveskservice.so exports exactly its documented symbols, needs no library it
does not use, and holds none of the mask checker's messages.

The library exports its three C entry points under their plain names, the control service's frame
senders and file loaders, and the logging configuration factory: nothing else, so that a daemon
that links or loads it cannot clash with the library's internals. The list below is the
documented interface, kept apart from libveskservice.map on purpose: a script that exports too
much or too little fails here.

Every NEEDED entry must provide some symbol the library uses: one that provides none costs the
process a load and a search of its symbols at every start (ldd -u -r lists them).

  check_exports.py LIBRARY    exit 0 when the dynamic symbols are exactly these and every
                              needed library is used, 1 when not, 2 on bad usage
"""

import argparse
import re
import subprocess
import sys

# The C entry points of include/libveskservice.h, unmangled.
C_ENTRY_POINTS = {"registerService", "releaseService", "notifyCallback"}

# C++ members exported under their qualified names: one function each (no second overload).
PROXY = "quelt_modem::dovrin::LibveskserviceProxy::"
CXX_MEMBERS = {PROXY + name for name in (
    # The frame senders.
    "SetupDMD", "SendModemCommand", "RequestUpdatePeriod", "RequestTraceSelections",
    "RequestMetricsSelection", "RequestExtendedMetrics", "RequestExtendedMetricsSymbols",
    "RequestTraceStart",
    # The file loaders.
    "CreateConfig", "CreateTraceMask", "CreateMetricMask",
)} | {"quelt_modem::dovrin::LoggingConfig::Create"}

# nm's letters for code: global and weak functions.
FUNCTION_TYPES = {"T", "W", "i"}


def run(command, stdin=None):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def defined_dynamic_symbols(library):
    """(nm type, symbol, demangled name) of every defined dynamic symbol."""
    symbols = []
    # POSIX format: NAME TYPE [VALUE [SIZE]]; a mangled name holds no space.
    for line in run(["nm", "-D", "--defined-only", "--format=posix", library]).splitlines():
        fields = line.split()
        if len(fields) >= 2:
            symbols.append((fields[1], fields[0]))
    names = [name for _, name in symbols]
    demangled = run(["c++filt"], stdin="".join(n + "\n" for n in names)).splitlines()
    if len(demangled) != len(names):
        raise RuntimeError("c++filt returned another number of names than it was given")
    return [(kind, name, plain) for (kind, name), plain in zip(symbols, demangled)]


def qualified_name(demangled):
    """The function's qualified name: the demangled name up to its parameter list."""
    return demangled.split("(", 1)[0]


def unused_needed_libraries(library):
    """The NEEDED entries that provide none of the library's undefined symbols."""
    # ldd exits 1 when it lists unused dependencies; its list is what counts.
    result = subprocess.run(["ldd", "-u", "-r", library], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode not in (0, 1):
        raise RuntimeError(f"ldd -u -r {library} failed: {result.stderr.strip()}")
    lines = result.stdout.splitlines()
    if "Unused direct dependencies:" not in [line.strip() for line in lines]:
        if result.returncode != 0:
            raise RuntimeError(f"ldd -u -r {library} failed: {result.stderr.strip()}")
        return []
    start = [line.strip() for line in lines].index("Unused direct dependencies:") + 1
    return [line.strip() for line in lines[start:] if line.strip()]


# The mask checker's messages: the library counts the problems of a mask file and describes them
# by kind only, so none of these may be linked into it (its parsers are compiled without them).
CHECKER_MESSAGES = re.compile(
    r"^quelt_modem::dovrin::(QuoteToken|DescribeBadName|DescribeBadIdentifier|DescribeIdentifiers"
    r"|\w+Message)(\[abi:cxx11\])?\(")


def linked_checker_messages(library):
    """The mask checker's message functions found among the library's symbols (all of them, local
    ones too: the built library is not stripped)."""
    names = [line.split(maxsplit=2)[-1] for line in run(["nm", "-C", library]).splitlines()
             if len(line.split(maxsplit=2)) == 3]
    return sorted({name for name in names if CHECKER_MESSAGES.match(name)})


def check(library):
    faults = []
    for name in linked_checker_messages(library):
        faults.append(f"holds the mask checker's message function {name}: the library's parse "
                      f"must be the one compiled without messages")
    for unused in unused_needed_libraries(library):
        faults.append(f"needs {unused} but uses none of its symbols: link it with --as-needed "
                      f"or drop it from the link")
    found_c = set()
    found_cxx = {}
    for kind, mangled, name in defined_dynamic_symbols(library):
        if mangled in C_ENTRY_POINTS:
            found_c.add(mangled)
            if kind not in FUNCTION_TYPES:
                faults.append(f"{mangled} is exported as nm type {kind}, not as a function")
        elif mangled.startswith("_Z") and qualified_name(name) in CXX_MEMBERS:
            found_cxx.setdefault(qualified_name(name), []).append(name)
            if kind not in FUNCTION_TYPES:
                faults.append(f"{name} is exported as nm type {kind}, not as a function")
        else:
            faults.append(f"exports {name} ({mangled}, nm type {kind}), which is not part of "
                          f"the library's interface")
    for name in sorted(C_ENTRY_POINTS - found_c):
        faults.append(f"does not export the entry point {name} under its plain name")
    for name in sorted(CXX_MEMBERS - set(found_cxx)):
        faults.append(f"does not export {name}")
    for name, overloads in sorted(found_cxx.items()):
        if len(overloads) > 1:
            faults.append(f"exports {len(overloads)} functions named {name}: "
                          f"{'; '.join(overloads)}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="the built libveskservice.so")
    args = parser.parse_args()
    try:
        faults = check(args.library)
    except (OSError, RuntimeError) as e:
        print(f"FAULT: {e}")
        return 1
    for fault in faults:
        print(f"FAULT: {args.library}: {fault}")
    if faults:
        print("Only the documented interface is exported: libveskservice/libveskservice.map lists "
              "it for both builds. A symbol that belongs to that interface goes into the map and "
              "into device_build/check_exports.py; anything else stays local. Every needed "
              "library provides something the library uses.")
        print(f"DeviceBuild.exports: {len(faults)} fault(s)")
        return 1
    print(f"DeviceBuild.exports: ok ({len(C_ENTRY_POINTS) + len(CXX_MEMBERS)} symbols, "
          f"no others; no unused needed library; no checker messages)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
