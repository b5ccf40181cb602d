#!/usr/bin/env python3
"""Runs the five regular-expression workloads under the engine's own matcher
(build/bench/regexp_scan) and the same script (bench/js/regexp_workloads.js) under duk and
node --jitless, checks that every engine finds the same matches (count and checksum), and
prints the time of one global scan and the engine's rate relative to each.

mujs runs too when asked (--mujs SIZE), on a smaller text: its exec walks the UTF-8 text
from the start at every call, so a global loop over 1 MB does not finish.

Usage: bench/regexp_vs_engines.py [--build DIR] [--mujs SIZE]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "js", "regexp_workloads.js")


def parse(output):
    results = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 4:
            results[parts[0]] = (int(parts[1]), int(parts[2]), float(parts[3]))
    return results


def run(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True, check=True)
    return parse(done.stdout)


def script_with_size(size):
    handle, path = tempfile.mkstemp(suffix=".js")
    with os.fdopen(handle, "w") as out, open(SCRIPT) as src:
        out.write("var SIZE = %d;\n" % size)
        out.write(src.read())
    return path


def compare(title, ours, others):
    names = list(ours)
    print(title)
    header = "%-9s %9s" % ("workload", "tarv ms")
    for engine in others:
        header += " %12s %8s" % (engine + " ms", "ratio")
    print(header)
    ok = True
    for name in names:
        count, checksum, ms = ours[name]
        line = "%-9s %9.3f" % (name, ms)
        for engine, results in others.items():
            theirs = results.get(name)
            if theirs is None or theirs[:2] != (count, checksum):
                print("  %s: %s found %s, tarv %s" % (name, engine, theirs, (count, checksum)))
                ok = False
                line += " %12s %8s" % ("-", "-")
                continue
            line += " %12.3f %7.1fx" % (theirs[2], theirs[2] / ms)
        print(line)
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--mujs", type=int, default=0, metavar="SIZE")
    args = parser.parse_args()
    scan = os.path.join(args.build, "bench", "regexp_scan")
    ours = run([scan])
    others = {}
    if shutil.which("duk"):
        others["duk"] = run(["duk", SCRIPT])
    if shutil.which("node"):
        others["node-jitless"] = run(["node", "--jitless", SCRIPT])
    ok = compare("1 MB text, one global scan (ratio = engine's time / tarv's time)", ours, others)
    if args.mujs and shutil.which("mujs"):
        small = script_with_size(args.mujs)
        try:
            ok = compare("\n%d-character text (mujs)" % args.mujs, run([scan, str(args.mujs)]),
                         {"mujs": run(["mujs", small])}) and ok
        finally:
            os.unlink(small)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
