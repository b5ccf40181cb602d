#!/usr/bin/env python3
"""Start-up of a run: the bench driver running a one-line script as a process, against
mujs and duk on the same line. Runs are interleaved; prints the median wall time of each
engine over N runs (default 200) and the ratio of ours to each peer.

Usage: bench/js_startup.py [--driver PATH] [--runs N]"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

LINE = "var x = 1 + 2;\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", default=os.environ.get(
        "TARV_JS_BENCH_DRIVER", os.path.join(root, "build", "bench", "js_bench_driver")))
    ap.add_argument("--runs", type=int, default=200)
    args = ap.parse_args()
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
        f.write(LINE)
        script = f.name
    engines = {"ours": [args.driver, script], "mujs": ["mujs", script], "duk": ["duk", script]}
    times = {name: [] for name in engines}
    try:
        for _ in range(args.runs):
            for name, cmd in engines.items():
                start = time.perf_counter()
                r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                elapsed = time.perf_counter() - start
                if r.returncode != 0:
                    sys.exit(f"{name} failed: {r.stderr.decode(errors='replace')}")
                times[name].append(elapsed)
    finally:
        os.unlink(script)
    med = {name: statistics.median(t) * 1000 for name, t in times.items()}
    for name, m in med.items():
        print(f"{name:5} median {m:.3f} ms over {args.runs} runs")
    print(f"ours/mujs {med['ours'] / med['mujs']:.2f}  ours/duk {med['ours'] / med['duk']:.2f}"
          "  (target: ours/mujs at most 1.0)")


if __name__ == "__main__":
    main()
