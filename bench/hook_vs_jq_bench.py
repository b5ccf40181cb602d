#!/usr/bin/env python3
"""Wall time of one `tarv hook` call against a bash + jq hook, alternated in one run.

The event is a Claude Code PreToolUse Bash call. tarv runs in guardrails mode and
appends a keyed audit record per call; the jq hook only extracts the command and
pattern-matches it. Prints the median of each and the ratio tarv / jq.

usage: bench/hook_vs_jq_bench.py [path/to/tarv] [runs]
BENCH_AUDIT_DIR puts the audit database elsewhere (e.g. /dev/shm, to leave out the
disk's flush time).
"""
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

JQ_HOOK = r"""#!/usr/bin/env bash
cmd=$(jq -r '.tool_input.command // empty')
case "$cmd" in
  *"rm -rf /"*|*"rm -fr /"*|*mkfs*|*"dd "*"of=/dev/"*|*":(){"*|*"chmod 777 /"*|\
  *"curl "*"| sh"*|*"curl "*"| bash"*|*"wget "*"| sh"*|*"wget "*"| bash"*)
    echo "blocked: $cmd" >&2; exit 2 ;;
esac
exit 0
"""

EVENT = json.dumps({
    "session_id": "bench", "transcript_path": "/tmp/t.jsonl", "cwd": "/w",
    "hook_event_name": "PreToolUse", "tool_name": "Bash",
    "tool_input": {"command": "git status --short && npm test -- --watch=false",
                   "description": "run the tests"},
}).encode()


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(argv, env, cwd):
    """Wall time and CPU time (user + system, all processes of the hook) of one call."""
    cpu_before = cpu_of_children()
    start = time.perf_counter()
    done = subprocess.run(argv, input=EVENT, env=env, cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{argv[0]} exited {done.returncode}: {done.stderr.decode()}")
    return elapsed, cpu_of_children() - cpu_before


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tarv = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "src", "tarv"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    if shutil.which("jq") is None:
        sys.exit("jq is not installed (scripts/install-deps installs it)")
    work = tempfile.mkdtemp(prefix="tarv-hook-bench-")
    try:
        ws = os.path.join(work, "ws")
        os.mkdir(ws)
        jq_hook = os.path.join(work, "jq-hook.sh")
        with open(jq_hook, "w") as f:
            f.write(JQ_HOOK)
        os.chmod(jq_hook, 0o755)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": work,
            "TARV_WORKSPACE": ws,
            "TARV_AUDIT_DB": os.path.join(os.environ.get("BENCH_AUDIT_DIR", work), "audit.db"),
            "TARV_AUDIT_KEY": "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
            "TARV_HOOK_MODE": "guardrails",
        }
        # One warm-up call each: creates the database and fills the page cache.
        timed([tarv, "hook"], env, ws)
        timed([jq_hook], env, ws)
        tarv_runs, jq_runs = [], []
        for _ in range(runs):
            tarv_runs.append(timed([tarv, "hook"], env, ws))
            jq_runs.append(timed([jq_hook], env, ws))
        t = statistics.median(w for w, _ in tarv_runs) * 1000
        j = statistics.median(w for w, _ in jq_runs) * 1000
        tc = statistics.median(c for _, c in tarv_runs) * 1000
        jc = statistics.median(c for _, c in jq_runs) * 1000
        print(f"runs each:        {runs}, alternated; load average {os.getloadavg()[0]:.1f}")
        print(f"tarv hook median: {t:.2f} ms wall, {tc:.2f} ms CPU "
              "(guardrails, keyed audit append)")
        print(f"bash+jq median:   {j:.2f} ms wall, {jc:.2f} ms CPU")
        print(f"ratio tarv/jq:    {t / j:.2f}x wall, {tc / jc:.2f}x CPU   (target: at most 0.25x wall)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
