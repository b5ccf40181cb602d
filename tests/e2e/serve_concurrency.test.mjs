// A call that runs for ever holds up no other caller, and the commands a server started
// end with it: two Streamable HTTP sessions against `tarv serve`, one running a
// pre-approved `sleep`, and SIGTERM to servers with such a command running.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, resultText, bin } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient, eventually } from './lib/http.mjs';
import { rawStdio, handshakeFrames } from './lib/mcp.mjs';

// A number no other test sleeps for, so that the processes found are this test's own.
const SLEEP = 'sleep 100017';

/** Pids of the processes whose command line is exactly `command` split at blanks. */
function processesRunning(command) {
  const want = command.split(' ').join('\0');
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0$/, '');
      if (cmdline === want) found.push(Number(pid));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

function setup() {
  const dir = tempDir('tarv-conc-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const db = path.join(dir, 'audit.db');
  const env = {
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_PREAPPROVED: `${SLEEP},echo hi`,
    TARV_EGRESS_ALLOW: 'api.example.com',
    TARV_MAX_CALLS: '100',
  };
  return { ws, db, env };
}

test('a running command holds up no other session, and ends with the server', { timeout: 60000 }, async () => {
  const { ws, db, env } = setup();
  const srv = await startTarvHttp(env, 'streamable');
  try {
    const stuck = await streamableClient(srv.base);
    const other = await streamableClient(srv.base);
    const pending = stuck.client
      .callTool({ name: 'run_command', arguments: { command: SLEEP } }, undefined, { timeout: 600000 })
      .catch((e) => e);
    assert.ok(await eventually(() => processesRunning(SLEEP).length > 0), 'the sleep never started');

    const calls = [
      ['read_file', { path: 'notes.txt' }, 'notes\n'],
      ['write_file', { path: 'out.txt', content: 'x' }, "wrote 1 bytes to 'out.txt'"],
      ['run_command', { command: 'echo hi' }, 'approved + executed. exit code: 0\nstdout:\nhi\n'],
      ['http_fetch', { url: 'https://api.example.com/x' }, null],
    ];
    for (const [name, args, text] of calls) {
      const start = Date.now();
      const r = await other.client.callTool({ name, arguments: args });
      const took = Date.now() - start;
      assert.ok(!r.isError, `${name}: ${resultText(r)}`);
      if (text !== null) assert.equal(resultText(r), text);
      assert.ok(took < 1000, `${name} took ${took} ms while the sleep ran`);
    }
    assert.equal(fs.readFileSync(path.join(ws, 'out.txt'), 'utf8'), 'x');
    assert.equal(auditRows(db).length, 4);  // the sleep has no record yet

    const groups = processesRunning(SLEEP);
    srv.proc.kill('SIGTERM');
    const [, signal] = await once(srv.proc, 'exit');
    assert.equal(signal, 'SIGTERM');
    assert.ok(await eventually(() => processesRunning(SLEEP).length === 0, 5000),
              `left running: ${processesRunning(SLEEP)} (was ${groups})`);
    await pending;
  } finally {
    await srv.stop();
  }
});

test('over stdio, SIGTERM ends the running command with the server', { timeout: 60000 }, async () => {
  const { env } = setup();
  const s = rawStdio(bin, ['serve'], { env });
  for (const f of handshakeFrames()) s.send(f);
  assert.equal((await s.next()).id, 1);
  s.send({ jsonrpc: '2.0', id: 2, method: 'tools/call',
           params: { name: 'run_command', arguments: { command: SLEEP } } });
  assert.ok(await eventually(() => processesRunning(SLEEP).length > 0), 'the sleep never started');
  s.child.kill('SIGTERM');
  const [, signal] = await once(s.child, 'exit');
  assert.equal(signal, 'SIGTERM');
  assert.ok(await eventually(() => processesRunning(SLEEP).length === 0, 5000),
            `left running: ${processesRunning(SLEEP)}`);
});

test('over stdio, the end of input ends the running command; answers and records are written', { timeout: 60000 }, async () => {
  const { db, env } = setup();
  const s = rawStdio(bin, ['serve'], { env });
  for (const f of handshakeFrames()) s.send(f);
  assert.equal((await s.next()).id, 1);
  s.send({ jsonrpc: '2.0', id: 2, method: 'tools/call',
           params: { name: 'read_file', arguments: { path: 'notes.txt' } } });
  assert.equal((await s.next()).result.content[0].text, 'notes\n');
  s.send({ jsonrpc: '2.0', id: 3, method: 'tools/call',
           params: { name: 'run_command', arguments: { command: SLEEP } } });
  assert.ok(await eventually(() => processesRunning(SLEEP).length > 0), 'the sleep never started');
  const started = Date.now();
  const { code, stderr, rest } = await s.end();
  assert.equal(code, 0, stderr);
  assert.ok(Date.now() - started < 5000, `the server took ${Date.now() - started} ms to end`);
  assert.deepEqual(processesRunning(SLEEP), []);
  // Its output is still open: the ended command is answered.
  assert.equal(rest.length, 1);
  const answer = JSON.parse(rest[0]);
  assert.equal(answer.id, 3);
  assert.equal(answer.result.isError, true);
  assert.equal(answer.result.content[0].text, 'approved + executed. exit code: -1');
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.outcome, r.reason]),
    [['read_file', 'executed', ''], ['run_command', 'contained', 'approved_by:preapproved']],
  );
});

// One session cannot take every worker: of its 512 stuck calls, 64 run and the rest wait in
// its own queue, while another session is served at once. When the session ends, or its
// client goes away (the client's process dies, closing every connection at once), the
// waiting calls leave without running (the audit trail holds only the 64 that ran) and the
// process groups of the running ones end.
const STUCK = 'sleep 100019';

/** A client process making 512 calls of STUCK at once; resolves once they are sent. */
async function stuckClientProcess(base) {
  const child = spawn(process.execPath, [path.join('fixtures', 'stuck_client.mjs'), base, STUCK, '512'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  assert.equal(line, 'calling');
  return child;
}

for (const [how, finish] of [
  ['ends its session', async (base) => {
    const stuck = await streamableClient(base);
    const calls = [];
    for (let i = 0; i < 512; i++) {
      calls.push(stuck.client
        .callTool({ name: 'run_command', arguments: { command: STUCK } }, undefined, { timeout: 600000 })
        .then((r) => r, (e) => e));
    }
    return async () => {
      await stuck.transport.terminateSession();
      // Each call is answered: the running ones as ended by a signal, the waiting ones
      // with a refusal.
      const answers = await Promise.all(calls);
      const texts = answers.map((a) => (a instanceof Error ? a.data?.reason ?? a.message : resultText(a)));
      assert.equal(texts.filter((t) => t === 'approved + executed. exit code: -1').length, 64);
      assert.equal(texts.filter((t) => t === "request cancelled").length, 448, [...new Set(texts)].join(" | "));
      await stuck.client.close();
    };
  }],
  ['goes away', async (base) => {
    const child = await stuckClientProcess(base);
    return async () => {
      child.kill('SIGKILL');
      await once(child, 'exit');
    };
  }],
]) {
  test(`512 stuck calls of one session: a client that ${how} drops its queued calls`, { timeout: 120000 }, async () => {
    const dir = tempDir('tarv-stuck-');
    const ws = path.join(dir, 'ws');
    fs.mkdirSync(ws);
    fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
    const db = path.join(dir, 'audit.db');
    const srv = await startTarvHttp(
      { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db, TARV_PROFILE: 'ops', TARV_PREAPPROVED: STUCK },
      'streamable',
    );
    try {
      const end = await finish(srv.base);
      assert.ok(await eventually(() => processesRunning(STUCK).length === 64, 30000),
                `running: ${processesRunning(STUCK).length}`);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(processesRunning(STUCK).length, 64);

      const other = await streamableClient(srv.base);
      const start = Date.now();
      const read = await other.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
      const took = Date.now() - start;
      assert.equal(resultText(read), 'notes\n');
      assert.ok(took < 1000, `read_file took ${took} ms beside the stuck session`);

      await end();
      assert.ok(await eventually(() => processesRunning(STUCK).length === 0, 10000),
                `left running: ${processesRunning(STUCK).length}`);
      const ran = () => auditRows(db).filter((r) => r.tool === 'run_command');
      assert.ok(await eventually(() => ran().length >= 64, 10000), `records: ${ran().length}`);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(ran().length, 64);
      assert.equal(processesRunning(STUCK).length, 0);
      assert.deepEqual(new Set(ran().map((r) => r.outcome)), new Set(['contained']));
      // The server serves on.
      const again = await other.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
      assert.equal(resultText(again), 'notes\n');
      await other.client.close();
    } finally {
      await srv.stop();
    }
  });
}

// No group of sessions takes every worker: eight sessions of 64 stuck calls each would
// hold all 512 threads, but calls that wait on the outside hold at most 448 of them
// together; the rest wait, and a file call of a ninth session is answered at once. When
// the clients go away the waiting calls leave without running.
test('eight sessions of stuck calls: a ninth session\'s read_file is answered at once', { timeout: 180000 }, async () => {
  const dir = tempDir('tarv-stuck8-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const db = path.join(dir, 'audit.db');
  const STUCK8 = 'sleep 100023';
  const srv = await startTarvHttp(
    { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db, TARV_PROFILE: 'ops', TARV_PREAPPROVED: STUCK8 },
    'streamable',
  );
  const clients = [];
  try {
    // One client at a time, each once the calls before it run, so that all the calls
    // left waiting are the eighth client's.
    for (let i = 1; i <= 8; i++) {
      const child = spawn(process.execPath, [path.join('fixtures', 'stuck_client.mjs'), srv.base, STUCK8, '64'], {
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      clients.push(child);
      const [line] = await once(createInterface({ input: child.stdout }), 'line');
      assert.equal(line, 'calling');
      const want = Math.min(64 * i, 448);
      assert.ok(await eventually(() => processesRunning(STUCK8).length === want, 60000),
                `running: ${processesRunning(STUCK8).length}, want ${want}`);
    }
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(processesRunning(STUCK8).length, 448);

    const ninth = await streamableClient(srv.base);
    const start = Date.now();
    const read = await ninth.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    const took = Date.now() - start;
    assert.equal(resultText(read), 'notes\n');
    assert.ok(took < 1000, `read_file took ${took} ms beside eight stuck sessions`);

    // The waiting calls leave without running when their client goes away.
    const last = clients[7];
    last.kill('SIGKILL');
    await once(last, 'exit');
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(processesRunning(STUCK8).length, 448);
    assert.equal(auditRows(db).filter((r) => r.tool === 'run_command').length, 0);

    for (const child of clients.slice(0, 7)) child.kill('SIGKILL');
    await Promise.all(clients.slice(0, 7).map((c) => once(c, 'exit')));
    assert.ok(await eventually(() => processesRunning(STUCK8).length === 0, 20000),
              `left running: ${processesRunning(STUCK8).length}`);
    const ran = () => auditRows(db).filter((r) => r.tool === 'run_command');
    assert.ok(await eventually(() => ran().length >= 448, 20000), `records: ${ran().length}`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(ran().length, 448);
    assert.equal(processesRunning(STUCK8).length, 0);
    assert.deepEqual(new Set(ran().map((r) => r.outcome)), new Set(['contained']));
    const again = await ninth.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    assert.equal(resultText(again), 'notes\n');
    await ninth.client.close();
  } finally {
    for (const child of clients) child.kill('SIGKILL');
    await srv.stop();
  }
});
