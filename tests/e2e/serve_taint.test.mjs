// The taint guard fails closed when its ledger is full: a session that read a file the
// full ledger could not take all of may be carrying data out that the guard can no longer
// recognise, so that session's outbound calls are refused and recorded; a session that
// read nothing of the kind goes on as before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, resultText } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient } from './lib/http.mjs';

const FULL = (tool) =>
  `${tool} blocked by the taint guard: the taint ledger is full, so data this session read ` +
  'from your workspace can no longer be recognised (possible exfiltration). The call was not executed.';

test('a full taint ledger refuses the outbound calls of the session that outran it', { timeout: 60000 }, async () => {
  const dir = tempDir('tarv-taint-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  const tokens = [];
  for (let i = 0; i < 5000; i++) tokens.push(`filler-token-${String(i).padStart(8, '0')}`);
  fs.writeFileSync(path.join(ws, 'big.txt'), tokens.join('\n'));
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
    const reader = await streamableClient(srv.base);
    const other = await streamableClient(srv.base);
    const call = (c, name, args) => c.client.callTool({ name, arguments: args });

    assert.ok(!(await call(reader, 'read_file', { path: 'big.txt' })).isError);
    assert.equal(resultText(await call(reader, 'read_file', { path: 'secret.txt' })), `KEY=${secret}\n`);
    for (const [name, args] of [
      ['http_fetch', { url: `https://api.example.com/?k=${secret}` }],
      ['http_fetch', { url: 'https://api.example.com/plain' }],
      ['run_command', { command: 'echo hi' }],
    ]) {
      const r = await call(reader, name, args);
      assert.equal(r.isError, true, name);
      assert.equal(resultText(r), FULL(name));
    }

    // Another session that read nothing the ledger lost is served as ever.
    const fetched = await call(other, 'http_fetch', { url: 'https://api.example.com/plain' });
    assert.equal(fetched.isError ?? false, false, resultText(fetched));
    const ran = await call(other, 'run_command', { command: 'echo hi' });
    assert.equal(resultText(ran), 'approved + executed. exit code: 0\nstdout:\nhi\n');

    assert.deepEqual(
      auditRows(db).map((r) => [r.tool, r.decision, r.outcome, r.reason]),
      [
        ['read_file', 'allow', 'executed', ''],
        ['read_file', 'allow', 'executed', ''],
        ['http_fetch', 'allow', 'contained', 'taint_block:taint-ledger-full'],
        ['http_fetch', 'allow', 'contained', 'taint_block:taint-ledger-full'],
        ['run_command', 'allow', 'contained', 'taint_block:taint-ledger-full'],
        ['http_fetch', 'allow', 'executed', ''],
        ['run_command', 'allow', 'executed', 'approved_by:preapproved'],
      ],
    );
    await reader.client.close();
    await other.client.close();
  } finally {
    await srv.stop();
  }
});
