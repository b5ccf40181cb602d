// A `run_code` run ends when nobody waits for it any more: its request is cancelled
// (`notifications/cancelled`, as the SDK client sends it when a call is aborted), its
// session ends (Streamable HTTP DELETE, the HTTP+SSE stream closed, the end of standard
// input), or the server is stopped. The run is aborted with "execution cancelled", its
// record is written, and the server stops spending time on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, connectServe, bin } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient, sseClient, eventually } from './lib/http.mjs';
import { rawStdio, handshakeFrames } from './lib/mcp.mjs';

const CANCELLED = 'sandboxed execution aborted (resource ceiling): execution cancelled';
// Many cheap steps of real work: far longer than any test waits before it cancels, and each
// step short, so that a cancellation is seen within milliseconds.
const ENDLESS = "const t = 'ab'.repeat(400); for (;;) t.toUpperCase();";
// One match of literal text tried at four million positions: the step ceiling ends it after
// about a second, spent inside the matcher.
const LITERAL_MATCH = "new RegExp('中'.repeat(1 << 14) + 'y', 'i').test('中'.repeat(1 << 22))";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function setup() {
  const dir = tempDir('tarv-cancel-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  const db = path.join(dir, 'audit.db');
  return { db, env: { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db, TARV_PROFILE: 'ops' } };
}

/** CPU seconds the process has used so far (user and system). */
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

/** Waits until the process has been busy for a moment: the run is under way. */
async function runStarted(pid, seconds = 0.2) {
  const before = cpuSeconds(pid);
  assert.ok(await eventually(() => cpuSeconds(pid) - before > seconds, 10000), 'the run never started');
}

/** True when the process soon spends (next to) no CPU time for half a second. */
async function idle(pid) {
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    const before = cpuSeconds(pid);
    await sleep(500);
    if (cpuSeconds(pid) - before < 0.1) return true;
  }
  return false;
}

const runCodeRecords = (db) => auditRows(db).filter((r) => r.tool === 'run_code');

/** Calls the endless script with an abort signal; the answer the SDK drops is kept. */
function endlessCall(client, signal, source = ENDLESS) {
  const dropped = [];
  client.onerror = (e) => dropped.push(String(e.message));
  const call = client
    .callTool({ name: 'run_code', arguments: { source } }, undefined, {
      signal,
      timeout: 600000,
    })
    .then(
      (r) => r.content?.[0]?.text,
      (e) => `failed: ${e.message}`,
    );
  return { call, dropped };
}

// The SDK aborts the call: it sends notifications/cancelled and drops the answer that
// still comes, which it reports through `onerror`.
const CANCEL_CASES = [
  ['stdio', async (env) => {
    const { client, transport } = await connectServe(env);
    return { client, pid: transport.pid, close: () => client.close() };
  }],
  ['streamable', async (env) => {
    const srv = await startTarvHttp(env, 'streamable');
    const { client } = await streamableClient(srv.base);
    return { client, pid: srv.proc.pid, close: async () => { await client.close(); await srv.stop(); } };
  }],
  ['sse', async (env) => {
    const srv = await startTarvHttp(env, 'sse');
    const { client } = await sseClient(srv.base);
    return { client, pid: srv.proc.pid, close: async () => { await client.close(); await srv.stop(); } };
  }],
];

for (const [transport, connect] of CANCEL_CASES) {
  test(`${transport}: a cancelled request stops its run with "execution cancelled"`, { timeout: 60000 }, async () => {
    const { db, env } = setup();
    const peer = await connect(env);
    try {
      const abort = new AbortController();
      const { call, dropped } = endlessCall(peer.client, abort.signal);
      await runStarted(peer.pid);
      abort.abort('enough');
      assert.match(await call, /^failed: .*enough/);
      assert.ok(await eventually(() => dropped.some((m) => m.includes(CANCELLED))),
                `no cancelled answer: ${dropped}`);
      assert.ok(await idle(peer.pid), 'the server still spends time on the run');
      const records = runCodeRecords(db);
      assert.deepEqual(records.map((r) => [r.decision, r.outcome]), [['allow', 'contained']]);
      // The session goes on.
      const next = await peer.client.callTool({ name: 'run_code', arguments: { source: '6*7' } });
      assert.equal(next.content[0].text, 'sandboxed run completed.\nresult: 42');
    } finally {
      await peer.close();
    }
  });
}

// The matcher reads the cancel flag as script loops do, also in the middle of one long match.
test('stdio: a cancelled request stops a match of literal text within a second', { timeout: 60000 }, async () => {
  const { db, env } = setup();
  const { client, transport } = await connectServe(env);
  try {
    const abort = new AbortController();
    const { call, dropped } = endlessCall(client, abort.signal, LITERAL_MATCH);
    await runStarted(transport.pid, 0.05);
    abort.abort('enough');
    assert.match(await call, /^failed: .*enough/);
    assert.ok(await eventually(() => dropped.some((m) => m.includes(CANCELLED)), 1000),
              `no cancelled answer within a second: ${dropped}`);
    assert.deepEqual(runCodeRecords(db).map((r) => [r.decision, r.outcome]), [['allow', 'contained']]);
  } finally {
    await client.close();
  }
});

// The session ends while the run goes on: nobody is left to read its answer.
test('the end of a session stops its run', { timeout: 90000 }, async (t) => {
  await t.test('stdio: end of input', async () => {
    const { db, env } = setup();
    const s = rawStdio(bin, ['serve'], { env });
    for (const f of handshakeFrames()) s.send(f);
    assert.equal((await s.next()).id, 1);
    s.send({ jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'run_code', arguments: { source: ENDLESS } } });
    await runStarted(s.child.pid);
    const started = Date.now();
    const { code, rest } = await s.end();
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 5000, `the server took ${Date.now() - started} ms to end`);
    // Its output is still open: the answer is written.
    assert.equal(JSON.parse(rest[0]).result.content[0].text, CANCELLED);
    assert.deepEqual(runCodeRecords(db).map((r) => r.outcome), ['contained']);
  });

  await t.test('streamable: DELETE', async () => {
    const { db, env } = setup();
    const srv = await startTarvHttp(env, 'streamable');
    try {
      const { client, transport } = await streamableClient(srv.base);
      const { call } = endlessCall(client, undefined);
      await runStarted(srv.proc.pid);
      await transport.terminateSession();
      // The POST still waits for its answer, which comes at once.
      assert.equal(await call, CANCELLED);
      assert.ok(await idle(srv.proc.pid), 'the server still spends time on the run');
      assert.deepEqual(runCodeRecords(db).map((r) => r.outcome), ['contained']);
    } finally {
      await srv.stop();
    }
  });

  for (const [label, mode, connect] of [
    ['streamable: the client goes away', 'streamable', streamableClient],
    ['sse: the event stream is closed', 'sse', sseClient],
  ]) {
    await t.test(label, async () => {
      const { db, env } = setup();
      const srv = await startTarvHttp(env, mode);
      try {
        const { client } = await connect(srv.base);
        const { call } = endlessCall(client, undefined);
        await runStarted(srv.proc.pid);
        await client.close();
        await call;
        assert.ok(await idle(srv.proc.pid), 'the server still spends time on the run');
        assert.ok(await eventually(() => runCodeRecords(db).length === 1));
        // The server serves on (over HTTP+SSE the one session slot is free again).
        const again = await connect(srv.base);
        const next = await again.client.callTool({ name: 'run_code', arguments: { source: '1' } });
        assert.equal(next.content[0].text, 'sandboxed run completed.\nresult: 1');
        await again.client.close();
      } finally {
        await srv.stop();
      }
    });
  }
});

// SIGINT, SIGTERM and SIGHUP stop the runs under way; their records are written before the
// server ends by the signal.
for (const [mode, signal] of [['stdio', 'SIGTERM'], ['streamable', 'SIGINT'], ['sse', 'SIGHUP']]) {
  test(`${mode}: ${signal} stops the runs under way, which are recorded`, { timeout: 60000 }, async () => {
    const { db, env } = setup();
    let proc;
    let srv;
    let client;
    if (mode === 'stdio') {
      const s = rawStdio(bin, ['serve'], { env });
      for (const f of handshakeFrames()) s.send(f);
      assert.equal((await s.next()).id, 1);
      s.send({ jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'run_code', arguments: { source: ENDLESS } } });
      proc = s.child;
    } else {
      srv = await startTarvHttp(env, mode);
      ({ client } = mode === 'sse' ? await sseClient(srv.base) : await streamableClient(srv.base));
      endlessCall(client, undefined);
      proc = srv.proc;
    }
    try {
      await runStarted(proc.pid);
      const exited = once(proc, 'exit');
      const started = Date.now();
      proc.kill(signal);
      const [, got] = await exited;
      assert.equal(got, signal);
      assert.ok(Date.now() - started < 5000, `the server took ${Date.now() - started} ms to end`);
      assert.deepEqual(runCodeRecords(db).map((r) => r.outcome), ['contained']);
    } finally {
      await client?.close();
      if (srv) await srv.stop();
    }
  });
}
