#!/usr/bin/env python3
"""Writes bench/js/hot_text.order: the link order of the functions that the benchmark
programs execute, hottest first, for the gold linker's --section-ordering-file.

Usage: bench/js/order_hot_text.py [--driver PATH] [--jobs N] [--out PATH]

Each program in bench/js/*.js and bench/js/modern/*.js, and an empty script (the start-up
alone), runs once under callgrind with the bench driver; every function that executed at
least one instruction is listed by its section name (the engine is compiled with a section
per function), ordered by its instruction count summed over the runs. The driver's two
bound functions come first and last, so that it can map the whole range up front. Needs
valgrind and nm; the driver must be a build of the current sources (names of functions that
no longer exist are ignored by the linker, so a stale file costs only locality, never
correctness). Run it again after large changes to the engine and commit the result."""
import argparse
import bisect
import collections
import glob
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BEGIN = "tarv_hot_text_begin"
END = "tarv_hot_text_end"


def text_symbols(binary):
    """(address, name) of every function symbol, by address."""
    out = subprocess.run(["nm", "-n", "--defined-only", binary], check=True,
                         capture_output=True, text=True).stdout
    syms = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            syms.append((int(parts[0], 16), parts[2]))
    return syms


def profile(driver, script, workdir, index):
    # A program that ends in an error (one stops at a ceiling on purpose) is profiled all
    # the same: the functions it executed before are what counts.
    out = os.path.join(workdir, f"{index}-{os.path.basename(script)}.cg")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes",
                    f"--callgrind-out-file={out}", driver, script],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return out


def instruction_counts(path):
    """{address: Ir} of the instructions executed, from a callgrind file written with
    --dump-instr=yes (positions "instr line", one event). A call's line carries the callee's
    inclusive cost and is skipped."""
    counts = collections.Counter()
    last = 0
    after_calls = False
    with open(path) as f:
        for line in f:
            if line.startswith("calls="):
                after_calls = True
                continue
            if not line or not (line[0].isdigit() or line[0] in "+-*"):
                continue
            parts = line.split()
            tok = parts[0]
            try:
                if tok.startswith("0x"):
                    addr = int(tok, 16)
                elif tok[0] in "+-":
                    addr = last + int(tok, 0)
                elif tok == "*":
                    addr = last
                else:
                    continue
                cost = int(parts[2]) if len(parts) >= 3 else 0
            except ValueError:
                continue
            last = addr
            if after_calls:
                after_calls = False
                continue
            counts[addr] += cost
    return counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", default=os.path.join(ROOT, "build/bench/js_bench_driver"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--out", default=os.path.join(HERE, "hot_text.order"))
    args = ap.parse_args()
    syms = text_symbols(args.driver)
    addrs = [a for a, _ in syms]
    per_symbol = collections.Counter()
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.js")
        open(empty, "w").close()
        scripts = [empty] + sorted(glob.glob(os.path.join(HERE, "*.js"))) + \
            sorted(glob.glob(os.path.join(HERE, "modern", "*.js")))
        with ThreadPoolExecutor(args.jobs) as pool:
            files = list(pool.map(lambda i: profile(args.driver, scripts[i], work, i),
                                  range(len(scripts))))
        for path in files:
            for addr, cost in instruction_counts(path).items():
                i = bisect.bisect_right(addrs, addr) - 1
                if i >= 0:
                    per_symbol[syms[i][1]] += max(cost, 1)
    names = [n for n, _ in per_symbol.most_common() if n not in (BEGIN, END)]
    tmp = args.out + ".tmp"
    with open(tmp, "w") as f:
        for name in [BEGIN] + names + [END]:
            f.write(f".text.{name}\n")
    os.replace(tmp, args.out)
    print(f"{len(names)} functions from {len(scripts)} runs written to {args.out}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
