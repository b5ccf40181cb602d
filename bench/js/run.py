#!/usr/bin/env python3
"""JavaScript engine benchmark suite: runs the programs of bench/js/ and the modern suite of
bench/js/modern/ under our bench driver, duk, mujs, node --jitless and QuickJS compiled to
WebAssembly, checks that they all print the same checksum line, and prints times, peak
resident memory and the ratios of our time to each peer's.

Usage: bench/js/run.py [--driver PATH] [--runs N] [--clock wall|cpu] [--timeout S]
                       [--peers duk,mujs,node,quickjs] [--suite all|classic|modern]
                       [--slow] [PROGRAM ...]

PROGRAM is a file name in bench/js/ with or without ".js", or modern/NAME for a pair of the
modern suite; without any, every program of the chosen suites runs (both by default),
except timing scripts (they read Date.now(), so their output differs from run to run; they
run only when named). Each engine runs each program N times (default 3), the engines taking
turns; the time is the median, the memory the largest peak resident set size (from GNU
time, /usr/bin/time; without it wait4's figure, which includes the runner's own size).
Times are whole-process times, start-up included, except QuickJS's (below); the start-up of
each engine (an empty script) is printed for reference. --clock cpu uses user+system CPU
time instead of wall time, steadier on a loaded machine (node's helper threads add to its
CPU time).

The modern suite. bench/js/modern/NAME.js is written the way code is written now (classes,
private fields, let/const, arrows, template literals, destructuring, spread, Map and Set,
async functions), NAME.es5.js is its ES5 twin doing the same work, and the two print the
same checksum line. Our driver runs both under the run_code sandbox's step and object
ceilings (--sandbox-ceilings), so a program that outgrows them fails. Besides the ratios to
the peers, the report gives each program's modern/ES5 ratio inside our engine (and inside
node, for comparison).

QuickJS. bench/quickjs/run_quickjs.cjs runs a program in the pinned quickjs-emscripten
package under node (scripts/install-deps installs it); its time is the CPU time of the
evaluation and the job drain alone, which the runner reads from the line it writes to
standard error, whatever --clock says (loading the WebAssembly module is left out, as an
embedder pays it once). Its memory column is node's whole process.

The bench driver. The path comes from --driver, else TARV_JS_BENCH_DRIVER, else
build/bench/js_bench_driver. Until it exists its column reads "not built" and no ratio is
printed. The driver must:
  - take the path of a script file and run it as a classic script on a fresh Interpreter
    with the default ceilings (steps, allocations, heap, ArrayBuffer bytes: nothing raised
    or lowered), the way the sandbox runs code but without its lower limits, or with the
    sandbox's step and object ceilings when given --sandbox-ceilings first;
  - define a global `print` that writes its arguments, converted to strings and joined by
    one space, as one console line (as the test262 prelude does);
  - write the console lines to standard output, one per line, and nothing else there;
  - end with status 0 when the script completes, and otherwise write the uncaught error,
    syntax error or Fatal text to standard error and end with a non-zero status.
The programs of bench/js/ run within the default ceilings: each stays under about 70
million steps (statements, expressions, property reads and writes) and a few hundred
thousand objects; those of the modern suite within the sandbox's (50 million steps, 5
million objects).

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
  // bench-skip PEER: reason    PEER (duk, mujs, node or quickjs) does not run it; the
                                reason is shown
  // bench-slow PEER: reason    PEER takes minutes on it: it runs only with --slow
  // bench-note PEER: remark    shown with the results (e.g. a fallback path that PEER takes)
A program that uses Temporal runs under node with the pinned polyfill of bench/temporal;
without the polyfill installed, node is left out of that program, and so is QuickJS,
which has none.

Exit status: 1 when any run fails or any checksum differs, else 0. The targets are
reported, not enforced: on the ten ES5 programs of the classic suite, the geometric mean of
ours/duk at most 0.67, no program slower than duk, ahead of mujs on every program, peak
memory at most 2x duk's; on the modern suite, the geometric mean of ours/node --jitless at
most 1.0 with no program over 1.5x, every modern program at most 1.25x its ES5 twin in our
engine (peak memory at most 2x), and ahead of QuickJS on every program."""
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
MODERN = os.path.join(HERE, "modern")
DEFAULT_DRIVER = os.path.join(TOP, "build", "bench", "js_bench_driver")
NODE_SHIM = os.path.join(HERE, "node-print.cjs")
QUICKJS_RUNNER = os.path.join(TOP, "bench", "quickjs", "run_quickjs.cjs")
QUICKJS_PACKAGE = os.path.join(TOP, "bench", "quickjs", "node_modules", "quickjs-emscripten")
TEMPORAL_POLYFILL = os.path.join(TOP, "bench", "temporal", "node_modules", "@js-temporal", "polyfill")
PEERS = ("duk", "mujs", "node", "quickjs")
MARKER = re.compile(r"^//\s*bench-(skip|slow|note)\s+(duk|mujs|node|quickjs|driver)\s*:\s*(.*?)\s*$")
QUICKJS_CPU = re.compile(r"^quickjs evaluation cpu ([0-9.]+)\s*$", re.M)
# The ten ES5 programs whose targets against duk and mujs the classic suite reports.
CLASSIC_TARGETS = ("constraints", "fluid", "json", "raytrace", "regexp", "rsa", "scheduler",
                   "splay", "strings", "typed")


class Engine:
    def __init__(self, name, label, argv, cpu_from_stderr=None):
        self.name = name
        self.label = label
        self.argv = argv  # the script path is appended
        self.cpu_from_stderr = cpu_from_stderr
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


def run_once(argv, timeout, cpu_from_stderr=None):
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
        if cpu_from_stderr is not None:
            m = cpu_from_stderr.search(stderr)
            if m:
                cpu = wall = float(m.group(1))
        if timed_out.is_set():
            return Run(False, stdout, stderr, wall, cpu, rss, f"timed out after {timeout:.0f} s")
        if code != 0:
            return Run(False, stdout, stderr, wall, cpu, rss, f"exit status {code}")
        return Run(True, stdout, stderr, wall, cpu, rss)


def read_markers(path):
    skips, slow, notes = {}, {}, {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for line in text.splitlines():
        m = MARKER.match(line.strip())
        if m:
            {"skip": skips, "slow": slow, "note": notes}[m.group(1)][m.group(2)] = m.group(3)
    if "Temporal." in text:
        skips.setdefault("quickjs", "no Temporal")
        if not os.path.isdir(TEMPORAL_POLYFILL):
            skips.setdefault("node", "the Temporal polyfill of bench/temporal is not installed "
                             "(scripts/install-deps installs it)")
    return skips, slow, notes


def is_timing_script(path):
    with open(path, encoding="utf-8") as f:
        return "Date.now(" in f.read()


class Program:
    """One row of a table: a script file and the name it is shown by."""

    def __init__(self, name, path):
        self.name = name
        self.path = path


def classic_programs():
    return [Program(os.path.splitext(os.path.basename(p))[0], p)
            for p in sorted(glob.glob(os.path.join(HERE, "*.js")))]


def modern_pairs():
    pairs = []
    for p in sorted(glob.glob(os.path.join(MODERN, "*.js"))):
        if p.endswith(".es5.js"):
            continue
        name = os.path.splitext(os.path.basename(p))[0]
        twin = os.path.join(MODERN, name + ".es5.js")
        if not os.path.isfile(twin):
            sys.exit(f"run.py: {p} has no ES5 twin {twin}")
        pairs.append((Program(name, p), Program(name + ".es5", twin)))
    return pairs


def find_programs(names, suite):
    """The classic programs and the modern pairs to run, and the programs left out."""
    classic = classic_programs()
    pairs = modern_pairs()
    if not names:
        left_out = [p for p in classic if is_timing_script(p.path)] if suite != "modern" else []
        chosen = [p for p in classic if p not in left_out] if suite != "modern" else []
        return chosen, (pairs if suite != "classic" else []), left_out
    chosen, chosen_pairs = [], []
    for n in names:
        n = n[:-3] if n.endswith(".js") else n
        if n.startswith("modern/"):
            base = n[len("modern/"):]
            base = base[:-4] if base.endswith(".es5") else base
            pair = next((q for q in pairs if q[0].name == base), None)
            if pair is None:
                sys.exit(f"run.py: no pair {base} in {MODERN}")
            chosen_pairs.append(pair)
        else:
            prog = next((p for p in classic if p.name == n), None)
            if prog is None:
                sys.exit(f"run.py: no program {n} in {HERE}")
            chosen.append(prog)
    return chosen, chosen_pairs, []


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
        "quickjs": Engine("quickjs", "quickjs-wasm", ["node", QUICKJS_RUNNER], QUICKJS_CPU),
    }
    for name in peers:
        e = table[name]
        if which(e.argv[0]) is None:
            e.missing = "not installed"
        elif name == "quickjs" and not os.path.isdir(QUICKJS_PACKAGE):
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
            runs = [run_once(e.argv + [empty], timeout, e.cpu_from_stderr) for _ in range(5)]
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


class Suite:
    """Runs programs and keeps what the summary needs."""

    def __init__(self, engines, args):
        self.engines = engines
        self.live = [e for e in engines if not e.missing]
        self.args = args
        self.failed = False
        self.remarks = []
        self.results = {}  # program name -> {engine name: (time, peak KiB)}
        self.agreed = {}  # program name -> the one checksum line, or None

    def header(self, title):
        print(title)
        head = f"{'program':<16}" + "".join(f"{e.label:>22}" for e in self.engines)
        head += "".join(f"{'ours/' + p:>13}" for p in PEERS if any(e.name == p for e in self.engines))
        print(head)
        print("-" * len(head))

    def run(self, prog, ceilings=()):
        skips, slow, notes = read_markers(prog.path)
        if not self.args.slow:
            for peer, why in slow.items():
                skips.setdefault(peer, f"left out, runs for minutes ({why}); run with --slow")
        order = [e for e in self.live if e.name not in skips]
        runs = {e.name: [] for e in order}
        for _ in range(self.args.runs):
            for e in order:
                extra = list(ceilings) if e.name == "driver" else []
                runs[e.name].append(run_once(e.argv + extra + [prog.path], self.args.timeout,
                                             e.cpu_from_stderr))
        results, lines = {}, {}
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
                self.failed = True
                errs = [l.strip() for l in bad.err.splitlines() if l.strip()]
                named = [l for l in errs if re.match(r"(Uncaught )?\w*Error\b|.*(Fatal|exceeded|aborted)", l)]
                detail = "" if "timed out" in bad.why else (named or errs[-1:] or [""])[0][:200]
                self.remarks.append(f"{prog.name}: {ename} failed ({bad.why}){': ' + detail if detail else ''}")
                continue
            key = (lambda r: r.cpu) if self.args.clock == "cpu" else (lambda r: r.wall)
            results[ename] = (statistics.median(key(r) for r in rs), max(r.rss_kib for r in rs))
            lines[ename] = rs[0].out.strip()
        agree = len(set(lines.values())) <= 1
        if not agree:
            self.failed = True
            self.remarks.append(f"{prog.name}: CHECKSUMS DIFFER: " +
                                "; ".join(f"{k} {v!r}" for k, v in lines.items()))
        for peer, why in skips.items():
            self.remarks.append(f"{prog.name}: {peer} skipped: {why}")
        for peer, what in notes.items():
            self.remarks.append(f"{prog.name}: {peer}: {what}")
        # No ratios from a program whose engines disagree.
        self.results[prog.name] = results if agree else {}
        self.agreed[prog.name] = next(iter(lines.values()), None) if agree else None

        row = f"{prog.name:<16}"
        for e in self.engines:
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
        for peer in PEERS:
            if any(e.name == peer for e in self.engines):
                row += f"{fmt_ratio(self.ratio(prog.name, peer)):>13}"
        print(row, flush=True)

    def ratio(self, name, peer, index=0):
        r = self.results.get(name, {})
        if "driver" in r and peer in r and r[peer][index] > 0:
            return r["driver"][index] / r[peer][index]
        return None

    def ratios(self, names, peer):
        return [(n, x) for n in names if (x := self.ratio(n, peer)) is not None]

    def print_remarks(self):
        for r in self.remarks:
            print(r)
        if self.remarks:
            print()
        self.remarks = []


def summary_line(label, pairs, target=None, over=None, over_label=""):
    if not pairs:
        return
    g = geomean([x for _, x in pairs])
    worst = max(pairs, key=lambda p: p[1])
    text = f"{label} geometric mean: {g:.3f}"
    if target is not None:
        text += f" (target at most {target})"
    text += f"; largest {worst[1]:.2f}x ({worst[0]})"
    if over is not None:
        above = [f"{n} {x:.2f}x" for n, x in pairs if x > over]
        text += f"; {over_label or f'over {over}x'}: {', '.join(above) if above else 'none'}"
    print(text)


def run_classic(suite, programs, driver):
    suite.header("Classic suite (bench/js)")
    for prog in programs:
        suite.run(prog)
    print()
    suite.print_remarks()
    names = [p.name for p in programs]
    if driver.missing:
        print("ours/duk geometric mean: - (bench driver not built)")
        return
    ten = [n for n in names if n in CLASSIC_TARGETS]
    summary_line("ours/duk on the ten ES5 programs", suite.ratios(ten, "duk"), 0.67, 1.0,
                 "slower than duk")
    summary_line("ours/mujs on the ten ES5 programs", suite.ratios(ten, "mujs"), None, 0.999,
                 "not ahead of mujs")
    summary_line("ours/duk, every program duk runs", suite.ratios(names, "duk"))
    summary_line("ours/node --jitless, every program", suite.ratios(names, "node"))
    summary_line("ours/quickjs-wasm, every program", suite.ratios(names, "quickjs"))
    mem = [(n, x) for n in ten if (x := suite.ratio(n, "duk", 1)) is not None]
    if mem:
        over = [f"{n} {x:.2f}x" for n, x in mem if x > 2.0]
        print(f"peak memory over duk's (ten programs): largest {max(x for _, x in mem):.2f}x; "
              f"over 2x: {', '.join(over) if over else 'none'}")
    print()


def run_modern(suite, pairs, driver):
    suite.header("Modern suite (bench/js/modern: NAME is the modern form, NAME.es5 its ES5 twin)")
    for modern, twin in pairs:
        suite.run(modern, ("--sandbox-ceilings",))
        suite.run(twin, ("--sandbox-ceilings",))
        a, b = suite.agreed.get(modern.name), suite.agreed.get(twin.name)
        if a is not None and b is not None and a != b:
            suite.failed = True
            suite.remarks.append(f"{modern.name}: CHECKSUMS DIFFER between the modern form ({a!r}) "
                                 f"and its ES5 twin ({b!r})")
    print()
    suite.print_remarks()
    if driver.missing:
        print("modern suite: no ratios (bench driver not built)")
        return
    print(f"{'modern/ES5':<16}{'ours time':>12}{'ours memory':>14}{'node time':>12}{'quickjs time':>14}")
    time_ratios, mem_ratios = [], []
    for modern, twin in pairs:
        rm, rt = suite.results.get(modern.name, {}), suite.results.get(twin.name, {})
        cells = []
        for eng, idx in (("driver", 0), ("driver", 1), ("node", 0), ("quickjs", 0)):
            x = rm[eng][idx] / rt[eng][idx] if eng in rm and eng in rt and rt[eng][idx] else None
            cells.append(x)
        if cells[0] is not None:
            time_ratios.append((modern.name, cells[0]))
        if cells[1] is not None:
            mem_ratios.append((modern.name, cells[1]))
        print(f"{modern.name:<16}" + "".join(f"{fmt_ratio(x):>{w}}" for x, w in zip(cells, (12, 14, 12, 14))))
    print()
    every = [p.name for pair in pairs for p in pair]
    modern_names = [m.name for m, _ in pairs]
    summary_line("ours/node --jitless, modern and ES5 forms", suite.ratios(every, "node"), 1.0, 1.5)
    summary_line("ours/node --jitless, modern forms", suite.ratios(modern_names, "node"))
    summary_line("ours modern/ES5 time", time_ratios, None, 1.25)
    summary_line("ours modern/ES5 peak memory", mem_ratios, None, 2.0)
    summary_line("ours/quickjs-wasm", suite.ratios(every, "quickjs"), None, 0.999, "not ahead of quickjs")
    summary_line("ours/duk, ES5 twins", suite.ratios([t.name for _, t in pairs], "duk"))
    summary_line("ours/mujs, ES5 twins", suite.ratios([t.name for _, t in pairs], "mujs"))
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("programs", nargs="*")
    ap.add_argument("--driver", default=os.environ.get("TARV_JS_BENCH_DRIVER", DEFAULT_DRIVER))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--clock", choices=("wall", "cpu"), default="wall")
    ap.add_argument("--timeout", type=float, default=300.0)
    ap.add_argument("--peers", default=",".join(PEERS))
    ap.add_argument("--suite", choices=("all", "classic", "modern"), default="all")
    ap.add_argument("--slow", action="store_true", help="also run peers on programs marked bench-slow")
    args = ap.parse_args()
    peers = [p for p in args.peers.split(",") if p]
    for p in peers:
        if p not in PEERS:
            sys.exit(f"run.py: unknown peer {p} (known: {', '.join(PEERS)})")
    if args.runs < 1:
        sys.exit("run.py: --runs must be at least 1")

    programs, pairs, left_out = find_programs(args.programs, args.suite)
    engines = make_engines(os.path.abspath(args.driver), peers)
    driver = engines[0]
    if driver.missing:
        print(f"bench driver not built ({driver.argv[0]}): its column and the ratios stay empty; "
              "build it or pass --driver / TARV_JS_BENCH_DRIVER")
    for e in engines[1:]:
        if e.missing:
            print(f"{e.label}: not installed (scripts/install-deps installs duktape, mujs and "
                  "the pinned quickjs-emscripten of bench/quickjs)")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"{GNU_TIME} not installed: peak memory includes this runner's own (install the time package)")
    for p in left_out:
        print(f"left out: {p.name} reads Date.now() (a timing script; run it by name)")
    measure_startup(engines, args.timeout)
    print("start-up (empty script): " + ", ".join(
        f"{e.label} {e.startup * 1000:.0f} ms" for e in engines if e.startup is not None) +
        " (quickjs-wasm: its evaluation alone)")
    print(f"{args.runs} run(s) per engine and program, median {args.clock} time "
          "(quickjs-wasm: evaluation CPU time), largest peak RSS\n")

    suite = Suite(engines, args)
    if programs:
        run_classic(suite, programs, driver)
    if pairs:
        run_modern(suite, pairs, driver)
    print("checksums: " + ("MISMATCH OR FAILURE (see above)" if suite.failed else "all engines agree"))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main())
