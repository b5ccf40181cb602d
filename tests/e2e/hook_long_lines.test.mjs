// Long shell commands through the real `tarv hook`: one past the gate's size bound is
// refused unread in guardrails and containment (recorded once, its size in the reason),
// one exactly at the bound is read as any other, and ride-along records both.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.TARV_TEST_BIN;
const BOUND = 1024 * 1024;
const children = [];
after(() => children.forEach((c) => c.kill('SIGKILL')));

function sandbox() {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-long-')));
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  return { dir, ws, db: path.join(dir, 'audit.db') };
}

function environment(box) {
  return { PATH: process.env.PATH, HOME: box.dir, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db, TARV_PROFILE: 'ops',
           TARV_HOOKD_SOCK: path.join(box.dir, 'd.sock') };
}

// `mode` none: the mode of the workspace's configuration, which a daemon shares.
function hook(box, mode, command) {
  const event = JSON.stringify({ session_id: 's', hook_event_name: 'PreToolUse', tool_name: 'Bash', tool_input: { command }, cwd: box.ws });
  const args = mode ? ['hook', '--mode', mode] : ['hook'];
  return spawnSync(bin, args, { input: event, env: environment(box), cwd: box.ws, encoding: 'utf8', maxBuffer: 64 << 20 });
}

// Starts `tarv hookd` for the sandbox and resolves once it listens.
function startDaemon(box) {
  const child = spawn(bin, ['hookd'], { env: environment(box), cwd: box.ws, stdio: ['ignore', 'ignore', 'pipe'] });
  children.push(child);
  let text = '';
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      text += d;
      if (text.includes('listening on')) resolve(child);
    });
    child.on('exit', (code) => reject(new Error(`hookd exited ${code}: ${text}`)));
  });
}

function records(db) {
  const r = spawnSync('sqlite3', ['-json', db, 'SELECT tool, decision, outcome, reason FROM audit ORDER BY id'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim() ? JSON.parse(r.stdout) : [];
}

// `head`, then `unit` repeated, padded with blanks to `size` bytes, then `tail`.
function sized(head, unit, tail, size) {
  const n = Math.floor((size - head.length - tail.length) / unit.length);
  const text = head + unit.repeat(n);
  return text + ' '.repeat(size - text.length - tail.length) + tail;
}

test('a command one byte past the bound is refused unread and recorded once, in both modes', () => {
  for (const mode of ['guardrails', 'containment']) {
    for (const [head, unit, tail] of [['ls', ' a', ''], ['echo ', 'x', ''], ['true', ';true', '']]) {
      const box = sandbox();
      const command = sized(head, unit, tail, BOUND + 1);
      assert.equal(Buffer.byteLength(command), BOUND + 1);
      const r = hook(box, mode, command);
      const reason = `command_too_long:${BOUND + 1} bytes (limit ${BOUND})`;
      assert.equal(r.status, 2, r.stderr);
      assert.equal(r.stderr, `Tarv blocked this call (${mode}): ${reason}\n`);
      assert.deepEqual(records(box.db), [{ tool: 'Bash', decision: 'deny', outcome: 'blocked', reason }]);
    }
  }
});

test('a command exactly at the bound is read like any other', () => {
  const cases = [
    // A removal of the root at the very end of the text is still found.
    [sized('echo ', 'x', ' ; rm -rf /', BOUND), { guardrails: 'destructive_command:rm-rf-root', containment: 'destructive_command:rm-rf-root' }],
    [sized('ls', ' a', '', BOUND), { guardrails: 'guardrails:unclassifiable-command', containment: 'containment:unclassifiable-command' }],
    [sized('echo ', 'x', '', BOUND), { guardrails: 'guardrails:permitted', containment: 'containment:unclassifiable-command' }],
  ];
  for (const [command, want] of cases) {
    assert.equal(Buffer.byteLength(command), BOUND);
    for (const mode of ['guardrails', 'containment']) {
      const box = sandbox();
      const r = hook(box, mode, command);
      const allowed = want[mode].endsWith(':permitted');
      assert.equal(r.status, allowed ? 0 : 2, r.stderr);
      assert.deepEqual(records(box.db), [{ tool: 'Bash', decision: allowed ? 'allow' : 'deny', outcome: allowed ? 'allowed' : 'blocked', reason: want[mode] }]);
    }
  }
});

test('ride-along records a command past the bound and blocks nothing', () => {
  const box = sandbox();
  const r = hook(box, 'ride-along', sized('rm -rf /', ' a', '', BOUND + 1));
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(records(box.db), [{ tool: 'Bash', decision: 'allow', outcome: 'allowed', reason: 'ride-along:logged' }]);
});

test('with the daemon running, the refusal is the hook\'s own and recorded once; a command at the bound goes on to the daemon', async () => {
  const box = sandbox();
  fs.writeFileSync(path.join(box.ws, '.tarv.json'), JSON.stringify({ mode: 'guardrails' }));
  const daemon = await startDaemon(box);
  const reason = `command_too_long:${BOUND + 1} bytes (limit ${BOUND})`;
  const refused = hook(box, undefined, sized('ls', ' a', '', BOUND + 1));
  assert.equal(refused.status, 2, refused.stderr);
  assert.equal(refused.stderr, `Tarv blocked this call (guardrails): ${reason}\n`);
  const read = hook(box, undefined, sized('echo ', 'x', '', BOUND));
  assert.equal(read.status, 0, read.stderr);
  assert.deepEqual(records(box.db), [
    { tool: 'Bash', decision: 'deny', outcome: 'blocked', reason },
    { tool: 'Bash', decision: 'allow', outcome: 'allowed', reason: 'guardrails:permitted (via:hookd)' },
  ]);
  daemon.kill();
});
