// `tarv hook` fails closed: whatever keeps it from deciding blocks the call, except in
// ride-along, which warns and lets it through. Every case runs the real process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.TARV_TEST_BIN;
const faulty = path.join(process.env.TARV_TEST_BUILD_DIR, 'tests', 'tarv_hook_faulty');

function sandbox() {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-hookfc-')));
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  return { dir, ws, db: path.join(dir, 'audit.db') };
}

function run(box, args, input, extraEnv = {}, { exe = bin, stdin } = {}) {
  const env = { PATH: process.env.PATH, HOME: box.dir, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db, ...extraEnv };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  const opts = { env, cwd: box.ws, encoding: 'utf8' };
  if (stdin !== undefined) opts.stdio = [stdin, 'pipe', 'pipe'];
  else opts.input = input;
  return spawnSync(exe, ['hook', ...args], opts);
}

const BASH = '{"tool_name":"Bash","tool_input":{"command":"ls"}}';
const blocked = (mode, msg) => `Tarv blocked this call (${mode}): ${msg} (fail-closed)\n`;
const warned = (msg) => `tarv hook: ${msg} (ride-along: not blocking)\n`;
const EMPTY_JSON =
  "the hook event is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal";

test('empty, malformed and non-UTF-8 input: blocked, or a warning in ride-along', () => {
  const box = sandbox();
  const cases = [
    ['', EMPTY_JSON],
    ['{"tool_name":', "the hook event is not valid JSON: parse error at line 1, column 14: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"],
    ['{"tool_input":{}}', "missing 'tool_name' in the hook event", "Cursor: missing 'hook_event_name'"],
    ['['.repeat(100000), 'the hook event is not valid JSON: nesting deeper than 512'],
    [Buffer.from([0x7b, 0xff, 0x7d]), 'reading the hook event from stdin: stream did not contain valid UTF-8'],
  ];
  for (const [input, msg, cursorMsg = msg] of cases) {
    for (const mode of ['guardrails', 'containment']) {
      const r = run(box, ['--mode', mode], input);
      assert.deepEqual([r.status, r.stdout, r.stderr], [2, '', blocked(mode, msg)], `${mode} ${input}`);
    }
    const c = run(box, ['--mode', 'guardrails', '--harness', 'cursor'], input);
    const t = JSON.stringify(`Tarv blocked this call (guardrails): ${cursorMsg} (fail-closed)`);
    assert.deepEqual([c.status, c.stdout], [0, `{"agent_message":${t},"permission":"deny","user_message":${t}}\n`]);
    const ride = run(box, ['--mode', 'ride-along'], input);
    assert.deepEqual([ride.status, ride.stdout, ride.stderr], [0, '', warned(msg)]);
  }
  assert.equal(fs.existsSync(box.db), false);  // nothing was decided, nothing recorded
});

test('unreadable standard input: blocked with the system error', () => {
  const box = sandbox();
  const fd = fs.openSync(box.ws, 'r');  // a directory: reading it fails with EISDIR
  try {
    const r = run(box, ['--mode', 'guardrails'], undefined, {}, { stdin: fd });
    assert.deepEqual([r.status, r.stderr], [2, blocked('guardrails', 'reading the hook event from stdin: Is a directory')]);
    const ride = run(box, ['--mode', 'ride-along'], undefined, {}, { stdin: fd });
    assert.deepEqual([ride.status, ride.stderr], [0, warned('reading the hook event from stdin: Is a directory')]);
  } finally {
    fs.closeSync(fd);
  }
});

test('unknown mode or harness ends with status 2 before reading input', () => {
  const box = sandbox();
  const cases = [
    [['--mode', 'sideways'], {}, "tarv hook: unknown mode 'sideways' (use ride-along|guardrails|containment) — failing closed\n"],
    [[], { TARV_HOOK_MODE: '' }, "tarv hook: unknown mode '' (use ride-along|guardrails|containment) — failing closed\n"],
    // The mode joined by an equals sign is no option of the hook: refused as such, still closed.
    [['--mode=guardrails'], { TARV_HOOK_MODE: '' }, "tarv hook: unknown option '--mode=guardrails' (use: tarv hook [--harness <h>] [--mode <m>] [--post])\n"],
    [[], { TARV_HOOK_MODE: 'ride along' }, "tarv hook: unknown mode 'ride along' (use ride-along|guardrails|containment) — failing closed\n"],
    [['--harness', 'xyz'], {}, "tarv hook: unsupported --harness 'xyz' (claude-code | cursor | windsurf | opencode | pi | openclaw | hermes) — failing closed\n"],
    [['--harness', 'open_code', '--mode', 'ride-along'], {}, "tarv hook: unsupported --harness 'open_code' (claude-code | cursor | windsurf | opencode | pi | openclaw | hermes) — failing closed\n"],
  ];
  for (const [args, env, err] of cases) {
    const r = run(box, args, BASH, env);
    assert.deepEqual([r.status, r.stdout, r.stderr], [2, '', err], args.join(' '));
  }
  assert.equal(fs.existsSync(box.db), false);
});

test('an argument that is not UTF-8 blocks rather than ending with another status', () => {
  const box = sandbox();
  const r = spawnSync('sh', ['-c', `printf '%s' '${BASH}' | "$0" hook --mode "$(printf '\\377')"`, bin], {
    env: { PATH: process.env.PATH, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db }, encoding: 'utf8',
  });
  assert.deepEqual([r.status, r.stdout, r.stderr], [2, '', 'tarv hook: argument 3 is not valid UTF-8 — failing closed\n']);
});

test('mode words: --mode wins over TARV_HOOK_MODE; a bare --mode falls back to it', () => {
  const box = sandbox();
  const rm = '{"tool_name":"Bash","tool_input":{"command":"rm -rf /"}}';
  const r1 = run(box, ['--mode'], rm, { TARV_HOOK_MODE: ' GUARD ' });
  assert.deepEqual([r1.status, r1.stderr], [2, 'Tarv blocked this call (guardrails): destructive_command:rm-rf-root\n']);
  const r2 = run(box, ['--mode', 'lockdown'], rm, { TARV_HOOK_MODE: 'guardrails' });
  assert.deepEqual([r2.status, r2.stderr], [2, 'Tarv blocked this call (containment): missing_capability:proc.exec\n']);
  const r3 = run(box, ['--mode', 'observe'], rm, { TARV_HOOK_MODE: 'guardrails' });
  assert.deepEqual([r3.status, r3.stderr], [0, '']);
});

test('a gate that cannot be built: warning in ride-along, blocked otherwise', () => {
  const box = sandbox();
  const env = { TARV_WORKSPACE: path.join(box.dir, 'missing') };
  const msg = 'building the gate: No such file or directory';
  const ride = run(box, [], BASH, env);
  assert.deepEqual([ride.status, ride.stderr], [0, warned(msg)]);
  const g = run(box, ['--mode', 'guardrails'], BASH, env);
  assert.deepEqual([g.status, g.stderr], [2, blocked('guardrails', msg)]);
});

test('TARV_HOOKD required without a daemon: containment blocks, guardrails decides', () => {
  const box = sandbox();
  const read = '{"tool_name":"Read","tool_input":{"file_path":"a"}}';
  for (const v of ['1', ' TRUE ', 'required']) {
    const c = run(box, ['--mode', 'containment'], read, { TARV_HOOKD: v, TARV_HOOKD_SOCK: path.join(box.dir, 'none.sock') });
    assert.deepEqual([c.status, c.stderr],
      [2, blocked('containment', 'the Tarv governor (tarv hookd) is required but unreachable')]);
  }
  const g = run(box, ['--mode', 'guardrails'], read, { TARV_HOOKD: 'required', TARV_HOOKD_SOCK: path.join(box.dir, 'none.sock') });
  assert.deepEqual([g.status, g.stderr], [0, '']);
  const off = run(box, ['--mode', 'containment'], read, { TARV_HOOKD: 'yes', TARV_HOOKD_SOCK: path.join(box.dir, 'none.sock') });
  assert.deepEqual([off.status, off.stderr], [0, '']);
  // Each block is a decision on the trail, one record per call.
  const r = spawnSync('sqlite3', [box.db, 'select outcome, reason from audit order by id'], { encoding: 'utf8' });
  const unreachable = 'blocked|the Tarv governor (tarv hookd) is required but unreachable';
  assert.deepEqual(r.stdout.trim().split('\n'),
    [unreachable, unreachable, unreachable, 'allowed|guardrails:permitted', 'allowed|containment:permitted']);
});

test('an audit log that cannot be written blocks outside ride-along', () => {
  const box = sandbox();
  const env = { TARV_AUDIT_DB: box.ws };  // a directory: SQLite cannot open it as a database
  const g = run(box, ['--mode', 'guardrails'], BASH, env);
  assert.equal(g.status, 2);
  const lines = g.stderr.split('\n');
  assert.match(lines[0], /^tarv hook: could not open the audit log: .+ \(decision still applied\)$/);
  assert.equal(lines[1], 'Tarv blocked this call (guardrails): the audit record could not be written (fail-closed)');
  assert.equal(lines.length, 3);

  const ride = run(box, ['--mode', 'ride-along'], BASH, env);
  assert.equal(ride.status, 0);
  assert.match(ride.stderr, /^tarv hook: could not open the audit log: .+ \(decision still applied\)\n$/);

  // A call the gate denies stays denied with its own reason.
  const rm = run(box, ['--mode', 'guardrails'], '{"tool_name":"Bash","tool_input":{"command":"mkfs /dev/sda"}}', env);
  assert.equal(rm.status, 2);
  assert.ok(rm.stderr.endsWith('Tarv blocked this call (guardrails): destructive_command:mkfs\n'));
});

test('crashes inside the hook end with the blocking status, 0 only in ride-along or --post', () => {
  const box = sandbox();
  const cases = [
    ['segv@after-gate', ['--mode', 'guardrails'], 2],
    ['segv@after-gate', ['--mode', 'ride-along'], 0],
    ['segv@before-gate', ['--mode', 'ride-along'], 2],
    ['abort@decided', ['--mode', 'containment'], 2],
    ['abort@decided', ['--mode', 'ride-along'], 0],
    ['throw@after-gate', ['--mode', 'guardrails'], 2],
    ['throw@after-gate', [], 0],
    ['terminate@after-gate', ['--mode', 'guardrails'], 2],
    ['segv@post', ['--post', '--mode', 'guardrails'], 0],
  ];
  for (const [fault, args, status] of cases) {
    const r = run(box, args, BASH, { TARV_TEST_FAULT: fault }, { exe: faulty });
    assert.equal(r.signal, null, fault);
    assert.equal(r.status, status, `${fault} ${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, /tarv hook: internal (fatal )?error/, fault);
    assert.equal(r.stdout, '');
  }
  // Without a fault the test build decides like the real one.
  const ok = run(box, ['--mode', 'guardrails'], BASH, {}, { exe: faulty });
  assert.deepEqual([ok.status, ok.stderr], [0, '']);
});
