#!/usr/bin/env python3
"""Hook daemon figures, in one run:
  1. the round trip of one decision through `tarv hook` with a running daemon against the
     same call decided locally (no daemon at the socket path), medians over N calls each;
  2. the daemon's own latency, socket in to reply out (connect, request, reply, close),
     at p50 and p99 over M requests.
Usage: bench/hookd_bench.py [path/to/tarv] [N] [M]
BENCH_AUDIT_DIR puts both audit databases elsewhere (e.g. /dev/shm, to leave out the
disk's flush time, which every audited decision waits for once)."""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

tarv = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/tarv")
n_calls = int(sys.argv[2]) if len(sys.argv) > 2 else 200
n_requests = int(sys.argv[3]) if len(sys.argv) > 3 else 2000

work = tempfile.mkdtemp(prefix="tarv-hookd-bench-")
ws = os.path.join(work, "ws")
os.mkdir(ws)
sock = os.path.join(work, "d.sock")
audit_dir = tempfile.mkdtemp(prefix="tarv-hookd-bench-", dir=os.environ.get("BENCH_AUDIT_DIR", work))
base_env = {"PATH": os.environ.get("PATH", ""), "HOME": work, "TARV_WORKSPACE": ws}
daemon_env = dict(base_env, TARV_AUDIT_DB=os.path.join(audit_dir, "daemon.db"), TARV_HOOKD_SOCK=sock)
local_env = dict(base_env, TARV_AUDIT_DB=os.path.join(audit_dir, "local.db"),
                 TARV_HOOKD_SOCK=os.path.join(work, "nobody.sock"))

daemon = subprocess.Popen([tarv, "hookd"], env=daemon_env, cwd=ws,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
for line in daemon.stderr:
    if b"listening on" in line:
        break
event = json.dumps({"tool_name": "Bash", "tool_input": {"command": "ls -la"}}).encode()


def hook_ms(env):
    t0 = time.perf_counter_ns()
    r = subprocess.run([tarv, "hook"], env=env, cwd=ws, input=event, capture_output=True)
    t1 = time.perf_counter_ns()
    assert r.returncode == 0, r.stderr
    return (t1 - t0) / 1e6


try:
    via_daemon, local = [], []
    for _ in range(n_calls):  # interleaved so both see the same machine load
        via_daemon.append(hook_ms(daemon_env))
        local.append(hook_ms(local_env))

    request = json.dumps({"version": "1", "tool": "Bash", "kind": "exec", "command": "ls -la"},
                         separators=(",", ":")).encode()
    latencies = []
    for _ in range(n_requests):
        t0 = time.perf_counter_ns()
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(sock)
        s.sendall(request)
        s.shutdown(socket.SHUT_WR)
        reply = b""
        while chunk := s.recv(4096):
            reply += chunk
        s.close()
        latencies.append((time.perf_counter_ns() - t0) / 1e6)
        assert json.loads(reply)["decision"] == "allow", reply
    latencies.sort()
finally:
    daemon.kill()
    daemon.wait()
    shutil.rmtree(audit_dir, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)

md, ml = statistics.median(via_daemon), statistics.median(local)
print(f"tarv hook round trip, median of {n_calls} calls each:")
print(f"  via daemon     {md:8.3f} ms")
print(f"  decided local  {ml:8.3f} ms")
print(f"  ratio daemon/local {md / ml:.2f}   (target: at most 1.00)")
p50 = latencies[len(latencies) // 2]
p99 = latencies[min(len(latencies) - 1, (len(latencies) * 99) // 100)]
print(f"daemon decision latency (socket in, reply out, audited), {n_requests} requests:")
print(f"  p50 {p50:.3f} ms   p99 {p99:.3f} ms   (target: p50 under 1 ms)")
