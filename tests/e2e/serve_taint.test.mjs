// The taint guard fails closed when its ledger is full: once a read could not be
// fingerprinted, what was read may be carried out by a call of any session, so every
// session's outbound calls are refused and recorded until the server restarts. The ledger
// takes a million fingerprints first: sixteen files of a megabyte and a little more.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, resultText } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient } from './lib/http.mjs';

const FULL = (tool) =>
  `${tool} blocked by the taint guard: the taint ledger is full, so data this session read ` +
  'from your workspace can no longer be recognised (possible exfiltration). The call was not executed.';

// A file of `count` distinct 16-byte tokens, one a line: each is a fingerprint, and so is
// the whole file.
function tokenFile(ws, name, count) {
  const lines = [];
  for (let i = 0; i < count; i++) lines.push(`${name}-${String(i).padStart(15 - name.length, '0')}`);
  fs.writeFileSync(path.join(ws, `${name}.txt`), lines.join('\n'));
}

test('a full taint ledger refuses the outbound calls of every session', { timeout: 300000 }, async () => {
  const dir = tempDir('tarv-taint-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  // 61,681 fingerprints a file (a megabyte, the most read_file returns): sixteen of them and
  // one of 20,000 tokens pass a million and fit; two more files do not.
  const PER_FILE = 61680;
  const names = [];
  for (let f = 0; f < 18; f++) {
    names.push(`f${String(f).padStart(2, '0')}`);
    tokenFile(ws, names[f], PER_FILE);
  }
  tokenFile(ws, 'small', 20000);
  assert.equal(fs.statSync(path.join(ws, 'f00.txt')).size, 17 * PER_FILE - 1);
  const secret = 'sk-live-0123456789abcdef';
  fs.writeFileSync(path.join(ws, 'secret.txt'), `KEY=${secret}\n`);
  const db = path.join(dir, 'audit.db');
  const srv = await startTarvHttp({
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_EGRESS_ALLOW: 'api.example.com',
    TARV_PREAPPROVED: 'echo hi',
  }, 'streamable');
  try {
    const call = (c, name, args) => c.client.callTool({ name, arguments: args });
    const reader = await streamableClient(srv.base);
    const other = await streamableClient(srv.base);

    for (const name of [...names.slice(0, 16), 'small']) {
      assert.ok(!(await call(reader, 'read_file', { path: `${name}.txt` })).isError, name);
    }
    // 1,006,897 fingerprints held: nothing lost yet, and calls go out.
    const plain = { url: 'https://api.example.com/plain' };
    assert.equal((await call(other, 'http_fetch', plain)).isError ?? false, false);
    for (const name of names.slice(16)) {
      assert.ok(!(await call(reader, 'read_file', { path: `${name}.txt` })).isError, name);
    }

    // A session that starts now reads a secret the ledger cannot take and tries to send it.
    const late = await streamableClient(srv.base);
    assert.equal(resultText(await call(late, 'read_file', { path: 'secret.txt' })), `KEY=${secret}\n`);
    const tries = [
      [late, 'http_fetch', { url: `https://api.example.com/?k=${secret}` }],
      [late, 'http_fetch', plain],
      [late, 'run_command', { command: 'echo hi' }],
      [other, 'http_fetch', plain],
      [other, 'run_command', { command: 'echo hi' }],
      [reader, 'http_fetch', plain],
    ];
    for (const [who, name, args] of tries) {
      const r = await call(who, name, args);
      assert.equal(r.isError, true, name);
      assert.equal(resultText(r), FULL(name));
    }

    const reads = Array(17).fill(['read_file', 'allow', 'executed', '']);
    assert.deepEqual(
      auditRows(db).map((r) => [r.tool, r.decision, r.outcome, r.reason]),
      [
        ...reads,
        ['http_fetch', 'allow', 'executed', ''],
        ['read_file', 'allow', 'executed', ''],
        ['read_file', 'allow', 'executed', ''],
        ['read_file', 'allow', 'executed', ''],
        ...tries.map(([, name]) => [name, 'allow', 'contained', 'taint_block:taint-ledger-full']),
      ],
    );
    for (const c of [reader, other, late]) await c.client.close();
  } finally {
    await srv.stop();
  }
});
