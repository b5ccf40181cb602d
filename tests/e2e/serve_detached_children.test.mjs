// A pre-approved command that moves a child into a session of its own (`setsid`), directly
// or in a Makefile behind a pre-approved `make`: the child keeps the command's output pipes
// open, yet once the call's process group has been ended (its request cancelled, the end of
// standard input, its Streamable HTTP session deleted, the server stopped) the call is
// answered and recorded within the kill grace. The detached child outlives the call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, resultText, bin } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient, eventually } from './lib/http.mjs';
import { rawStdio, handshakeFrames } from './lib/mcp.mjs';

// SIGTERM to the group, SIGKILL two seconds later; the answer may take a second more.
const LIMIT_MS = 3000;

// The child writes its pid, then sleeps; the command goes on for longer than any test. Its
// output is written before the child is there, so that it is in the answer of a call ended
// as soon as the child's pid can be read.
const DETACH = "echo started; setsid sh -c 'echo $$ > child.pid; exec sleep 25' & " +
  'while [ ! -s child.pid ]; do sleep 0.01; done';
const DIRECT = `${DETACH}; sleep 30`;
const MAKE = 'make -s';
const MAKEFILE = `all:\n\t@${DIRECT.split('$').join('$$')}\n`;
// Ends at once, leaving the child holding its output.
const EXITS = DETACH;

const RAN = ['contained', 'approved_by:preapproved'];
// What the ended call answers: the group's output up to its end (make adds its own lines
// on standard error when it is stopped).
const ENDED = /^approved \+ executed\. exit code: -1\nstdout:\nstarted\n(\nstderr:\n(make(\[\d+\])?: .*\n)+)?$/;

function setup() {
  const dir = tempDir('tarv-detach-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'Makefile'), MAKEFILE);
  const db = path.join(dir, 'audit.db');
  const env = {
    // Not the make that runs these tests: its job server is no part of the commands' world.
    MAKEFLAGS: undefined,
    MFLAGS: undefined,
    MAKELEVEL: undefined,
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_PREAPPROVED: [DIRECT, MAKE, EXITS].join(','),
  };
  return { ws, db, env };
}

/** Waits for the detached child; returns its pid. */
async function detachedChild(ws) {
  const file = path.join(ws, 'child.pid');
  assert.ok(await eventually(() => fs.existsSync(file) && fs.readFileSync(file, 'utf8').endsWith('\n')),
            'the detached child never started');
  const pid = Number(fs.readFileSync(file, 'utf8'));
  assert.ok(Number.isInteger(pid) && pid > 0, `child.pid: ${fs.readFileSync(file, 'utf8')}`);
  return pid;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

const call = (id, command) => ({
  jsonrpc: '2.0', id, method: 'tools/call',
  params: { name: 'run_command', arguments: { command } },
});

// Servers started by the running test; whatever fails, none outlives it.
const servers = [];

async function rawServe(env) {
  const s = rawStdio(bin, ['serve'], { env });
  servers.push(s.child);
  for (const frame of handshakeFrames()) s.send(frame);
  assert.equal((await s.next()).id, 1);
  return s;
}

function stopServers() {
  for (const server of servers.splice(0)) {
    if (server.exitCode === null && server.signalCode === null) server.kill('SIGKILL');
  }
}

const runCommandRows = (db) =>
  auditRows(db).filter((r) => r.tool === 'run_command').map((r) => [r.outcome, r.reason]);

/**
 * Each way a call's group is ended: starts the call of `command`, ends it once the child
 * is there, and resolves with the time from the ending to the answer or record.
 */
const WAYS = [
  ['cancel (notifications/cancelled)', async ({ env, ws, db }, command) => {
    const s = await rawServe(env);
    s.send(call(2, command));
    const child = await detachedChild(ws);
    const start = Date.now();
    s.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 2 } });
    const answer = await s.next();
    const took = Date.now() - start;
    assert.equal(answer.id, 2);
    assert.equal(answer.result.isError, true);
    assert.match(answer.result.content[0].text, ENDED);
    assert.deepEqual(runCommandRows(db), [RAN]);
    const end = await s.end();
    assert.equal(end.code, 0, end.stderr);
    return { took, child };
  }],
  ['end of input (stdio)', async ({ env, ws, db }, command) => {
    const s = await rawServe(env);
    s.send(call(2, command));
    const child = await detachedChild(ws);
    const start = Date.now();
    const end = await s.end();
    const took = Date.now() - start;
    assert.equal(end.code, 0, end.stderr);
    // Its output is still open: the ended call is answered before the server ends.
    assert.equal(end.rest.length, 1);
    const answer = JSON.parse(end.rest[0]);
    assert.equal(answer.id, 2);
    assert.match(answer.result.content[0].text, ENDED);
    assert.deepEqual(runCommandRows(db), [RAN]);
    return { took, child };
  }],
  ['session DELETE (Streamable HTTP)', async ({ env, ws, db }, command) => {
    const srv = await startTarvHttp(env, 'streamable');
    try {
      const session = await streamableClient(srv.base);
      const pending = session.client
        .callTool({ name: 'run_command', arguments: { command } }, undefined, { timeout: 600000 })
        .catch((e) => e);
      const child = await detachedChild(ws);
      const start = Date.now();
      await session.transport.terminateSession();
      assert.ok(await eventually(() => runCommandRows(db).length > 0, 10000), 'never recorded');
      const took = Date.now() - start;
      assert.deepEqual(runCommandRows(db), [RAN]);
      const answer = await pending;
      if (!(answer instanceof Error)) assert.match(resultText(answer), ENDED);
      await session.client.close();
      // Its slot is free again: the server serves on.
      const other = await streamableClient(srv.base);
      const r = await other.client.callTool({ name: 'read_file', arguments: { path: 'Makefile' } });
      assert.equal(resultText(r), MAKEFILE);
      await other.client.close();
      return { took, child };
    } finally {
      await srv.stop();
    }
  }],
  ['SIGTERM', async ({ env, ws, db }, command) => {
    const s = await rawServe(env);
    s.send(call(2, command));
    const child = await detachedChild(ws);
    const start = Date.now();
    s.child.kill('SIGTERM');
    const [, signal] = await once(s.child, 'exit');
    const took = Date.now() - start;
    assert.equal(signal, 'SIGTERM');
    // Recorded before the server ended.
    assert.deepEqual(runCommandRows(db), [RAN]);
    return { took, child };
  }],
];

for (const [shape, command] of [['a detaching command', DIRECT], ['a Makefile behind make', MAKE]]) {
  for (const [way, run] of WAYS) {
    test(`${shape}, ${way}: answered and recorded within the grace`, { timeout: 60000 }, async () => {
      const s = setup();
      let child;
      try {
        const done = await run(s, command);
        child = done.child;
        assert.ok(done.took < LIMIT_MS, `took ${done.took} ms`);
        // The child that left the command's session outlives the call.
        assert.ok(alive(child), 'the detached child is gone');
      } finally {
        if (child === undefined && fs.existsSync(path.join(s.ws, 'child.pid'))) {
          child = Number(fs.readFileSync(path.join(s.ws, 'child.pid'), 'utf8')) || undefined;
        }
        if (child !== undefined && alive(child)) process.kill(child, 'SIGKILL');
        stopServers();
      }
    });
  }
}

test('a command that exits while its detached child holds the output: the call waits, and can be cancelled', { timeout: 60000 }, async () => {
  const s = setup();
  let child;
  try {
    const server = await rawServe(s.env);
    server.send(call(2, EXITS));
    child = await detachedChild(s.ws);
    await new Promise((r) => setTimeout(r, 1500));
    // The command ended long ago; the call still waits for its output to close.
    assert.deepEqual(server.pending(), []);
    assert.deepEqual(runCommandRows(s.db), []);
    const start = Date.now();
    server.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 2 } });
    const answer = await server.next();
    const took = Date.now() - start;
    assert.ok(took < LIMIT_MS, `took ${took} ms`);
    assert.equal(answer.id, 2);
    // The command itself exited with status 0.
    assert.ok(!answer.result.isError);
    assert.equal(answer.result.content[0].text, 'approved + executed. exit code: 0\nstdout:\nstarted\n');
    assert.deepEqual(runCommandRows(s.db), [['executed', 'approved_by:preapproved']]);
    const end = await server.end();
    assert.equal(end.code, 0, end.stderr);
  } finally {
    if (child !== undefined && alive(child)) process.kill(child, 'SIGKILL');
    stopServers();
  }
});
