// `run_command` through the real server (output past the pipe buffers, a signal, the
// environment a command sees) and the life of the stdio server: a client that goes away
// mid-call, and end of input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, connectServe, resultText, bin } from './lib/tarv.mjs';

const AUDIT_KEY = '00112233445566778899aabbccddeeff';
const BIG = "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o";

function setup(commands, extra = {}) {
  const dir = tempDir('tarv-cmd-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  const db = path.join(dir, 'audit.db');
  const env = {
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_PREAPPROVED: commands.join(','),
    ...extra,
  };
  return { dir, ws, db, env };
}

test('run_command: both streams past the pipe buffers, a signal, the scrubbed environment', async () => {
  const { db, env } = setup([BIG, 'kill -KILL $$', 'env'], {
    TARV_AUDIT_KEY: AUDIT_KEY,
    TARV_ANCHOR_KEY_FILE: '/nonexistent/seed',
    TARV_SOME_KEY_NAME: 'also-hidden',
    VISIBLE_KEY: 'shown',
  });
  const { client } = await connectServe(env);
  const call = (command) => client.callTool({ name: 'run_command', arguments: { command } });

  const big = await call(BIG);
  assert.equal(big.isError ?? false, false);
  assert.equal(
    resultText(big),
    'approved + executed. exit code: 0\nstdout:\n' +
      'o'.repeat(65536) + '… (truncated)\nstderr:\n' + 'e'.repeat(65536) + '… (truncated)',
  );

  const killed = await call('kill -KILL $$');
  assert.equal(killed.isError, true);
  assert.equal(resultText(killed), 'approved + executed. exit code: -1');

  const seen = resultText(await call('env'));
  for (const hidden of ['TARV_AUDIT_KEY', 'TARV_ANCHOR_KEY_FILE', 'TARV_SOME_KEY_NAME']) {
    assert.ok(!seen.includes(`${hidden}=`), hidden);
  }
  assert.ok(!seen.includes(AUDIT_KEY));
  assert.ok(seen.includes('VISIBLE_KEY=shown'));
  assert.ok(seen.includes('TARV_PROFILE=ops'));
  await client.close();

  assert.deepEqual(
    auditRows(db).map((r) => [r.outcome, r.reason]),
    [
      ['executed', 'approved_by:preapproved'],
      ['contained', 'approved_by:preapproved'],
      ['executed', 'approved_by:preapproved'],
    ],
  );
  const v = spawnSync(bin, ['verify'], {
    env: { ...process.env, TARV_AUDIT_DB: db, TARV_AUDIT_KEY: AUDIT_KEY },
    encoding: 'utf8',
  });
  assert.equal(v.status, 0, v.stderr);
});

/** `tarv serve` as a bare child process speaking JSON-RPC lines. */
function rawServe(env) {
  const child = spawn(bin, ['serve'], { env: { PATH: process.env.PATH, ...env } });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  const send = (frame) => child.stdin.write(JSON.stringify({ jsonrpc: '2.0', ...frame }) + '\n');
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, out: () => out, err: () => err })),
  );
  send({
    id: 1,
    method: 'initialize',
    params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
  });
  send({ method: 'notifications/initialized' });
  return { child, send, exited, out: () => out };
}

async function until(cond) {
  while (!cond()) await new Promise((r) => setTimeout(r, 20));
}

test('a client that goes away mid-call: the call is still recorded, no crash', async () => {
  const { db, ws, env } = setup(['sleep 1; echo done > finished.txt']);
  const s = rawServe(env);
  await until(() => s.out().includes('"id":1'));
  s.send({
    id: 2,
    method: 'tools/call',
    params: { name: 'run_command', arguments: { command: 'sleep 1; echo done > finished.txt' } },
  });
  // Leave while the command runs: both pipes close under the server.
  s.child.stdin.destroy();
  s.child.stdout.destroy();
  const end = await s.exited;
  // The answer cannot be written: the run ends with that write error, not with SIGPIPE.
  assert.equal(end.signal, null, 'the server must not die of a signal');
  assert.equal(end.code, 1);
  assert.match(end.err(), /\nError: .*write_all: Broken pipe/);
  assert.equal(fs.readFileSync(path.join(ws, 'finished.txt'), 'utf8'), 'done\n');
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.outcome]),
    [['run_command', 'executed']],
  );
  const v = spawnSync(bin, ['verify'], { env: { ...process.env, TARV_AUDIT_DB: db }, encoding: 'utf8' });
  assert.equal(v.status, 0, v.stderr);
});

test('end of input after the handshake ends serving with status 0', async () => {
  const { env } = setup([]);
  const s = rawServe(env);
  s.send({ id: 2, method: 'tools/call', params: { name: 'read_file', arguments: { path: 'none' } } });
  s.child.stdin.end();
  const end = await s.exited;
  assert.equal(end.code, 0, end.err());
  const lines = end.out().trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(lines.map((l) => l.id), [1, 2]);
  assert.equal(lines[1].result.isError, true);
  assert.match(lines[1].result.content[0].text, /^read_file 'none': io error: /);
});
