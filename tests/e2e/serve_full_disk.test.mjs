// Nothing runs unrecorded: `tarv serve` with its audit log on a small tmpfs, mounted in a
// private mount namespace, which the agent fills with a pre-approved command. Every call
// after that is refused before it acts, and the refusal is "audit write failed".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, bin } from './lib/tarv.mjs';
import { rawStdio, handshakeFrames } from './lib/mcp.mjs';

/** The unshare arguments that give a private mount namespace here, or null. */
function mountNamespace() {
  const probe = tempDir('tarv-ns-probe-');
  for (const args of [['-m'], ['-r', '-m']]) {
    const r = spawnSync('unshare', [...args, 'sh', '-c', `mount -t tmpfs -o size=1m tarv-probe '${probe}'`], {
      encoding: 'utf8',
    });
    if (r.status === 0) return args;
  }
  return null;
}

test('on a full log file system allowed calls are refused before they act', { timeout: 60000 }, async (t) => {
  const unshare = mountNamespace();
  if (!unshare) {
    t.skip('cannot mount a tmpfs in a private mount namespace here (needs root or user namespaces)');
    return;
  }
  const dir = tempDir('tarv-full-');
  const ws = path.join(dir, 'ws');
  const logs = path.join(dir, 'logs');  // the tmpfs is mounted here, inside the namespace
  fs.mkdirSync(ws);
  fs.mkdirSync(logs);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const listing = path.join(dir, 'audit.json');
  const fill = `head -c 1700000 /dev/zero > ${logs}/filler`;
  const touches = [1, 2, 3].map((n) => `touch ran-${n}`);
  const script =
    `mount -t tmpfs -o size=2m tarv-log "$LOGS" || exit 99\n` +
    `"$TARV" serve\n` +
    `"$TARV" audit --json > "$LISTING"\n`;
  const s = rawStdio('unshare', [...unshare, 'sh', '-c', script], {
    env: {
      TARV: bin,
      LOGS: logs,
      LISTING: listing,
      TARV_WORKSPACE: ws,
      TARV_AUDIT_DB: path.join(logs, 'audit.db'),
      TARV_PROFILE: 'ops',
      TARV_PREAPPROVED: [fill, ...touches].join(','),
    },
  });
  for (const f of handshakeFrames()) s.send(f);
  assert.equal((await s.next()).id, 1);
  let id = 2;
  const call = async (name, args) => {
    s.send({ jsonrpc: '2.0', id: id++, method: 'tools/call', params: { name, arguments: args } });
    return s.next();
  };

  // While there is room, calls run and are recorded; the agent then fills the disk.
  assert.equal((await call('read_file', { path: 'notes.txt' })).result.content[0].text, 'notes\n');
  const filled = await call('run_command', { command: fill });
  assert.equal(filled.result?.content[0].text, 'approved + executed. exit code: 0', JSON.stringify(filled));

  // From now on nothing runs: three commands and three writes, each refused.
  const refused = [];
  for (const command of touches) refused.push(await call('run_command', { command }));
  for (const n of [1, 2, 3]) refused.push(await call('write_file', { path: `w-${n}.txt`, content: 'x' }));
  for (const r of refused) {
    assert.equal(r.error?.code, -32603, JSON.stringify(r));
    assert.match(r.error.data.reason, /^audit write failed: audit database: the file system of .* has \d+ bytes free/);
  }
  // A refusal by the policy takes no action and still fits in the log.
  const denied = await call('nope', {});
  assert.equal(denied.result?.isError, true, JSON.stringify(denied));

  const { code, stderr } = await s.end();
  assert.equal(code, 0, stderr);
  for (const f of ['ran-1', 'ran-2', 'ran-3', 'w-1.txt', 'w-2.txt', 'w-3.txt']) {
    assert.ok(!fs.existsSync(path.join(ws, f)), `${f} was created`);
  }
  const audit = JSON.parse(fs.readFileSync(listing, 'utf8'));
  assert.equal(audit.verified, true);
  assert.deepEqual(
    audit.records.map((r) => [r.tool, r.outcome]),
    [
      ['read_file', 'executed'],
      ['run_command', 'executed'],
      ['nope', 'denied'],
    ],
  );
});
