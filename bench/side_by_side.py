#!/usr/bin/env python3
"""Times two shell commands side by side and prints their ratios.

usage: side_by_side.py [--pairs N] [--cold N] < COMPARISONS

COMPARISONS holds one comparison a line: LABEL, OURS and PEER separated by tabs,
each command a /bin/sh command line (the caller's exported variables are
seen), and optionally a fourth field N when one run of OURS does N times the
work of one run of PEER (its times are divided by N). For every comparison the two commands run alternately, N pairs (at
least 5) on all cores and N pairs pinned to two cores (taskset -c 0,1),
after one untimed warm-up run of each. Printed per comparison: the median
wall time of each side, the wall-time ratio, the CPU-time ratio (user +
system of the command and everything it waited for) and the wall-time ratio
pinned to two cores. A ratio below 1 means ours is faster.

With --cold N (root only: it writes /proc/sys/vm/drop_caches), a second
table follows: every comparison again, N pairs with the page cache dropped
before each run, no warm-up and no pinning.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def drop_page_cache():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def run_pairs(label, ours, peer, pairs, pinned, cold=False):
    times = {"ours": [], "peer": [], "ours_cpu": [], "peer_cpu": []}
    for i in range(pairs):
        order = [("ours", ours), ("peer", peer)] if i % 2 == 0 else [("peer", peer), ("ours", ours)]
        for side, command in order:
            argv = ["/bin/sh", "-c", command]
            if pinned:
                argv = ["taskset", "-c", "0,1"] + argv
            if cold:
                drop_page_cache()
            before = os.times()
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
    parser.add_argument("--cold", type=int, default=0, metavar="N")
    opts = parser.parse_args()
    pairs = max(5, opts.pairs)
    can_pin = shutil.which("taskset") is not None and (os.cpu_count() or 1) >= 2
    print("%-52s %9s %9s %8s %8s %8s" % ("comparison (medians of %d pairs)" % pairs, "ours s", "peer s", "wall", "CPU",
                                          "2-core"))
    comparisons = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line.strip():
            continue
        fields = line.split("\t")
        label, ours, peer = fields[:3]
        scale = float(fields[3]) if len(fields) > 3 else 1.0
        comparisons.append((label, ours, peer, scale))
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
    if opts.cold > 0:
        cold_table(comparisons, opts.cold)


def cold_table(comparisons, pairs):
    try:
        drop_page_cache()
    except OSError as error:
        print("cold cache: the page cache cannot be dropped here (%s); skipped" % error.strerror, flush=True)
        return
    print()
    print("%-52s %9s %9s %8s %8s" % ("cold cache (medians of %d pairs)" % pairs, "ours s", "peer s", "wall", "CPU"),
          flush=True)
    for label, ours, peer, scale in comparisons:
        cold = run_pairs(label, ours, peer, pairs, False, cold=True)
        cold["ours"] /= scale
        cold["ours_cpu"] /= scale
        cpu_ratio = cold["ours_cpu"] / cold["peer_cpu"] if cold["peer_cpu"] > 0 else float("nan")
        print("%-52s %9.3f %9.3f %8.3f %8.3f" % (label, cold["ours"], cold["peer"], cold["ours"] / cold["peer"],
                                                 cpu_ratio), flush=True)


if __name__ == "__main__":
    main()
