// Many SDK clients at once over Streamable HTTP: every call answered, every decision
// recorded and pushed to its own session, and the server's memory flat across rounds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { tempDir, resultText } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient, eventually } from './lib/http.mjs';

const CLIENTS = 50;
const CALLS = 200;

function rssKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

async function round(base) {
  const clients = await Promise.all(Array.from({ length: CLIENTS }, () => streamableClient(base)));
  await Promise.all(
    clients.map(async ({ client }, i) => {
      for (let n = 0; n < CALLS; n++) {
        const r = await client.callTool({ name: 'read_file', arguments: { path: `f${i % 5}.txt` } });
        assert.ok(!r.isError);
        assert.equal(resultText(r), `file ${i % 5}\n`);
      }
    }),
  );
  // Each session receives exactly its own notifications.
  for (const { messages } of clients) {
    assert.ok(await eventually(() => messages.length === CALLS), `${messages.length} pushed`);
    assert.ok(messages.every((m) => m.logger === 'tarv.gateway' && m.data.tool === 'read_file'));
  }
  await Promise.all(
    clients.map(async ({ client, transport }) => {
      await transport.terminateSession();
      await client.close();
    }),
  );
}

test(`${CLIENTS} concurrent SDK clients x ${CALLS} calls`, { timeout: 480000 }, async () => {
  const dir = tempDir('tarv-many-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  for (let i = 0; i < 5; i++) fs.writeFileSync(path.join(ws, `f${i}.txt`), `file ${i}\n`);
  const db = path.join(dir, 'audit.db');
  const srv = await startTarvHttp({ TARV_WORKSPACE: ws, TARV_AUDIT_DB: db }, 'streamable');
  try {
    await round(srv.base);
    const first = rssKiB(srv.proc.pid);
    await round(srv.base);
    const second = rssKiB(srv.proc.pid);
    // A second round of the same work may not keep what the first one left behind.
    assert.ok(second < first * 1.25 + 16 * 1024, `RSS ${first} KiB after one round, ${second} after two`);

    const count = spawnSync(
      'sqlite3',
      [db, "SELECT count(*), count(DISTINCT id), sum(tool = 'read_file' AND outcome = 'executed') FROM audit"],
      { encoding: 'utf8' },
    );
    const total = 2 * CLIENTS * CALLS;
    assert.equal(count.stdout.trim(), `${total}|${total}|${total}`, count.stderr);
  } finally {
    await srv.stop();
  }
});
