#!/usr/bin/env python3
"""BigInt figures against node: runs build/bench/bigint_bench (Google Benchmark) and
bench/bigint_bench_node.js under `node --jitless`, alternately for a few rounds so both
see the same machine load, checks that both computed the same results (checksum labels),
and prints the median milliseconds per run and the rate ratio (node time / our time; 1.0
means as fast as node, the target is at least 0.5 on the first three).
Usage: bench/bigint_vs_node_bench.py [path/to/bigint_bench] [rounds]"""
import json
import os
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
ours_bin = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench/bigint_bench")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
names = ["BM_Factorial3000WithText", "BM_Parse20000Digits", "BM_Divide2Pow65536By500Digits",
         "BM_LargestProduct"]
targets = {"BM_LargestProduct": None}

ours = {n: [] for n in names}
node = {n: [] for n in names}
labels = {}
for _ in range(rounds):
    run = subprocess.run([ours_bin, "--benchmark_format=json", "--benchmark_min_time=1"],
                         check=True, capture_output=True, text=True)
    for b in json.loads(run.stdout)["benchmarks"]:
        ours[b["name"]].append(b["real_time"])  # unit ms
        labels.setdefault(b["name"], {})["ours"] = b.get("label", "")
    run = subprocess.run(["node", "--jitless", os.path.join(here, "bigint_bench_node.js"), "2000"],
                         check=True, capture_output=True, text=True)
    for n, r in json.loads(run.stdout.strip().splitlines()[-1]).items():
        node[n].append(r["ms"])
        labels.setdefault(n, {})["node"] = r["label"]

ok = True
print(f"{'benchmark':34} {'ours ms':>10} {'node ms':>10} {'ratio':>7}  target")
for n in names:
    o, d = statistics.median(ours[n]), statistics.median(node[n])
    ratio = d / o
    target = targets.get(n, 0.5)
    verdict = "reported" if target is None else ("met" if ratio >= target else "MISSED")
    print(f"{n:34} {o:10.3f} {d:10.3f} {ratio:7.2f}  {verdict}")
    if labels[n]["ours"] != labels[n]["node"]:
        ok = False
        print(f"  checksums differ: ours {labels[n]['ours']!r}, node {labels[n]['node']!r}")
sys.exit(0 if ok else 1)
