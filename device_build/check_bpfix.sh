#!/usr/bin/env bash
# Every Android.bp of the tree parses and is formatted as bpfmt formats it. `bpfix -l` names the
# files it would change and reports parse errors, but exits 0 either way: its output is the
# verdict, and any output fails the check.
set -uo pipefail

root=${1:?usage: check_bpfix.sh SOURCE_DIR}
bpfix=$(command -v bpfix || true)
if [ -z "$bpfix" ]; then
    echo "bpfix not found: install Debian's soong package (scripts/install-deps.sh does)" >&2
    exit 1
fi

# The same files the other device-build checks read: leave out .git and CMake build trees.
mapfile -t files < <(find "$root" \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' \; \) \
    -prune -o -name Android.bp -type f -print | sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "no Android.bp found under $root" >&2
    exit 1
fi

output=$("$bpfix" -l "${files[@]}" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
    echo "bpfix -l (exit $status) reports:"
    echo "$output"
    if grep -q 'parsing error' <<<"$output"; then
        echo "Fix the syntax at the place named above."
    else
        # The change that would format the files, as a diff.
        "$bpfix" -d "${files[@]}" 2>/dev/null
        echo "Format with: bpfix -w FILE"
    fi
    exit 1
fi
echo "${#files[@]} Android.bp file(s) parse and are formatted"
