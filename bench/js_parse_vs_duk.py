#!/usr/bin/env python3
"""Parsing speed of the JavaScript front end against duk, mujs and node --jitless --check.

The front end parses a generated ES5 script of about 5 MB (js_parse_bench). duk and mujs
compile the same text wrapped in `if (false) { ... }`, so nothing of it runs; node checks the
syntax with --check. Every peer's start-up is measured on an empty script and subtracted.
Each figure is the median of several runs. Prints times and the ratio peer / ours.

usage: bench/js_parse_vs_duk.py [BUILD_DIR]   (default: build)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 7


def median_time(cmd):
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            lines = [l for l in done.stderr.splitlines() if "warning" not in l]
            raise RuntimeError(lines[-1] if lines else f"exit status {done.returncode}")
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench = os.path.join(build, "bench", "js_parse_bench")
    if not os.path.exists(bench):
        sys.exit(f"missing {bench}: build the benchmarks first (make build)")
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "script.js")
        subprocess.run([bench, "--write-script", script], check=True)
        text = open(script, encoding="utf-8").read()
        wrapped = os.path.join(tmp, "wrapped.js")
        with open(wrapped, "w", encoding="utf-8") as f:
            f.write("if (false) {\n" + text + "\n}\n")
        empty = os.path.join(tmp, "empty.js")
        open(empty, "w").close()

        out = subprocess.run(
            [bench, "--benchmark_format=json", "--benchmark_filter=ParseScript"],
            check=True, capture_output=True, text=True).stdout
        ours = json.loads(out)["benchmarks"][0]["real_time"] / 1000.0  # ms -> s
        size = len(text.encode("utf-8"))
        print(f"script: {size / 1e6:.2f} MB")
        print(f"fenk_js_engine parse: {ours * 1000:.1f} ms ({size / ours / 1e6:.1f} MB/s)")

        peers = [
            ("duk", ["duk", wrapped], ["duk", empty]),
            ("mujs", ["mujs", wrapped], ["mujs", empty]),
            ("node --jitless --check", ["node", "--jitless", "--check", script],
             ["node", "--jitless", "--check", empty]),
        ]
        for name, cmd, base in peers:
            if shutil.which(cmd[0]) is None:
                print(f"{name}: not installed")
                continue
            try:
                t = median_time(cmd) - median_time(base)
            except RuntimeError as e:
                print(f"{name}: refused the script ({e})")
                continue
            print(f"{name}: {t * 1000:.1f} ms after start-up; ratio {t / ours:.2f}x "
                  f"(>1 means the front end is faster)")


if __name__ == "__main__":
    main()
