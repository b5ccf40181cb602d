#!/usr/bin/env python3
"""Temporal and Date kernel figures, in one run: the kernel (build/bench/temporal_kernel_bench)
against @js-temporal/polyfill under `node --jitless` on date additions, month-largest
differences, relative Duration rounding and ISO parse-and-print (target: at least 3x the
polyfill's rate), and against duk on Date text round trips (target: at least 1.0x).
Every implementation runs the same 100,000 inputs (bench/temporal/inputs.js) and prints a
checksum of its results; differing checksums fail the run.
Usage: bench/temporal_bench.py [path/to/temporal_kernel_bench]"""
import json
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(here)
kernel = os.path.abspath(
    sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "bench", "temporal_kernel_bench"))
js = os.path.join(here, "temporal")


def results(cmd, cwd=None):
    out = subprocess.run(cmd, cwd=cwd, check=True, capture_output=True, text=True).stdout
    return {r["name"]: r for r in (json.loads(line) for line in out.splitlines() if line.startswith("{"))}


for tool in ("node", "duk"):
    if not shutil.which(tool):
        sys.exit(f"temporal_bench: {tool} not found (run scripts/install-deps)")
if not os.path.isdir(os.path.join(js, "node_modules", "@js-temporal", "polyfill")):
    sys.exit("temporal_bench: bench/temporal/node_modules missing (run scripts/install-deps)")

ours = results([kernel])
polyfill = results(["node", "--jitless", "polyfill_bench.cjs"], cwd=js)
duk = results(["duk", "inputs.js", "date_bench.js"], cwd=js)

rows = [(name, polyfill, "polyfill (node --jitless)", 3.0) for name in
        ("date_add", "date_until_months", "duration_round_relative", "iso_parse_print")]
rows.append(("date_text_round_trip", duk, "duk", 1.0))

failed = False
print(f"{'workload':26} {'kernel ns/op':>13} {'other ns/op':>13} {'ratio':>9}  target  against")
for name, other, label, target in rows:
    a, b = ours[name], other[name]
    if a["checksum"] != b["checksum"]:
        print(f"{name}: checksums differ (kernel {a['checksum']}, {label} {b['checksum']})")
        failed = True
        continue
    ratio = b["ns_per_op"] / a["ns_per_op"]
    ok = ratio >= target
    failed |= not ok
    print(f"{name:26} {a['ns_per_op']:13.1f} {b['ns_per_op']:13.1f} {ratio:8.1f}x  "
          f"{'>=' if ok else '< '}{target:.1f}x  {label}")
sys.exit(1 if failed else 0)
