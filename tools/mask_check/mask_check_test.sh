#!/usr/bin/env bash
# Runs vesk-mask-check as a person would and checks its exit codes and output.
# Usage: mask_check_test.sh CASE CHECKER SAMPLES_DIR
set -u
case_name=$1
checker=$2
samples=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/mask_check_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run EXPECTED_EXIT ARGS...: runs the checker, keeping its output in $work/out and $work/err.
run() {
    local expected=$1
    shift
    "$checker" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        fail "'$*' exited $status, expected $expected"
        sed 's/^/  out: /' "$work/out" >&2
        sed 's/^/  err: /' "$work/err" >&2
    fi
}

expect_in() {  # FILE TEXT
    grep -qF -- "$2" "$work/$1" || fail "$1 of the last run lacks: $2"
}

case "$case_name" in
samples)
    run 0 "$samples/trace.mask" "$samples/metrics.metric"
    expect_in out "trace mask file $samples/trace.mask: usable"
    expect_in out "requests: 1 trace selection request (1941 bytes, command 0x30)"
    expect_in out "metric file $samples/metrics.metric: usable"
    expect_in out "metric selection requests (529 bytes, command 0x40)"
    [ -s "$work/err" ] && fail "samples produced errors: $(cat "$work/err")"
    run 0 --trace "$samples/trace.mask" --metric="$samples/metrics.metric"
    ;;
broken)
    printf 'A 1 on\nB 20000 on\n# fine\nA 2 off\n' >"$work/broken.mask"
    run 1 "$work/broken.mask"
    expect_in err "$work/broken.mask:2: trace identifier \"20000\" is out of range (0 to 15399)"
    expect_in err "$work/broken.mask:4: trace group A is listed twice (first on line 1)"
    expect_in err "unusable trace mask file (2 problems)"
    [ -s "$work/out" ] && fail "a broken file printed a summary"
    printf 'group A 1 1\r\nbogus\r\n' >"$work/broken.metric"
    run 1 --metric "$work/broken.metric"
    expect_in err "$work/broken.metric:2: unknown entry \"bogus\""
    run 1 --trace "$work/missing"
    expect_in err "$work/missing: cannot open: No such file or directory"
    ln -s "$samples/trace.mask" "$work/link.mask"
    run 1 "$work/link.mask"
    expect_in err "symbolic link"
    # One unusable file among usable ones makes the whole run fail.
    run 1 "$samples/trace.mask" "$work/broken.metric"
    expect_in out "usable"
    ;;
usage)
    run 0 --help
    expect_in out "Usage: vesk-mask-check"
    expect_in out "Exit status"
    run 2
    expect_in err "no file to check"
    run 2 --frobnicate "$samples/trace.mask"
    expect_in err "unknown option --frobnicate"
    run 2 --trace
    expect_in err "needs a file"
    run 2 "$samples/README"
    expect_in err "--trace or --metric"
    ;;
dump)
    printf 'trace_start immediate\nA 9 on\nB 10 off\n' >"$work/small.mask"
    run 0 --dump "$work/small.mask"
    # 1941 bytes: header, count 1, identifier 9 (byte 16, bit 1), zeros, end flag.
    expected="trace-select 7f9307009007"'0000a000'"30"'01000000'"0002$(printf '0%.0s' $(seq 3846))7e"
    [ "$(cat "$work/out")" = "$expected" ] || fail "dump of small.mask: $(head -c 80 "$work/out")..."
    printf 'group G 0x102 0 7\nextended 8\n' >"$work/small.metric"
    run 0 --dump "$work/small.metric"
    [ "$(wc -l <"$work/out")" -eq 5 ] || fail "metric dump has $(wc -l <"$work/out") lines, not 5"
    expect_in out "metric-select G 7f0f02000c020000a000400201020081"
    grep -q '^ex-metric-select on 7f9307009007\(00\)\{2\}a00060010000000001\(00\)*7e$' \
        "$work/out" || fail "extended request with metric 8 not found"
    grep -q '^ex-metric-internal-select off 7f9307009007\(00\)\{2\}a00061\(00\)*7e$' \
        "$work/out" || fail "empty internal extended request not found"
    awk '{ n = length($NF) / 2; if (n != 529 && n != 1941) { print "bad length " n; exit 1 } }' \
        "$work/out" || fail "a dumped request has a wrong length"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$case_name: $failures failed" >&2
    exit 1
fi
echo "$case_name: all checks passed"
