#!/usr/bin/env python3
"""Times two shell commands side by side and prints their ratios.

usage: side_by_side.py [--pairs N] < SPEC

SPEC holds one comparison a line: LABEL, OURS and PEER separated by tabs,
each command a /bin/sh command line (the caller's exported variables are
seen), and optionally a fourth field N when one run of OURS does N times the
work of one run of PEER (its times are divided by N). For every comparison the two commands run alternately, N pairs (at
least 5) on all cores and N pairs pinned to two cores (taskset -c 0,1),
after one untimed warm-up run of each. Printed per comparison: the median
wall time of each side, the wall-time ratio, the CPU-time ratio (user +
system of the command and everything it waited for) and the wall-time ratio
pinned to two cores. A ratio below 1 means ours is faster.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run_pairs(label, ours, peer, pairs, pinned):
    times = {"ours": [], "peer": [], "ours_cpu": [], "peer_cpu": []}
    for i in range(pairs):
        order = [("ours", ours), ("peer", peer)] if i % 2 == 0 else [("peer", peer), ("ours", ours)]
        for side, command in order:
            before = os.times()
            argv = ["/bin/sh", "-c", command]
            if pinned:
                argv = ["taskset", "-c", "0,1"] + argv
            start = time.perf_counter()
            done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            wall = time.perf_counter() - start
            after = os.times()
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                sys.exit("side_by_side: %s (%s) failed with status %d" % (label, side, done.returncode))
            cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
            times[side].append(wall)
            times[side + "_cpu"].append(cpu)
    return {k: statistics.median(v) for k, v in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pairs", type=int, default=int(os.environ.get("PAIRS", "5")))
    opts = parser.parse_args()
    pairs = max(5, opts.pairs)
    can_pin = shutil.which("taskset") is not None and (os.cpu_count() or 1) >= 2
    print("%-52s %9s %9s %8s %8s %8s" % ("comparison (medians of %d pairs)" % pairs, "ours s", "peer s", "wall", "CPU",
                                          "2-core"))
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line.strip():
            continue
        fields = line.split("\t")
        label, ours, peer = fields[:3]
        scale = float(fields[3]) if len(fields) > 3 else 1.0
        for command in (ours, peer):  # warm the page cache, check both answer
            subprocess.run(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        free = run_pairs(label, ours, peer, pairs, False)
        pinned = run_pairs(label, ours, peer, pairs, True) if can_pin else None
        for measured in (free, pinned):
            if measured:
                measured["ours"] /= scale
                measured["ours_cpu"] /= scale
        cpu_ratio = free["ours_cpu"] / free["peer_cpu"] if free["peer_cpu"] > 0 else float("nan")
        pinned_text = "%8.3f" % (pinned["ours"] / pinned["peer"]) if pinned else "     n/a"
        print("%-52s %9.3f %9.3f %8.3f %8.3f %s" % (label, free["ours"], free["peer"], free["ours"] / free["peer"],
                                                    cpu_ratio, pinned_text), flush=True)


if __name__ == "__main__":
    main()
