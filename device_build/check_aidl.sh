#!/usr/bin/env bash
# The platform AIDL compiler (Debian's aidl) takes ILibveskserviceProxy.aidl: it generates the C++
# back end and the NDK back end that the device build uses, into a temporary folder, and the NDK
# headers land where the product code includes them from.
set -uo pipefail

root=${1:?usage: check_aidl.sh SOURCE_DIR}
aidl=$(command -v aidl || true)
if [ -z "$aidl" ]; then
    echo "aidl not found: install Debian's aidl package (scripts/install-deps.sh does)" >&2
    exit 1
fi

import_dir=$root/interfaces/logmasklibrary
package_dir=com/zorvex/quelt/modem/logmasklibrary
input=$import_dir/$package_dir/ILibveskserviceProxy.aidl
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail=0
run() {
    local label=$1
    shift
    if ! "$aidl" "$@" "$input"; then
        echo "aidl ($label) rejects $input"
        fail=1
    fi
}
run cpp --lang=cpp -I "$import_dir" -o "$tmp/cpp" -h "$tmp/cpp-include"
# As aidl_interface runs it for the NDK back end: structured, version 1.
run ndk --lang=ndk --structured --version=1 -I "$import_dir" -o "$tmp/ndk" -h "$tmp/ndk-include"

for header in "$tmp/cpp-include/$package_dir/ILibveskserviceProxy.h" \
              "$tmp/ndk-include/aidl/$package_dir/ILibveskserviceProxy.h" \
              "$tmp/ndk-include/aidl/$package_dir/BnLibveskserviceProxy.h"; do
    if [ "$fail" -eq 0 ] && [ ! -s "$header" ]; then
        echo "aidl generated no ${header#"$tmp"/}"
        fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "aidl takes $(basename "$input") (cpp and ndk back ends)"
exit "$fail"
