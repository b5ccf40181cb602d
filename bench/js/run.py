#!/usr/bin/env python3
"""JavaScript engine benchmark suite: runs every program in bench/js/ under our bench
driver, duk, mujs and node --jitless, checks that they all print the same checksum line,
and prints times, peak resident memory and the ratios of our time to each peer's.

Usage: bench/js/run.py [--driver PATH] [--runs N] [--clock wall|cpu] [--timeout S]
                       [--peers duk,mujs,node] [PROGRAM ...]

PROGRAM is a file name in bench/js/ with or without ".js"; without any, every top-level
*.js file runs. Each engine runs each program N times (default 3, interleaved); the time
is the median, the memory the largest peak resident set size (from GNU time, /usr/bin/time;
without it wait4's figure, which includes the runner's own size). Times
are whole-process times, start-up included; the start-up of each engine (an empty script)
is printed for reference. --clock cpu uses user+system CPU time instead of wall time,
steadier on a loaded machine (node's helper threads add to its CPU time).

The bench driver. The path comes from --driver, else TARV_JS_BENCH_DRIVER, else
build/bench/js_bench_driver. Until it exists its column reads "not built" and no ratio is
printed. The driver must:
  - take one argument, the path of a script file, and run it as a classic script on a
    fresh Interpreter with the default ceilings (steps, allocations, heap, ArrayBuffer
    bytes: nothing raised or lowered), the way the sandbox runs code but without its
    lower limits;
  - define a global `print` that writes its arguments, converted to strings and joined by
    one space, as one console line (as the test262 prelude does);
  - write the console lines to standard output, one per line, and nothing else there;
  - end with status 0 when the script completes, and otherwise write the uncaught error,
    syntax error or Fatal text to standard error and end with a non-zero status.
The programs run within the default ceilings: each stays under about 70 million steps
(statements, expressions, property reads and writes) and a few hundred thousand objects.

Programs. Each prints exactly one line, its checksum, with print(), uses ES5 only unless
the file says otherwise, and never reads the clock or uses timers or Math.random. What
the peers need of a program that all of them run:
  - shallow calls: mujs overflows beyond a few dozen nested calls (search on explicit
    stacks), and fewer than about 240 arguments per call (no apply over long arrays);
  - integers in every number turned into text: mujs prints some fractions with a wrong
    last digit, and its Number() reads "-5" as NaN;
  - object keys created in sorted order where order shows (mujs enumerates keys sorted);
  - no JSON strings with U+2028/U+2029 or control characters whose escapes have hex
    letters (duk and mujs write those differently); no lone surrogates, no astral
    characters (our strings count code points, the others UTF-16 units);
  - strings grown by += kept to a few KiB (duk and mujs copy on every append), and no
    character indexing deep into long non-ASCII strings (linear-time in mujs);
  - only +, -, *, / and Math.sqrt in floating-point results (libm functions differ).
A file may carry header comment lines for the runner:
  // bench-skip PEER: reason    PEER (duk, mujs or node) does not run it; the reason is shown
  // bench-note PEER: remark    shown with the results (e.g. a fallback path that PEER takes)

Exit status: 1 when any run fails or any checksum differs, else 0. The issue's targets
(geometric mean of ours/duk at most 0.67, no program slower than duk, ahead of mujs on
every program, peak memory at most 2x duk's) are reported, not enforced."""
import argparse
import glob
import math
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
DEFAULT_DRIVER = os.path.join(TOP, "build", "bench", "js_bench_driver")
NODE_SHIM = os.path.join(HERE, "node-print.cjs")
PEERS = ("duk", "mujs", "node")
MARKER = re.compile(r"^//\s*bench-(skip|note)\s+(duk|mujs|node|driver)\s*:\s*(.*?)\s*$")


class Engine:
    def __init__(self, name, label, argv):
        self.name = name
        self.label = label
        self.argv = argv  # the script path is appended
        self.missing = None  # why it cannot run, or None
        self.startup = None


class Run:
    def __init__(self, ok, out, err, wall, cpu, rss_kib, why=""):
        self.ok = ok
        self.out = out
        self.err = err
        self.wall = wall
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.why = why


GNU_TIME = "/usr/bin/time"


def run_once(argv, timeout):
    """Runs argv to completion: wall and CPU seconds, and peak RSS in KiB.

    The peak comes from GNU time when it is installed: a process forked from this runner
    would report the runner's own resident size as its high-water mark (it survives
    exec), so a small process must do the forking. Without GNU time, wait4's figure is
    used and includes the runner's size."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r", suffix=".time") as tf:
        gnu = os.access(GNU_TIME, os.X_OK)
        full = [GNU_TIME, "-q", "-f", "%U %S %M", "-o", tf.name] + argv if gnu else argv
        t0 = time.perf_counter()
        try:
            proc = subprocess.Popen(full, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True)
        except OSError as e:
            return Run(False, "", "", 0.0, 0.0, 0, f"cannot start: {e}")
        timed_out = threading.Event()

        def kill():
            timed_out.set()
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        finally:
            timer.cancel()
        wall = time.perf_counter() - t0
        code = os.waitstatus_to_exitcode(status)
        cpu = usage.ru_utime + usage.ru_stime
        rss = usage.ru_maxrss
        if gnu:
            fields = (tf.read().strip().splitlines() or [""])[-1].split()
            if len(fields) == 3:
                cpu = float(fields[0]) + float(fields[1])
                rss = int(fields[2])
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode("utf-8", "replace")
        stderr = err.read().decode("utf-8", "replace")
        if timed_out.is_set():
            return Run(False, stdout, stderr, wall, cpu, rss, f"timed out after {timeout:.0f} s")
        if code != 0:
            return Run(False, stdout, stderr, wall, cpu, rss, f"exit status {code}")
        return Run(True, stdout, stderr, wall, cpu, rss)


def read_markers(path):
    skips, notes = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = MARKER.match(line.strip())
            if m:
                (skips if m.group(1) == "skip" else notes)[m.group(2)] = m.group(3)
    return skips, notes


def find_programs(names):
    every = sorted(glob.glob(os.path.join(HERE, "*.js")))
    if not names:
        return every
    chosen = []
    for n in names:
        path = os.path.join(HERE, n if n.endswith(".js") else n + ".js")
        if path not in every:
            sys.exit(f"run.py: no program {n} in {HERE}")
        chosen.append(path)
    return chosen


def which(cmd):
    for d in os.environ.get("PATH", "").split(os.pathsep):
        p = os.path.join(d, cmd)
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


def make_engines(driver, peers):
    engines = []
    d = Engine("driver", "ours", [driver])
    if not (os.path.isfile(driver) and os.access(driver, os.X_OK)):
        d.missing = "not built"
    engines.append(d)
    table = {
        "duk": Engine("duk", "duk", ["duk"]),
        "mujs": Engine("mujs", "mujs", ["mujs"]),
        "node": Engine("node", "node --jitless", ["node", "--jitless", "--require", NODE_SHIM]),
    }
    for name in peers:
        e = table[name]
        if which(e.argv[0]) is None:
            e.missing = "not installed"
        engines.append(e)
    return engines


def measure_startup(engines, timeout):
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
        f.write("print('');\n")
        empty = f.name
    try:
        for e in engines:
            if e.missing:
                continue
            runs = [run_once(e.argv + [empty], timeout) for _ in range(5)]
            if all(r.ok for r in runs):
                e.startup = statistics.median(r.wall for r in runs)
    finally:
        os.unlink(empty)


def fmt_time(t):
    return f"{t:6.2f} s" if t is not None else "      -"


def fmt_mem(kib):
    return f"{kib / 1024:6.1f} MiB" if kib else "         -"


def fmt_ratio(r):
    return f"{r:5.2f}x" if r is not None else "     -"


def geomean(xs):
    return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("programs", nargs="*")
    ap.add_argument("--driver", default=os.environ.get("TARV_JS_BENCH_DRIVER", DEFAULT_DRIVER))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--clock", choices=("wall", "cpu"), default="wall")
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--peers", default=",".join(PEERS))
    args = ap.parse_args()
    peers = [p for p in args.peers.split(",") if p]
    for p in peers:
        if p not in PEERS:
            sys.exit(f"run.py: unknown peer {p} (known: {', '.join(PEERS)})")
    if args.runs < 1:
        sys.exit("run.py: --runs must be at least 1")

    programs = find_programs(args.programs)
    engines = make_engines(os.path.abspath(args.driver), peers)
    driver = engines[0]
    if driver.missing:
        print(f"bench driver not built ({driver.argv[0]}): its column and the ratios stay empty; "
              "build it or pass --driver / TARV_JS_BENCH_DRIVER")
    for e in engines[1:]:
        if e.missing:
            print(f"{e.label}: not installed (scripts/install-deps installs duktape and mujs)")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"{GNU_TIME} not installed: peak memory includes this runner's own (install the time package)")
    measure_startup(engines, args.timeout)
    print("start-up (empty script): " + ", ".join(
        f"{e.label} {e.startup * 1000:.0f} ms" for e in engines if e.startup is not None))
    print(f"{args.runs} run(s) per engine and program, median {args.clock} time, largest peak RSS\n")

    live = [e for e in engines if not e.missing]
    head = f"{'program':<12}" + "".join(f"{e.label:>22}" for e in engines)
    head += "   ours/duk ours/mujs ours/node"
    print(head)
    print("-" * len(head))

    failed = False
    ratios = {p: [] for p in PEERS}
    peer_over_duk = {"mujs": [], "node": []}
    mem_ratios = []
    remarks = []
    for path in programs:
        name = os.path.splitext(os.path.basename(path))[0]
        skips, notes = read_markers(path)
        runs = {e.name: [] for e in live if e.name not in skips}
        for _ in range(args.runs):
            for e in live:
                if e.name in runs:
                    runs[e.name].append(run_once(e.argv + [path], args.timeout))
        results = {}
        lines = {}
        for ename, rs in runs.items():
            bad = next((r for r in rs if not r.ok), None)
            if bad is None:
                outs = {r.out for r in rs}
                text = rs[0].out
                if len(outs) != 1:
                    bad = Run(False, "", "", 0, 0, 0, "printed different lines on different runs")
                elif text.count("\n") != 1 or not text.endswith("\n"):
                    bad = Run(False, text, "", 0, 0, 0, f"printed {text.count(chr(10))} lines, not one")
            if bad is not None:
                failed = True
                errs = [l.strip() for l in bad.err.splitlines() if l.strip()]
                named = [l for l in errs if re.match(r"(Uncaught )?\w*Error\b|.*(Fatal|exceeded|aborted)", l)]
                detail = "" if "timed out" in bad.why else (named or errs[-1:] or [""])[0][:200]
                remarks.append(f"{name}: {ename} failed ({bad.why}){': ' + detail if detail else ''}")
                continue
            key = (lambda r: r.cpu) if args.clock == "cpu" else (lambda r: r.wall)
            results[ename] = (statistics.median(key(r) for r in rs), max(r.rss_kib for r in rs))
            lines[ename] = rs[0].out.strip()
        agree = len(set(lines.values())) <= 1
        if not agree:
            failed = True
            remarks.append(f"{name}: CHECKSUMS DIFFER: " + "; ".join(f"{k} {v!r}" for k, v in lines.items()))
        for peer, why in skips.items():
            remarks.append(f"{name}: {peer} skipped: {why}")
        for peer, what in notes.items():
            remarks.append(f"{name}: {peer}: {what}")

        row = f"{name:<12}"
        for e in engines:
            if e.missing and e.name == "driver":
                cell = "not built"
            elif e.missing:
                cell = e.missing
            elif e.name in skips:
                cell = "skipped"
            elif e.name not in results:
                cell = "FAILED"
            else:
                t, kib = results[e.name]
                cell = f"{fmt_time(t)} {fmt_mem(kib)}"
            row += f"{cell:>22}"
        # No ratios from a program whose engines disagree.
        ours = results.get("driver") if agree else None
        for peer in PEERS:
            r = None
            if ours and peer in results:
                r = ours[0] / results[peer][0]
                ratios[peer].append(r)
            row += f" {fmt_ratio(r):>9}"
        if ours and "duk" in results:
            mem_ratios.append((name, ours[1] / results["duk"][1]))
        for peer in peer_over_duk:
            if agree and peer in results and "duk" in results:
                peer_over_duk[peer].append(results[peer][0] / results["duk"][0])
        print(row, flush=True)

    print()
    for r in remarks:
        print(r)
    if remarks:
        print()
    if driver.missing:
        print("ours/duk geometric mean: - (bench driver not built)")
    else:
        g = geomean(ratios["duk"])
        if g is not None:
            slower = sum(1 for r in ratios["duk"] if r > 1.0)
            print(f"ours/duk geometric mean: {g:.3f} (target at most 0.67); "
                  f"largest {max(ratios['duk']):.2f}x; slower than duk: {slower} of {len(ratios['duk'])}")
        if ratios["mujs"]:
            behind = sum(1 for r in ratios["mujs"] if r >= 1.0)
            print(f"ours/mujs geometric mean: {geomean(ratios['mujs']):.3f}; not ahead of mujs: {behind} of {len(ratios['mujs'])}")
        if ratios["node"]:
            print(f"ours/node --jitless geometric mean: {geomean(ratios['node']):.3f}")
        if mem_ratios:
            over = [f"{n} {r:.2f}x" for n, r in mem_ratios if r > 2.0]
            print(f"peak memory over duk's: largest {max(r for _, r in mem_ratios):.2f}x; "
                  f"over 2x: {', '.join(over) if over else 'none'}")
    context = [f"{p} {geomean(v):.3f}" for p, v in peer_over_duk.items() if v]
    if context:
        print("peers over duk (geometric mean of time ratios): " + ", ".join(context))
    print("checksums: " + ("MISMATCH OR FAILURE (see above)" if failed else "all engines agree"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
