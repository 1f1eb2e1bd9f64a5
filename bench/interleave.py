#!/usr/bin/env python3
"""Runs two builds of one benchmark program in turn, round after round, and prints per
benchmark and build the median and the lowest of each figure over the rounds.

On a machine whose speed drifts, two programs compared one after the other compare the drift;
taken in turn, both see it alike. Each round runs each program once with
--benchmark_repetitions=REPETITIONS and --benchmark_filter=FILTER; every repetition counts.

Example (the library before a change against the tree's, from the same benchmark sources):
  git worktree add /tmp/before COMMIT
  for tree in /tmp/before .; do
      cmake -S $tree -B $tree/build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
      cmake --build $tree/build-bench --target benchmarks
  done
  bench/interleave.py /tmp/before/build-bench/bench/mask_parse_bench \\
      build-bench/bench/mask_parse_bench --filter 'BM_Parse_AllTraceGroups' --rounds 8

Exit status: 0 when every run succeeded, 1 when a program failed or printed no figures,
2 on bad usage.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

# The figures printed, in this order, when a benchmark reports them.
FIGURES = ["real_time", "floor_us", "ratio", "ratio_to_distinct", "peak_bytes", "kept_bytes"]


def run(program, bench_filter, repetitions, cpu):
    command = [program, "--benchmark_filter=" + bench_filter,
               "--benchmark_repetitions=%d" % repetitions, "--benchmark_format=json"]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (exit %d): %s" % (program, result.returncode,
                                                       result.stderr.strip()[-500:]))
    try:
        benchmarks = json.loads(result.stdout)["benchmarks"]
    except (ValueError, KeyError):
        benchmarks = []
    runs = [b for b in benchmarks
            if b.get("run_type") == "iteration" and not b.get("error_occurred")]
    if not runs:
        raise RuntimeError("%s printed no figures for %r" % (program, bench_filter))
    return runs


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="\n\n".join(__doc__.split("\n\n")[1:]),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before", help="the benchmark program of the first build")
    parser.add_argument("after", help="the same program of the second build")
    parser.add_argument("--filter", default=".", help="Google Benchmark filter (default: all)")
    parser.add_argument("--rounds", type=int, default=6, help="rounds (default 6)")
    parser.add_argument("--repetitions", type=int, default=3,
                        help="repetitions per program per round (default 3)")
    parser.add_argument("--cpu", type=int, help="run both programs on this processor (taskset)")
    args = parser.parse_args()
    if args.rounds < 1 or args.repetitions < 1:
        parser.error("--rounds and --repetitions must be at least 1")
    for program in (args.before, args.after):
        if not os.access(program, os.X_OK):
            parser.error("not an executable program: " + program)

    figures = {}  # benchmark name -> side -> figure -> values
    order = []
    try:
        for _ in range(args.rounds):
            for side, program in (("before", args.before), ("after", args.after)):
                for bench in run(program, args.filter, args.repetitions, args.cpu):
                    name = bench["run_name"]
                    if name not in figures:
                        figures[name] = {"before": {}, "after": {}}
                        order.append(name)
                    for figure in FIGURES:
                        if figure in bench:
                            figures[name][side].setdefault(figure, []).append(bench[figure])
    except RuntimeError as error:
        print("interleave.py: %s" % error, file=sys.stderr)
        return 1

    for name in order:
        print(name)
        for side in ("before", "after"):
            cells = []
            for figure in FIGURES:
                values = figures[name][side].get(figure)
                if values:
                    cells.append("%s %.4g (lowest %.4g)" % (figure, statistics.median(values),
                                                            min(values)))
            print("  %-6s %s" % (side, ", ".join(cells) if cells else "no figures"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
