#!/usr/bin/env bash
# Runs every fuzzer of a VESK_FUZZ build: first the inputs that once crashed it
# (fuzz/regressions/<target>/), then SECONDS of fuzzing from its seed corpus (fuzz/corpus/<target>/).
# New inputs go to BUILD/fuzz-corpus/<target>/, crashes to BUILD/fuzz-artifacts/; the seed corpus
# in the tree is only read. Prints one line of figures per target and writes them to
# BUILD/fuzz-summary.txt. Exits 1 on the first crash, leak or time-out, 2 on bad usage.
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR SECONDS_PER_TARGET" >&2; }
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    usage
    exit 0
fi
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ]; then
    usage
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
list="$build/fuzz/fuzzers.txt"
if [ ! -f "$list" ]; then
    echo "$0: $list not found: configure with -DVESK_FUZZ=ON and build the target fuzzers" >&2
    exit 2
fi

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
summary="$build/fuzz-summary.txt"
printf '%-22s %8s %12s %10s %6s %6s %8s\n' target seconds executions exec/s cov corpus rss_mb \
    > "$summary"

while read -r name program; do
    regressions="$here/regressions/$name"
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        echo "== $name: regression inputs"
        "$program" -runs=1 "$regressions"/* > "$build/fuzz-logs/$name-regressions.log" 2>&1 || {
            cat "$build/fuzz-logs/$name-regressions.log"
            echo "$name: a regression input fails again" >&2
            exit 1
        }
    fi

    echo "== $name: ${seconds}s"
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    log="$build/fuzz-logs/$name.log"
    start=$(date +%s)
    if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$work" "$here/corpus/$name" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: the fuzzer found a failure; its input is in $build/fuzz-artifacts/." >&2
        echo "Fix it, then add the input to fuzz/regressions/$name/ and a test of it." >&2
        exit 1
    fi
    elapsed=$(($(date +%s) - start))
    stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$done_line")
    corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$done_line")
    printf '%-22s %8s %12s %10s %6s %6s %8s\n' "$name" "$elapsed" \
        "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" "${cov:-?}" \
        "${corpus:-?}" "$(stat peak_rss_mb)" >> "$summary"
    tail -n 1 "$summary"
done < "$list"

echo "== fuzzing figures ($summary)"
cat "$summary"
