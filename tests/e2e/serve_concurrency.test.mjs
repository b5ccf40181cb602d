// A call that runs for ever holds up no other caller, and the commands a server started
// end with it: two Streamable HTTP sessions against `tarv serve`, one running a
// pre-approved `sleep`, and SIGTERM to servers with such a command running.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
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
