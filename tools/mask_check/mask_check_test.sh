#!/usr/bin/env bash
# Runs vesk-mask-check as a person would, on the samples and on files written the way people
# write them, and checks its exit codes and output.
# Usage: mask_check_test.sh CASE CHECKER SAMPLES_DIR
set -u
case_name=$1
checker=$2
samples=$(cd "$3" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mask_check_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run EXPECTED_EXIT ARGS...: runs the checker, keeping its output in $work/out and $work/err.
# Standard input comes from $work/in when that file exists, else from /dev/null. A checker that
# blocks (on a FIFO, say) is stopped after 20 seconds and counts as a failure.
run() {
    local expected=$1
    shift
    local input=/dev/null
    [ -e "$work/in" ] && input=$work/in
    timeout 20 "$checker" "$@" <"$input" >"$work/out" 2>"$work/err"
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

expect_not_in() {  # FILE TEXT
    if grep -qF -- "$2" "$work/$1"; then fail "$1 of the last run holds: $2"; fi
}

# json_check PYTHON_CONDITION: every line of the last output is a JSON object, and the condition
# holds of the list of them, "lines".
json_check() {
    python3 - "$work/out" "$1" <<'PY' || fail "JSON output: $1"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert all(isinstance(o, dict) for o in lines)
if not eval(sys.argv[2]):
    print("\n".join(json.dumps(o)[:160] for o in lines), file=sys.stderr)
    sys.exit(1)
PY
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
    run 0 "$samples/custom-mask.cfg" "$samples/vendor-default.cfg"
    expect_in out "logging configuration file $samples/custom-mask.cfg: usable"
    expect_in out "masks: custom, from the trace mask and metric files"
    expect_in out "masks: vendor default mask 2; the trace mask and metric files are not read"
    [ -s "$work/err" ] && fail "good configurations produced warnings: $(cat "$work/err")"
    run 1 "$samples/broken.cfg"
    expect_in err "$samples/broken.cfg: \"7\" (word 4), the value of -i, is out of range: expected a whole number from 0 to 3"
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
    # Line ends: LF and CR LF end lines; a lone CR is dropped at the end of the file only.
    printf 'A 1 on\r\nB 2 on\r' >"$work/crlf.mask"
    printf 'A 1 on\rB 2 on\n' >"$work/cr.mask"
    printf '# old line ends\rA 1 on\rB 2 on\r' >"$work/cr-comment.mask"
    run 0 --list "$work/crlf.mask"
    [ "$(tr '\n' ' ' <"$work/out")" = "trace_start deferred trace 1 trace 2 " ] ||
        fail "CR LF file lists $(cat "$work/out")"
    run 1 "$work/cr.mask"
    expect_in err "$work/cr.mask:1: character 0x0D in column 7 is not allowed outside a comment"
    run 0 --list "$work/cr-comment.mask"
    [ "$(cat "$work/out")" = "trace_start deferred" ] || fail "a file of lone CRs read as more than a comment"
    # A file whose only line ends are lone CRs is one line: said, as a warning, usable or not.
    lone_cr="its lines end in carriage returns alone, which do not end a line: the whole file reads as one line"
    expect_in err "$work/cr-comment.mask: warning: $lone_cr, a comment, so the file selects nothing"
    run 0 "$work/cr-comment.mask"
    expect_in out "trace mask file $work/cr-comment.mask: usable, with warnings"
    run 1 --strict "$work/cr-comment.mask"
    printf 'group A 1 1\rgroup B 2 2' >"$work/cr.metric"
    run 1 "$work/cr.metric"
    expect_in err "$work/cr.metric: warning: $lone_cr; end its lines with line feeds"
    run 0 --list "$work/crlf.mask"
    expect_not_in err "warning"
    # trace_start's word is quoted, and the case of the words matters.
    printf 'trace_start Immediate\nA 1 on\n' >"$work/case.mask"
    printf 'trace_start immediate now\n' >"$work/two-words.mask"
    run 1 "$work/case.mask" "$work/two-words.mask"
    expect_in err "$work/case.mask:1: trace_start takes one word: immediate or deferred, not \"Immediate\" (the words are case-sensitive)"
    expect_in err "$work/two-words.mask:1: trace_start takes one word: immediate or deferred, found 2 words"
    # Anything but a regular file is refused without being opened: a FIFO nobody writes to
    # would block the checker, as it would block the service.
    mkfifo "$work/fifo.mask" "$work/fifo.cfg"
    mkdir "$work/dir.metric"
    run 1 "$work/fifo.mask" "$work/dir.metric" --config "$work/fifo.cfg"
    expect_in err "$work/fifo.mask: is a FIFO, not a regular file"
    expect_in err "$work/dir.metric: is a directory, not a regular file"
    expect_in err "$work/fifo.cfg: is a FIFO, not a regular file"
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
    expect_in err "--trace, --metric or --config"
    run 0 --version
    grep -qE '^vesk-mask-check [0-9]+\.[0-9]+$' "$work/out" || fail "--version: $(cat "$work/out")"
    run 2 --dump --list "$samples/trace.mask"
    expect_in err "choose one of --dump, --list and --json"
    run 2 -
    expect_in err "cannot tell what kind of file - is"
    run 2 --trace - --metric -
    expect_in err "standard input (-) can be read only once"
    run 2 --config ""
    expect_in err "an empty file name names no file"
    run 2 --config
    expect_in err "option --config needs a file"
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
    # Several files: every line names the file its request comes from.
    run 0 --dump "$work/small.mask" "$work/small.metric"
    [ "$(grep -c "^$work/small.mask: trace-select 7f" "$work/out")" -eq 1 ] ||
        fail "labelled trace dump: $(cut -c1-100 "$work/out")"
    [ "$(grep -c "^$work/small.metric: " "$work/out")" -eq 5 ] || fail "labelled metric dump"
    [ "$(wc -l <"$work/out")" -eq 6 ] || fail "labelled dump has $(wc -l <"$work/out") lines"
    # A configuration's record, every field of it.
    printf 'vesk_logging start -i 0x2 -n -5 -o /data/log --enable_exmetric_internal\n' >"$work/c.cfg"
    run 0 --dump "$work/c.cfg"
    printf 'enable_exmetric false\nenable_exmetric_internal true\nlogging_index 2\nlog_count -5\nlog_path "/data/log"\n' >"$work/expected"
    cmp -s "$work/out" "$work/expected" || fail "config dump: $(cat "$work/out")"
    ;;
stdin)
    # - reads standard input, as the same file would be read.
    printf 'trace_start immediate\nA 9 on\nB 10 off\n' >"$work/small.mask"
    cp "$work/small.mask" "$work/in"
    run 0 --dump --trace -
    cp "$work/out" "$work/from-stdin"
    rm "$work/in"
    run 0 --dump "$work/small.mask"
    cmp -s "$work/out" "$work/from-stdin" || fail "a dump of standard input differs from the file's"
    printf 'group G 1 0-3\nbogus entry\n' >"$work/in"
    run 1 --metric -
    expect_in err "-:2: unknown entry \"bogus\""
    printf 'vesk_logging start -n 10 \n' >"$work/in"
    run 1 --config -
    expect_in err "-: word 5 is empty"
    head -c 70000 /dev/zero | tr '\0' ' ' >"$work/in"
    run 1 --config -
    expect_in err "-: is more than the limit of 65536 bytes"
    # A stream without end is read only up to the limit.
    rm "$work/in"
    timeout 20 "$checker" --trace - </dev/zero >"$work/out" 2>"$work/err"
    [ $? -eq 1 ] || fail "--trace - on /dev/zero did not stop with 1"
    expect_in err "-: is more than the limit of 1048576 bytes"
    printf 'vesk_logging start -i 1\n' >"$work/in"
    run 0 --config - "$samples/trace.mask"
    expect_in out "logging configuration file -: usable"
    ;;
list)
    # The same selection, written differently, lists the same; a change shows as a line of diff.
    printf 'trace_start deferred\nB 0x401 on\nA 8 on\nC 9 off\n' >"$work/one.mask"
    printf '# another order, other names\nX 1025 on # LTE\nY 8 on\n' >"$work/two.mask"
    "$checker" --list "$work/one.mask" >"$work/one" && "$checker" --list "$work/two.mask" >"$work/two" ||
        fail "--list of a good mask failed"
    printf 'trace_start deferred\ntrace 8\ntrace 1025\n' >"$work/expected"
    cmp -s "$work/one" "$work/expected" || fail "list of one.mask: $(cat "$work/one")"
    cmp -s "$work/one" "$work/two" || fail "equal selections list differently"
    printf 'trace_start deferred\nX 1025 on\nY 8 on\nZ 9 on\n' >"$work/three.mask"
    "$checker" --list "$work/three.mask" >"$work/three"
    [ "$(diff "$work/one" "$work/three" | grep '^[<>]')" = "> trace 9" ] ||
        fail "diff of lists: $(diff "$work/one" "$work/three")"
    printf 'group B 0x10 3 1-2\ngroup A 2\nextended 7 5\ninternal 1\n' >"$work/m.metric"
    run 0 --list "$work/m.metric"
    printf 'group 2\ngroup 16\nmetric 16 1\nmetric 16 2\nmetric 16 3\nextended 5\nextended 7\ninternal 1\n' >"$work/expected"
    cmp -s "$work/out" "$work/expected" || fail "list of m.metric: $(cat "$work/out")"
    run 0 --list "$work/one.mask" "$work/m.metric"
    expect_in out "$work/one.mask: trace 1025"
    expect_in out "$work/m.metric: metric 16 3"
    run 1 --list "$work/one.mask" "$work/missing.mask"
    expect_in err "$work/missing.mask: cannot open"
    ;;
json)
    printf 'A 1 on\nB 20000 on\n' >"$work/bad.mask"
    printf 'group G 0x102 0 7 8\n' >"$work/g.metric"
    printf 'vesk_logging start --enable-exmetric -n 3\n' >"$work/w.cfg"
    run 1 --json "$work/bad.mask" "$work/g.metric" "$samples/trace.mask" "$work/w.cfg" "$samples/broken.cfg"
    [ -s "$work/err" ] && fail "--json wrote to standard error: $(cat "$work/err")"
    json_check 'any(o.get("line") == 2 and "out of range" in o.get("problem", "") and o["file"].endswith("bad.mask") for o in lines)'
    json_check '[o["hex"][:32] for o in lines if o.get("request") == "metric-select"] == ["7f0f02000c020000a000400201030081"]'
    json_check 'all(len(o["hex"]) // 2 in (529, 1941) for o in lines if "hex" in o)'
    json_check 'sum(1 for o in lines if o.get("request", "").startswith("ex-metric")) == 4'
    json_check 'any(o.get("request") == "trace-select" and o["trace_start_flag"] is True for o in lines)'
    json_check 'any(o.get("word") == 3 and "--enable_exmetric" in o.get("warning", "") for o in lines)'
    json_check 'any(o.get("config") == {"enable_exmetric": False, "enable_exmetric_internal": False, "logging_index": -1, "log_count": 3, "log_path": ""} for o in lines)'
    json_check 'any(o.get("word") == 4 and o["file"].endswith("broken.cfg") and "problem" in o for o in lines)'
    json_check '[(o["kind"], o["usable"]) for o in lines if "usable" in o] == [("trace", False), ("metric", True), ("trace", True), ("config", True), ("config", False)]'
    ;;
config)
    # Files as people write them; each message names the file, the word and what was meant.
    cd "$work" || exit 1
    printf 'vesk_logging start -n 10 \n' >space.cfg
    printf 'vesk_logging start -n\t10\n' >tab.cfg
    printf 'vesk_logging start -o /data/vendor/modem_logs -n10\n' >glued.cfg
    printf 'vesk_logging start -n 10\n-o /data/vendor/modem_logs\n' >two-lines.cfg
    printf 'vesk_logging start -i\n' >novalue.cfg
    printf 'vesk_logging start -n 3000000000\n' >range.cfg
    run 1 space.cfg tab.cfg glued.cfg two-lines.cfg novalue.cfg range.cfg
    expect_in err 'space.cfg: word 5 is empty, which is neither an option nor a value: a space before a line break leaves an empty word'
    expect_in err 'tab.cfg: "-n\t10" (word 3) is the last word, but an option needs a value after it'
    expect_in err 'a tab does not separate words'
    expect_in err 'glued.cfg: "-n10" (word 5) is the last word, but an option needs a value after it; write "-n 10"'
    expect_in err 'two-lines.cfg: "10-o" (word 4), the value of -n, has "-o" after its number'
    expect_in err 'two lines were joined'
    expect_in err 'novalue.cfg: "-i" (word 3) is the last word'
    expect_in err 'range.cfg: "3000000000" (word 4), the value of -n, is out of range: expected a whole number from -2147483648 to 2147483647'
    [ "$(wc -l <err)" -eq 6 ] || fail "six rejected files gave $(wc -l <err) lines"
    [ -s out ] && fail "rejected files printed a summary"
    # Accepted, but not as meant: a warning, exit 0; with --strict, exit 1.
    printf 'vesk_logging start --enable-exmetric -o --enable_exmetric_internal -n 5 -n 6\n' >warn.cfg
    run 0 warn.cfg
    expect_in out 'logging configuration file warn.cfg: usable, with warnings'
    expect_in err 'warn.cfg: warning: "--enable-exmetric" (word 3) is not a known option and is ignored: did you mean "--enable_exmetric"?'
    expect_in err 'warn.cfg: warning: -o (word 4) takes the next word, "--enable_exmetric_internal" (word 5), as the output directory'
    expect_in err 'warn.cfg: warning: -n (word 8) is given again (first as word 6); the last one wins: 6'
    expect_in out "log files: 6"
    run 1 --strict warn.cfg
    run 0 --strict "$samples/custom-mask.cfg"
    # What the service refuses to read: a link, a directory, a FIFO, a file over 64 KiB.
    ln -s "$samples/custom-mask.cfg" link.cfg
    mkdir dir.cfg
    mkfifo fifo.cfg
    { printf 'vesk_logging start'; head -c 65536 /dev/zero | tr '\0' ' '; } >big.cfg
    run 1 link.cfg dir.cfg fifo.cfg big.cfg --config missing
    expect_in err 'link.cfg: is a symbolic link; configuration files are not read through links'
    expect_in err 'dir.cfg: is a directory, not a regular file'
    expect_in err 'fifo.cfg: is a FIFO, not a regular file'
    expect_in err 'big.cfg: is 65554 bytes, more than the limit of 65536'
    expect_in err 'missing: cannot read: No such file or directory'
    # The parser's own log lines stay out of the checker's output.
    run 0 "$samples/vendor-default.cfg"
    expect_not_in err "Creating new LoggingConfig instance."
    ;;
escapes)
    # Names and words of the input reach the terminal with their control characters and the bytes
    # that are not UTF-8 as escapes, in every message and every echo.
    cd "$work" || exit 1
    name=$(printf 'odd\rname\377.cfg')
    printf 'vesk_logging start -o /logs/\377\033[2J -n 4\n' >"$name"
    raw=$(printf '[\r\033\200-\377]')
    no_raw_bytes() {
        if LC_ALL=C grep -q "$raw" "$work/out" "$work/err"; then fail "raw bytes in the output of $1"; fi
    }
    run 0 "$name"
    expect_in out 'logging configuration file odd\rname\xff.cfg: usable'
    expect_in out 'output directory: "/logs/\xff\x1b[2J"'
    no_raw_bytes "a summary"
    run 0 --dump "$name" "$samples/vendor-default.cfg"
    expect_in out 'odd\rname\xff.cfg: log_path "/logs/\xff\x1b[2J"'
    no_raw_bytes "a dump"
    printf 'vesk_logging start -n 4\377\n' >"$name"
    run 1 "$name"
    expect_in err 'odd\rname\xff.cfg: "4\xff" (word 4), the value of -n'
    no_raw_bytes "a problem"
    cp "$samples/trace.mask" "$(printf 'cr\r.mask')"
    run 1 "$(printf 'cr\r.mask')" "$(printf 'missing\033.mask')"
    expect_in out 'cr\r.mask: usable'
    expect_in err 'missing\x1b.mask: cannot open'
    no_raw_bytes "a mask file's messages"
    run 2 "$(printf 'what\033[31m')"
    expect_in err 'cannot tell what kind of file what\x1b[31m is'
    no_raw_bytes "bad usage"
    ;;
output)
    # Output that cannot be written is an error, whatever the files were.
    for args in "$samples/trace.mask" "--dump $samples/metrics.metric" "--json $samples/custom-mask.cfg" --help --version; do
        # shellcheck disable=SC2086
        "$checker" $args >/dev/full 2>"$work/err"
        status=$?
        [ "$status" -eq 1 ] || fail "'$args' >/dev/full exited $status, expected 1"
        expect_in err "vesk-mask-check: cannot write the output: No space left on device"
    done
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
