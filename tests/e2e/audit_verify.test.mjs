// The hash chain seen from outside: tampering with the sqlite3 shell, the exact verdicts of
// `tarv verify`, the chain recomputed with Python's own sqlite3 and hashlib, file modes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { once } from 'node:events';
import { join } from 'node:path';
import { scratch, tarv, appendN, appendEntries, sql, appender, cleanEnv } from './lib/audit_env.mjs';
import { connectServe, resultText } from './lib/tarv.mjs';

const ok = (n, db) => `tarv verify: OK — ${n} records, audit chain intact (${db})\n`;

test('tampering made with the sqlite3 shell is caught at the right row', (t) => {
  const cases = [
    ['UPDATE audit SET decision = \'tampered\' WHERE id = 3', 'audit record 3 tampered: hash mismatch'],
    ['UPDATE audit SET at_ms = at_ms + 1 WHERE id = 2', 'audit record 2 tampered: hash mismatch'],
    ['UPDATE audit SET principal = \'mallory\' WHERE id = 4', 'audit record 4 tampered: hash mismatch'],
    ['UPDATE audit SET hash = upper(hash) WHERE id = 5', 'audit record 5 tampered: hash mismatch'],
    ['UPDATE audit SET prev_hash = \'00\' WHERE id = 3', 'audit chain broken at id 3: prev_hash mismatch'],
    ['DELETE FROM audit WHERE id = 3', 'audit record 3 deleted: id missing'],
    ['DELETE FROM audit WHERE id IN (2, 3, 4)', 'audit records 2 to 4 deleted: ids missing'],
    ['DELETE FROM audit WHERE id = 6', 'audit record 6 deleted: id missing'],
    ['DELETE FROM audit WHERE id > 4', 'audit records 5 to 6 deleted: ids missing'],
    ['DELETE FROM audit', 'audit records 1 to 6 deleted: ids missing'],
  ];
  for (const [edit, text] of cases) {
    const s = scratch(t);
    appendN(s.env, 6);
    assert.equal(tarv(['verify'], s.env).stdout, ok(6, s.db));
    sql(s.db, edit);
    const r = tarv(['verify'], s.env);
    assert.equal(r.status, 1, edit);
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, `tarv verify: FAILED — ${text}\n`, edit);
  }
});

// Rows deleted while the server runs, the newest among them, as a command the agent was
// allowed could delete them: the server goes on from the newest row left without taking
// the deleted ids again, and `tarv verify` names them. Only an editor who also sets the
// table's id counter back before the server starts hides the newest rows from the chain.
test('rows deleted under a running server are named by verify', async (t) => {
  const s = scratch(t);
  const ws = join(s.dir, 'ws');
  mkdirSync(ws);
  writeFileSync(join(ws, 'notes.txt'), 'notes\n');
  const { client } = await connectServe({ ...cleanEnv(s.env), TARV_WORKSPACE: ws, TARV_PROFILE: 'ops' });
  try {
    const read = () => client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    for (let i = 0; i < 5; i++) assert.equal(resultText(await read()), 'notes\n');
    sql(s.db, 'DELETE FROM audit WHERE id >= 3');
    let r = tarv(['verify'], s.env);
    assert.equal(r.status, 1);
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, 'tarv verify: FAILED — audit records 3 to 5 deleted: ids missing\n');

    // The editor sets the counter back too: the running server still knows the ids it gave.
    sql(s.db, "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'audit'");
    await read();
    assert.equal(sql(s.db, 'SELECT id, prev_hash = (SELECT hash FROM audit WHERE id = 2) FROM audit WHERE id > 2'), '6|1\n');
    r = tarv(['verify'], s.env);
    assert.equal(r.stderr, 'tarv verify: FAILED — audit records 3 to 5 deleted: ids missing\n');
    await read();
    sql(s.db, 'DELETE FROM audit WHERE id = 7');
    r = tarv(['verify'], s.env);
    assert.equal(r.stderr, 'tarv verify: FAILED — audit records 3 to 5 deleted: ids missing\n');
    sql(s.db, 'DELETE FROM audit WHERE id = 6');
    r = tarv(['verify'], s.env);
    assert.equal(r.stderr, 'tarv verify: FAILED — audit records 3 to 7 deleted: ids missing\n');
  } finally {
    await client.close();
  }
  sql(s.db, "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'audit'");
  assert.equal(tarv(['verify'], s.env).stdout, ok(2, s.db));
});

test('an empty log verifies with 0 records and nothing else', (t) => {
  const s = scratch(t);
  appendN(s.env, 0);
  const r = tarv(['verify'], s.env);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, ok(0, s.db));
  assert.equal(r.stderr, '');
});

test('reading commands never create a missing database', (t) => {
  const s = scratch(t);
  const env = { TARV_AUDIT_DB: join(s.dir, 'typo.db') };
  for (const args of [['verify'], ['audit'], ['audit', '--json'], ['report', join(s.dir, 'r.html')], ['export', join(s.dir, 'e.jsonl')]]) {
    const r = tarv(args, env);
    assert.equal(r.status, 1, args.join(' '));
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, `Error: audit database not found: ${env.TARV_AUDIT_DB}\n`);
  }
  assert.equal(existsSync(env.TARV_AUDIT_DB), false);
  assert.equal(existsSync(join(s.dir, 'r.html')), false);
});

// The chain as an auditor recomputes it: Python's sqlite3 and hashlib/hmac, nothing of tarv.
const recompute = `
import sqlite3, hashlib, hmac, json, sys
db, keyhex = sys.argv[1], sys.argv[2]
key = bytes.fromhex(keyhex) if keyhex else None
con = sqlite3.connect(db)
prev, out = '', []
for (i, ph, at, tool, dec, outc, rsn, pr, h) in con.execute(
        'SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash FROM audit ORDER BY id'):
    fields = [str(at), tool, dec, outc, rsn] + ([pr] if pr else [])
    msg = ('\\x1f'.join(fields) + '\\x1e' + prev).encode()
    d = hmac.new(key, msg, hashlib.sha256).hexdigest() if key else hashlib.sha256(msg).hexdigest()
    out.append([i, ph == prev, d == h])
    prev = h
meta = dict(con.execute('SELECT k, v FROM meta'))
print(json.dumps({'rows': out, 'meta': meta}))
`;

test('the stored chain equals one recomputed independently, unkeyed and keyed', (t) => {
  const key = '00112233445566778899AABBCCDDEEFF0011';
  for (const keyhex of ['', key]) {
    const s = scratch(t);
    const env = keyhex ? { ...s.env, TARV_AUDIT_KEY: ` ${keyhex} ` } : s.env;
    appendEntries(env, [
      { tool: 'read_file', decision: 'allow', outcome: 'executed', reason: '', principal: '', at_ms: 0 },
      { tool: 'run_command', decision: 'deny', outcome: 'denied', reason: 'missing_capability:proc.exec', principal: 'alice', at_ms: -5 },
      { tool: 'ünïcødé ✓', decision: 'allow', outcome: 'contained', reason: 'a\u001fb', principal: 'x\u001ey', at_ms: 1700000000123 },
    ]);
    appendN(env, 5);
    const r = spawnSync('python3', ['-c', recompute, s.db, keyhex.toLowerCase()], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const { rows, meta } = JSON.parse(r.stdout);
    assert.equal(rows.length, 8);
    for (const [id, prevOk, hashOk] of rows) {
      assert.ok(prevOk && hashOk, `row ${id} (${keyhex ? 'keyed' : 'unkeyed'})`);
    }
    if (keyhex) {
      assert.equal(meta.chain_mode, 'hmac-sha256');
      assert.match(meta.key_fpr, /^[0-9a-f]{16}$/);
    } else {
      assert.deepEqual(meta, {});
    }
    // The separators inside texts were replaced before they were chained.
    assert.equal(sql(s.db, 'SELECT reason || principal FROM audit WHERE id = 3'), 'a\ufffdbx\ufffdy\n');
    assert.equal(tarv(['verify'], env).stdout, ok(8, s.db));
  }
});

test('a key file is taken byte for byte, its line feed included', (t) => {
  const s = scratch(t);
  const keyFile = join(s.dir, 'audit.key');
  writeFileSync(keyFile, '0123456789abcdef\n');
  const env = { ...s.env, TARV_AUDIT_KEY_FILE: ` ${keyFile} ` };
  appendN(env, 4);
  const keyhex = Buffer.from('0123456789abcdef\n').toString('hex');
  const r = spawnSync('python3', ['-c', recompute, s.db, keyhex], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  for (const [id, prevOk, hashOk] of JSON.parse(r.stdout).rows) assert.ok(prevOk && hashOk, `row ${id}`);
  // Without the line feed it is another key.
  writeFileSync(keyFile, '0123456789abcdef');
  assert.equal(tarv(['verify'], env).stderr, 'Error: wrong audit key: key fingerprint does not match this log\n');
});

test('a keyed log refuses to open without its key or with another', (t) => {
  const s = scratch(t);
  const key = 'ab'.repeat(16);
  appendN({ ...s.env, TARV_AUDIT_KEY: key }, 2);
  let r = tarv(['verify'], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'Error: this audit log is keyed; set TARV_AUDIT_KEY or TARV_AUDIT_KEY_FILE to verify or append\n');
  r = tarv(['verify'], { ...s.env, TARV_AUDIT_KEY: 'cd'.repeat(16) });
  assert.equal(r.stderr, 'Error: wrong audit key: key fingerprint does not match this log\n');
  const keyFile = join(s.dir, 'key');
  writeFileSync(keyFile, Buffer.from(key, 'hex'));
  // verify reads the key twice (the log, then the anchor authentication): two warnings.
  r = tarv(['verify'], { ...s.env, TARV_AUDIT_KEY: 'abc', TARV_AUDIT_KEY_FILE: keyFile });
  assert.equal(r.stderr, 'tarv: TARV_AUDIT_KEY is not valid hex; ignoring\n'.repeat(2));
  assert.equal(r.stdout, ok(2, s.db));
});

test('audit key settings warn and fall back as documented', (t) => {
  const s = scratch(t);
  appendN(s.env, 1);
  const short = join(s.dir, 'short');
  writeFileSync(short, 'x'.repeat(15));
  const cases = [
    [{ TARV_AUDIT_KEY: 'a'.repeat(31) }, 'tarv: TARV_AUDIT_KEY is not valid hex; ignoring\n'],
    [{ TARV_AUDIT_KEY: 'zz'.repeat(16) }, 'tarv: TARV_AUDIT_KEY is not valid hex; ignoring\n'],
    [{ TARV_AUDIT_KEY: 'a'.repeat(30) }, 'tarv: TARV_AUDIT_KEY is too short (need ≥16 bytes / 32 hex chars); ignoring\n'],
    [{ TARV_AUDIT_KEY: '   ' }, ''],
    [{ TARV_AUDIT_KEY_FILE: short }, 'tarv: TARV_AUDIT_KEY_FILE is too short (need ≥16 bytes); ignoring\n'],
    [{ TARV_AUDIT_KEY_FILE: join(s.dir, 'missing') }, 'tarv: cannot read TARV_AUDIT_KEY_FILE: No such file or directory; ignoring\n'],
  ];
  for (const [settings, warning] of cases) {
    const r = tarv(['audit'], { ...s.env, ...settings });
    assert.equal(r.stderr, warning, JSON.stringify(settings));
    assert.equal(r.status, 0);
  }
});

test('the database and its journal files are 0600 while a writer runs', async (t) => {
  const s = scratch(t);
  // A permissive umask must not matter: the files are private from their creation on.
  const child = spawn('sh', ['-c', 'umask 000 && exec "$0" 400 w', appender], {
    env: cleanEnv(s.env),
    stdio: 'ignore',
  });
  const exited = new Promise((res) => child.on('exit', res));
  let running = true;
  exited.then(() => (running = false));
  const seen = new Map();
  while (running) {
    for (const f of [s.db, `${s.db}-wal`, `${s.db}-shm`]) {
      try {
        const mode = (statSync(f).mode & 0o7777).toString(8);
        seen.set(`${f} ${mode}`, true);
      } catch {}
    }
    await new Promise((res) => setTimeout(res, 5));
  }
  assert.equal(await exited, 0);
  const names = [...seen.keys()];
  for (const f of [s.db, `${s.db}-wal`, `${s.db}-shm`]) {
    assert.ok(names.includes(`${f} 600`), `${f} never seen: ${names}`);
  }
  assert.deepEqual(names.filter((n) => !n.endsWith(' 600')), []);
});

/** The unshare arguments that give a private mount namespace here, or null. */
function mountNamespace(dir) {
  for (const args of [['-m'], ['-r', '-m']]) {
    const r = spawnSync('unshare', [...args, 'sh', '-c', `mount --bind '${dir}' '${dir}'`]);
    if (r.status === 0) return args;
  }
  return null;
}

/** Runs `tarv args` with the log folder `src` bind-mounted read-only at `mnt`. */
function onReadOnlyMount(unshare, src, mnt, args, settings = {}) {
  const script = 'mount --bind "$SRC" "$MNT" && mount -o remount,bind,ro "$MNT" && exec "$TARV" "$@"';
  return spawnSync('unshare', [...unshare, 'sh', '-c', script, 'sh', ...args], {
    env: cleanEnv({ ...settings, SRC: src, MNT: mnt, TARV: process.env.TARV_TEST_BIN, TARV_AUDIT_DB: join(mnt, 'audit.db') }),
    encoding: 'utf8',
  });
}

test('verify, audit, report and export read a log on a read-only mount', async (t) => {
  const s = scratch(t);
  const unshare = mountNamespace(s.dir);
  if (!unshare) {
    t.skip('cannot bind-mount in a private mount namespace here (needs root or user namespaces)');
    return;
  }
  const out = join(s.dir, 'out');
  const mnt = join(s.dir, 'mnt');
  mkdirSync(out);
  mkdirSync(mnt);
  const mounted = join(mnt, 'audit.db');
  const expectRead = (src, n) => {
    let r = onReadOnlyMount(unshare, src, mnt, ['verify']);
    assert.equal(r.stdout, ok(n, mounted), r.stderr);
    assert.equal(r.status, 0);
    r = onReadOnlyMount(unshare, src, mnt, ['audit', '--json']);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(JSON.parse(r.stdout).count, n);
    assert.equal(JSON.parse(r.stdout).verified, true);
    r = onReadOnlyMount(unshare, src, mnt, ['export', join(out, 'e.jsonl')]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(readFileSync(join(out, 'e.jsonl'), 'utf8').split('\n').length, n + 1);
    r = onReadOnlyMount(unshare, src, mnt, ['report', join(out, 'r.html')]);
    assert.equal(r.stdout, `tarv report: wrote ${n} record(s) to ${join(out, 'r.html')} (verify: OK)\n`, r.stderr);
  };

  // A log whose last writer has closed it: the database file alone.
  const closed = join(s.dir, 'closed');
  mkdirSync(closed);
  appendN({ TARV_AUDIT_DB: join(closed, 'audit.db') }, 5);
  expectRead(closed, 5);

  // A log a server is writing: its newest records are in the write-ahead journal.
  const live = join(s.dir, 'live');
  mkdirSync(live);
  const ws = join(s.dir, 'ws');
  mkdirSync(ws);
  const server = spawn(process.env.TARV_TEST_BIN, ['serve'], {
    env: cleanEnv({ TARV_AUDIT_DB: join(live, 'audit.db'), TARV_WORKSPACE: ws }),
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const answers = [];
  server.stdout.on('data', (d) => answers.push(...String(d).split('\n').filter(Boolean)));
  const frames = [
    { jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 't', version: '1' } } },
    { jsonrpc: '2.0', method: 'notifications/initialized' },
    ...[2, 3, 4].map((id) => ({ jsonrpc: '2.0', id, method: 'tools/call', params: { name: 'nope', arguments: {} } })),
  ];
  for (const f of frames) server.stdin.write(JSON.stringify(f) + '\n');
  while (answers.length < 4) await new Promise((r) => setTimeout(r, 20));
  try {
    assert.ok(statSync(join(live, 'audit.db-wal')).size > 0);
    expectRead(live, 3);
    // Without the journal's index the journal cannot be read there: a clear refusal
    // rather than a log that silently lacks its newest records.
    const copy = join(s.dir, 'copy');
    mkdirSync(copy);
    for (const f of ['audit.db', 'audit.db-wal']) copyFileSync(join(live, f), join(copy, f));
    const r = onReadOnlyMount(unshare, copy, mnt, ['verify']);
    assert.equal(r.status, 1);
    assert.equal(r.stderr, `Error: cannot read audit database ${mounted} on a read-only file system: its write-ahead journal holds records, but its index ${mounted}-shm is missing\n`);
  } finally {
    server.stdin.end();
    await once(server, 'exit');
  }
});

test('the reading commands write nothing to the log', (t) => {
  const s = scratch(t);
  appendN(s.env, 4);
  const before = readFileSync(s.db);
  const mtime = statSync(s.db).mtimeMs;
  for (const args of [['verify'], ['audit'], ['audit', '--json'], ['report', join(s.dir, 'r.html')], ['export', join(s.dir, 'e.jsonl')]]) {
    assert.equal(tarv(args, s.env).status, 0, args.join(' '));
  }
  assert.deepEqual(readFileSync(s.db), before);
  assert.equal(statSync(s.db).mtimeMs, mtime);
  // An empty file is not made into a log: it reads as one with no records.
  writeFileSync(join(s.dir, 'empty.db'), '');
  const r = tarv(['verify'], { TARV_AUDIT_DB: join(s.dir, 'empty.db') });
  assert.equal(r.stdout, ok(0, join(s.dir, 'empty.db')));
  assert.equal(statSync(join(s.dir, 'empty.db')).size, 0);
});

// The peak resident memory of one `tarv` run, in KiB, as the kernel counted it for the child.
function peakKiB(args, settings) {
  const measure = 'import resource, subprocess, sys\n' +
    'r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n' +
    'print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n';
  const r = spawnSync('python3', ['-c', measure, process.env.TARV_TEST_BIN, ...args], {
    env: cleanEnv(settings), encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stderr);
  const [status, kib] = r.stdout.trim().split(' ').map(Number);
  assert.equal(status, 0, `tarv ${args.join(' ')} failed`);
  return kib;
}

test('verify runs in the same memory on a log ten times longer, with and without anchors', (t) => {
  const small = scratch(t);
  const large = scratch(t);
  for (const [s, n] of [[small, 20000], [large, 200000]]) {
    const r = spawnSync(appender, ['--batch', String(n)], { env: cleanEnv(s.env), encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(tarv(['verify'], s.env).stdout, ok(n, s.db));
  }
  const slack = 4 * 1024;
  const bare = [peakKiB(['verify'], small.env), peakKiB(['verify'], large.env)];
  assert.ok(bare[1] <= bare[0] + slack, `no anchors: ${bare[0]} KiB at 20,000 records, ${bare[1]} KiB at 200,000`);
  for (const s of [small, large]) assert.equal(tarv(['anchor'], s.env).status, 0);
  const anchored = [peakKiB(['verify'], small.env), peakKiB(['verify'], large.env)];
  assert.ok(anchored[1] <= anchored[0] + slack,
    `anchored: ${anchored[0]} KiB at 20,000 records, ${anchored[1]} KiB at 200,000`);
  assert.match(tarv(['verify'], large.env).stdout, /anchor OK \(sha256\) — head matches anchor #1 \(count=200000,/);
});
