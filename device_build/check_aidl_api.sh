#!/usr/bin/env bash
# The API dump of the logging control interface, committed where Soong looks for it
# (aidl_api/<interface>/current/), matches the .aidl files: Soong refuses to build an unfrozen
# aidl_interface whose current dump is missing, and fails the build when the dump and the
# interface disagree. The interface stays version 1, unfrozen (its hash is "notfrozen"): no
# numbered version is frozen and the module is not marked unstable.
#
#   check_aidl_api.sh SOURCE_DIR            check (exit 0 ok, 1 fault, 2 bad usage)
#   check_aidl_api.sh --update SOURCE_DIR   write the dump afresh from the .aidl files
set -uo pipefail

usage="usage: check_aidl_api.sh [--update] SOURCE_DIR"
update=0
if [ "${1:-}" = "--update" ]; then
    update=1
    shift
fi
if [ $# -ne 1 ]; then
    echo "$usage" >&2
    exit 2
fi
root=$1
aidl=$(command -v aidl || true)
if [ -z "$aidl" ]; then
    echo "aidl not found: install Debian's aidl package (scripts/install-deps.sh does)" >&2
    exit 1
fi

name=com.zorvex.quelt.modem.logmasklibrary
import_dir=$root/interfaces/logmasklibrary
api_dir=$import_dir/aidl_api/$name
current=$api_dir/current
refresh="device_build/check_aidl_api.sh --update ."

# The interface's sources: every .aidl under the import folder but the dumps.
mapfile -t srcs < <(find "$import_dir" -path "$import_dir/aidl_api" -prune -o -name '*.aidl' \
    -type f -print | sort)
if [ ${#srcs[@]} -eq 0 ]; then
    echo "no .aidl file under $import_dir" >&2
    exit 1
fi

# As Soong dumps an aidl_interface: structured, into a folder of its own.
dump() {
    rm -rf "$1" && mkdir -p "$1" &&
        "$aidl" --dumpapi --structured --out="$1" -I "$import_dir" "${srcs[@]}"
}

if [ "$update" -eq 1 ]; then
    if ! dump "$current"; then
        echo "aidl --dumpapi rejects the interface; the dump in $current is incomplete" >&2
        exit 1
    fi
    echo "wrote the API dump of $name to $current"
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

if ! dump "$tmp/dump"; then
    echo "aidl --dumpapi rejects the interface"
    exit 1
fi
if [ ! -d "$current" ]; then
    echo "no API dump of $name at ${current#"$root"/}: Soong will not build the interface."
    fail=1
elif ! diff -ru "$current" "$tmp/dump" >"$tmp/diff"; then
    echo "the API dump in ${current#"$root"/} disagrees with the .aidl files" \
        "(- committed, + as aidl dumps them now):"
    sed -e "s|$tmp/dump|(fresh dump)|g" -e "s|$root/||g" "$tmp/diff"
    fail=1
fi
if [ "$fail" -ne 0 ]; then
    echo "If the interface change is meant, refresh the dump from the top of the tree with:"
    echo "    $refresh"
    echo "and commit it (in a platform tree, m $name-update-api does the same)."
fi

# Version 1, unfrozen: a frozen version or the unstable flag would change the generated
# library's name, version or hash.
for version in "$api_dir"/*; do
    if [ -e "$version" ] && [ "$(basename "$version")" != current ]; then
        echo "${version#"$root"/}: a frozen version; the interface is meant to stay version 1," \
            "unfrozen (hash \"notfrozen\")"
        fail=1
    fi
done
if grep -En '^\s*(versions|versions_with_info|frozen|unstable)\s*:' "$import_dir/Android.bp"; then
    echo "interfaces/logmasklibrary/Android.bp sets the property above; the interface is meant" \
        "to stay version 1, unfrozen (hash \"notfrozen\")"
    fail=1
fi

[ "$fail" -eq 0 ] && echo "the API dump of $name matches its ${#srcs[@]} .aidl file(s)"
exit "$fail"
