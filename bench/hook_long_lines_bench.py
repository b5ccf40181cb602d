#!/usr/bin/env python3
"""Time and peak memory of one `tarv hook` call on the longest command the gate reads.

Each shape is a Claude Code Bash event whose command is exactly 1 MiB (the gate's bound)
and is built to make the reading work hardest; one more is a byte past the bound, which
the gate refuses unread. The hook runs in guardrails under /usr/bin/time -v; the best of
`runs` is printed per shape: the least wall and CPU seconds (a busy machine only adds to
them) and the largest maximum resident set size.

usage: bench/hook_long_lines_bench.py [path/to/tarv] [runs]
"""
import json
import os
import subprocess
import sys
import tempfile

BOUND = 1 << 20


def filled(head, unit, tail="", size=BOUND):
    n = (size - len(head) - len(tail)) // len(unit)
    text = head + unit * n
    return text + " " * (size - len(text) - len(tail)) + tail


def shapes():
    deep = 100000
    values = "".join(f"x{i}=yyyyyyyy;" for i in range(40000))
    return {
        "short words": filled("ls", " a"),
        "one long word": filled("echo ", "a"),
        "commands": filled("", "true;"),
        "pipes": filled("a", "|a"),
        "redirections": filled("a", " >a"),
        "substitutions": filled("echo", " $(echo x)"),
        "nested substitutions": filled("echo " + "$(" * deep, "a", ")" * deep),
        "nested quoted substitutions": filled("echo " + '"$(' * deep, "a", ')"' * deep),
        "nested backquotes": filled("echo `echo \\`echo \\\\\\`echo ", "a", "\\\\\\``\\``"),
        "parameters": filled("echo", " $a"),
        "here-document": filled("cat <<EOF\n", "line of text $x\n", "EOF\n"),
        "here-document to a shell": filled("sh <<EOF\n", "rm -f a b c d\n", "EOF\n"),
        "script of sh -c": filled("sh -c '", "rm -f a; ", "'"),
        "brace lists": filled("echo", " {a,b}{c,d}{e,f}"),
        "doubled values": filled("", "a=$a$a;"),
        "variables then subshells": filled(values, "( true );"),
        "split values": filled("IFS=a; x=" + "a" * 60000 + "; echo", " $x"),
        "globs": filled("echo", " *"),
        "find": filled("find", " a", " -delete"),
        "xargs": filled("printf '%s\\n' ", "a ", "| xargs rm -rf"),
        "past the bound": filled("ls", " a", size=BOUND + 1),
    }


def measure(tarv, event, env, cwd):
    done = subprocess.run(["/usr/bin/time", "-v", tarv, "hook", "--mode", "guardrails"],
                          input=event, env=env, cwd=cwd, capture_output=True)
    fields = {}
    for line in done.stderr.decode(errors="replace").splitlines():
        key, _, value = line.strip().rpartition(": ")
        fields[key] = value
    wall = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
    seconds = float(wall[-1]) + 60 * float(wall[-2])
    cpu = float(fields["User time (seconds)"]) + float(fields["System time (seconds)"])
    return seconds, cpu, int(fields["Maximum resident set size (kbytes)"]) / 1024, done.returncode


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tarv = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "src", "tarv"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as tmp:
        ws = os.path.join(tmp, "ws")
        os.mkdir(ws)
        env = {"PATH": os.environ.get("PATH", ""), "HOME": tmp, "TARV_WORKSPACE": ws,
               "TARV_AUDIT_DB": os.path.join(tmp, "audit.db")}
        print(f"{'shape':28} {'bytes':>8} {'wall s':>7} {'cpu s':>6} {'max RSS MiB':>12} status")
        worst = (0.0, 0.0)
        for name, command in shapes().items():
            event = json.dumps({"tool_name": "Bash", "tool_input": {"command": command}, "cwd": ws}).encode()
            results = [measure(tarv, event, env, ws) for _ in range(runs)]
            wall = min(r[0] for r in results)
            cpu = min(r[1] for r in results)
            rss = max(r[2] for r in results)
            status = results[-1][3]
            if name != "past the bound":
                worst = (max(worst[0], wall), max(worst[1], rss))
            print(f"{name:28} {len(command):8} {wall:7.2f} {cpu:6.2f} {rss:12.1f} {status}")
        print(f"worst at the bound: {worst[0]:.2f} s wall, {worst[1]:.1f} MiB (target: 0.3 s, 64 MiB)")


if __name__ == "__main__":
    main()
