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

/** `mountNamespace()`, or null after marking the test skipped. */
function mountNamespaceOrSkip(t) {
  const unshare = mountNamespace();
  if (!unshare) t.skip('cannot mount a tmpfs in a private mount namespace here (needs root or user namespaces)');
  return unshare;
}

/** A tools/call of `name` with `args` on the raw session `s`, and its answer. */
function caller(s, firstId = 2) {
  let id = firstId;
  return async (name, args) => {
    s.send({ jsonrpc: '2.0', id: id++, method: 'tools/call', params: { name, arguments: args } });
    return s.next();
  };
}

test('on a full log file system allowed calls are refused before they act', { timeout: 60000 }, async (t) => {
  const unshare = mountNamespaceOrSkip(t);
  if (!unshare) return;
  const dir = tempDir('tarv-full-');
  const ws = path.join(dir, 'ws');
  const logs = path.join(dir, 'logs');  // the tmpfs is mounted here, inside the namespace
  fs.mkdirSync(ws);
  fs.mkdirSync(logs);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const listing = path.join(dir, 'audit.json');
  // The log keeps 1 MiB of the 4 MiB in reserve; the filler leaves less than the 1 MiB
  // that a call needs free.
  const fill = `head -c 2400000 /dev/zero > ${logs}/filler`;
  const touches = [1, 2, 3].map((n) => `touch ran-${n}`);
  const script =
    `mount -t tmpfs -o size=4m tarv-log "$LOGS" || exit 99\n` +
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
  const call = caller(s);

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
    audit.records.map((r) => [r.id, r.tool, r.outcome]),
    [
      [1, 'read_file', 'executed'],
      [2, 'run_command', 'executed'],
      [3, 'nope', 'denied'],
    ],
  );
});

// A call that itself fills the disk still gets its record: the log keeps a 1 MiB reserve
// beside its database and gives it up for that record. Until the reserve can be made again
// every call is refused ("audit write failed"); once there is room, calls run again, and
// the chain verifies with every record in it.
test('a write_file that fills the disk is recorded, and calls wait for room again', { timeout: 60000 }, async (t) => {
  const unshare = mountNamespaceOrSkip(t);
  if (!unshare) return;
  const dir = tempDir('tarv-fill-');
  const fsDir = path.join(dir, 'fs');  // the tmpfs, holding the workspace and the log
  fs.mkdirSync(fsDir);
  const script =
    `mount -t tmpfs -o size=4m tarv-fill "$FS" || exit 99\n` +
    `mkdir "$FS/ws" && echo notes > "$FS/ws/notes.txt"\n` +
    // Gives the space back once the test asks for it, from outside the server.
    `( while [ ! -e "$DIR/free-now" ]; do sleep 0.05; done; rm -f "$FS/ws/big.bin"; touch "$DIR/freed" ) &\n` +
    `"$TARV" serve\n` +
    `"$TARV" verify > "$DIR/verify.txt" 2>&1; echo $? > "$DIR/verify-status"\n` +
    `"$TARV" audit --json > "$DIR/audit.json"\n` +
    `stat -c %s "$FS/audit.db-reserve" > "$DIR/reserve-size"\n`;
  const s = rawStdio('unshare', [...unshare, 'sh', '-c', script], {
    env: {
      TARV: bin,
      FS: fsDir,
      DIR: dir,
      TARV_WORKSPACE: path.join(fsDir, 'ws'),
      TARV_AUDIT_DB: path.join(fsDir, 'audit.db'),
      TARV_PROFILE: 'builder',
    },
  });
  for (const f of handshakeFrames()) s.send(f);
  assert.equal((await s.next()).id, 1);
  const call = caller(s);
  const read = () => call('read_file', { path: 'notes.txt' });

  assert.equal((await read()).result?.content[0].text, 'notes\n');
  // More than the disk holds: the write fails half-way, leaving the disk full.
  const filled = await call('write_file', { path: 'big.bin', content: 'x'.repeat(3_500_000) });
  assert.equal(filled.result?.isError, true, JSON.stringify(filled).slice(0, 300));

  for (const refused of [await read(), await call('write_file', { path: 'w.txt', content: 'x' }),
                         await call('run_code', { source: '1' })]) {
    assert.equal(refused.error?.code, -32603, JSON.stringify(refused));
    assert.match(refused.error.data.reason, /^audit write failed: audit database: cannot make the 1048576-byte reserve .*audit\.db-reserve: No space left on device$/);
  }

  fs.writeFileSync(path.join(dir, 'free-now'), '');
  const deadline = Date.now() + 10000;
  while (!fs.existsSync(path.join(dir, 'freed')) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal((await read()).result?.content[0].text, 'notes\n');

  const { code, stderr } = await s.end();
  assert.equal(code, 0, stderr);
  assert.equal(fs.readFileSync(path.join(dir, 'verify-status'), 'utf8').trim(), '0',
               fs.readFileSync(path.join(dir, 'verify.txt'), 'utf8'));
  const audit = JSON.parse(fs.readFileSync(path.join(dir, 'audit.json'), 'utf8'));
  assert.equal(audit.verified, true);
  // The record written in the reserve's room, after the one that met the full disk, took
  // the next id: a failed write leaves no gap.
  assert.deepEqual(
    audit.records.map((r) => [r.id, r.tool, r.outcome]),
    [
      [1, 'read_file', 'executed'],
      [2, 'write_file', 'contained'],
      [3, 'read_file', 'executed'],
    ],
  );
  assert.equal(fs.readFileSync(path.join(dir, 'reserve-size'), 'utf8').trim(), '1048576');
  assert.ok(!fs.existsSync(path.join(fsDir, 'ws', 'w.txt')));
});
