#!/usr/bin/env python3
"""Runs orvane-bench and prints each case's median next to its ratio to the
128,000-byte memcpy of the same run, as a Markdown table.

Usage: bench/ratios.py BENCH [extra orvane-bench options]
The medians are over --benchmark_repetitions (5 unless given); the whole-show
case also reports each scene's frames in show order (its sceneN_us counters).
"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    args = [sys.argv[1], "--benchmark_format=json", "--benchmark_report_aggregates_only=true"]
    extra = sys.argv[2:]
    if not any(a.startswith("--benchmark_repetitions") for a in extra):
        args.append("--benchmark_repetitions=5")
    run = json.loads(subprocess.run(args + extra, check=True, capture_output=True, text=True).stdout)
    medians = {}
    for b in run["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        medians[b["run_name"]] = (b["real_time"] * scale, b)
    copy_us = medians["memcpyFrame"][0]
    print(f"memcpy of 128,000 bytes: {copy_us:.2f} us\n")
    print("| Operation | us | x memcpy |\n|---|---|---|")
    for name, (us, b) in medians.items():
        if "per_frame" in b:
            per_frame = b["per_frame"] * 1e6
            print(f"| {name}, per frame | {per_frame:.0f} | {per_frame / copy_us:.0f} |")
            for k in range(1, 13):
                scene = b.get(f"scene{k}_us")
                if scene is not None:
                    print(f"| scene {k} in show order | {scene:.0f} | {scene / copy_us:.0f} |")
        elif us >= 1000:
            print(f"| {name} | {us / 1000:.2f} ms | |")
        else:
            print(f"| {name} | {us:.1f} | {us / copy_us:.1f} |")


if __name__ == "__main__":
    main()
