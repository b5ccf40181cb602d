// `run_command` through the real server (output past the pipe buffers, a signal, the
// environment a command sees) and the life of the stdio server: a client that goes away
// mid-call, and end of input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, connectServe, resultText, bin } from './lib/tarv.mjs';
import { handshakeFrames, rawStdio } from './lib/mcp.mjs';

const AUDIT_KEY = '00112233445566778899aabbccddeeff';
const ANCHOR_KEY = 'ab'.repeat(32);
const BIG = "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o";

function setup(commands, extra = {}) {
  const dir = tempDir('tarv-cmd-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  const db = path.join(dir, 'audit.db');
  const env = {
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_PREAPPROVED: commands.join(','),
    ...extra,
  };
  return { dir, ws, db, env };
}

const PARENT_ENV = "tr '\\0' '\\n' < /proc/$PPID/environ";

test('run_command: both streams past the pipe buffers, a signal, the scrubbed environment', async () => {
  const { db, env } = setup([BIG, 'kill -KILL $$', 'env', PARENT_ENV], {
    TARV_AUDIT_KEY: AUDIT_KEY,
    TARV_ANCHOR_KEY: ANCHOR_KEY,
    TARV_ANCHOR_KEY_FILE: '/nonexistent/seed',
    TARV_SOME_KEY_NAME: 'also-hidden',
    TARV_AUDIT_ANCHOR_URL: 'https://notary:pa55word@notary.example/anchor',
    VISIBLE_KEY: 'shown',
  });
  const { client } = await connectServe(env);
  const call = (command) => client.callTool({ name: 'run_command', arguments: { command } });

  const big = await call(BIG);
  assert.equal(big.isError ?? false, false);
  assert.equal(
    resultText(big),
    'approved + executed. exit code: 0\nstdout:\n' +
      'o'.repeat(65536) + '… (truncated)\nstderr:\n' + 'e'.repeat(65536) + '… (truncated)',
  );

  const killed = await call('kill -KILL $$');
  assert.equal(killed.isError, true);
  assert.equal(resultText(killed), 'approved + executed. exit code: -1');

  const seen = resultText(await call('env'));
  for (const hidden of ['TARV_AUDIT_KEY', 'TARV_ANCHOR_KEY_FILE', 'TARV_SOME_KEY_NAME', 'TARV_AUDIT_ANCHOR_URL']) {
    assert.ok(!seen.includes(`${hidden}=`), hidden);
  }
  assert.ok(!seen.includes(AUDIT_KEY));
  assert.ok(!seen.includes('pa55word'));
  assert.ok(seen.includes('VISIBLE_KEY=shown'));
  assert.ok(seen.includes('TARV_PROFILE=ops'));

  // Nor through the server's own environment block: the command's parent is the server.
  const parent = resultText(await call(PARENT_ENV));
  assert.ok(!parent.includes(AUDIT_KEY), parent);
  assert.ok(!parent.includes(ANCHOR_KEY), parent);
  assert.ok(!parent.includes('also-hidden'), parent);
  assert.ok(!parent.includes('pa55word'), parent);
  if (process.getuid() === 0) {
    // Root reads any process's block; the values are gone from it all the same.
    assert.match(parent, /^approved \+ executed\. exit code: 0\n/);
    assert.ok(parent.includes('TARV_PROFILE=ops'), parent);
  } else {
    // The server is not dumpable: its own user cannot open the block at all.
    assert.match(parent, /Permission denied/);
  }
  await client.close();

  assert.deepEqual(
    auditRows(db).map((r) => [r.outcome, r.reason]),
    [
      ['executed', 'approved_by:preapproved'],
      ['contained', 'approved_by:preapproved'],
      ['executed', 'approved_by:preapproved'],
      [process.getuid() === 0 ? 'executed' : 'contained', 'approved_by:preapproved'],
    ],
  );
  const v = spawnSync(bin, ['verify'], {
    env: { ...process.env, TARV_AUDIT_DB: db, TARV_AUDIT_KEY: AUDIT_KEY },
    encoding: 'utf8',
  });
  assert.equal(v.status, 0, v.stderr);
});

/** `tarv serve` as a raw line session, past the handshake. */
async function rawServe(env) {
  const s = rawStdio(bin, ['serve'], { env });
  for (const frame of handshakeFrames()) s.send(frame);
  assert.equal((await s.next()).id, 1);
  return s;
}

test('a client that goes away mid-call: the call is still recorded, no crash', async () => {
  const { db, ws, env } = setup(['sleep 1; echo done > finished.txt']);
  const s = await rawServe(env);
  s.send({
    jsonrpc: '2.0',
    id: 2,
    method: 'tools/call',
    params: { name: 'run_command', arguments: { command: 'sleep 1; echo done > finished.txt' } },
  });
  let stderr = '';
  s.child.stderr.on('data', (d) => (stderr += d));
  // Leave while the command runs: both pipes close under the server.
  s.child.stdin.destroy();
  s.child.stdout.destroy();
  const [code, signal] = await once(s.child, 'exit');
  // The answer cannot be written: the run ends with that write error, not with SIGPIPE.
  assert.equal(signal, null, 'the server must not die of a signal');
  assert.equal(code, 1);
  assert.match(stderr, /^Error: .*write_all: Broken pipe/m);
  // Its input ended: the command was ended with it, before it could finish.
  assert.equal(fs.existsSync(path.join(ws, 'finished.txt')), false);
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.outcome]),
    [['run_command', 'contained']],
  );
  const v = spawnSync(bin, ['verify'], { env: { ...process.env, TARV_AUDIT_DB: db }, encoding: 'utf8' });
  assert.equal(v.status, 0, v.stderr);
});

test('end of input after the handshake ends serving with status 0', async () => {
  const { env } = setup([]);
  const s = await rawServe(env);
  s.send({
    jsonrpc: '2.0',
    id: 2,
    method: 'tools/call',
    params: { name: 'read_file', arguments: { path: 'none' } },
  });
  const answer = await s.next();
  const end = await s.end();
  assert.equal(end.code, 0, end.stderr);
  assert.deepEqual(end.rest, []);
  assert.equal(answer.id, 2);
  assert.equal(answer.result.isError, true);
  assert.match(answer.result.content[0].text, /^read_file 'none': io error: /);
});

test('run_command: commands that may change the audit files are refused and recorded, reading them runs', async () => {
  // The log inside the workspace, in a folder of its own, so that it is reached directly,
  // by a glob, after `cd`, and as the folder that holds it.
  const dir = tempDir('tarv-cmd-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(path.join(ws, 'logs'), { recursive: true });
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'hello\n');
  const db = path.join(ws, 'logs', 'audit.db');
  const refused = [
    // Directly, each of the files SQLite and the log keep beside the database.
    ['truncate -s 0 logs/audit.db-shm', 'logs/audit.db-shm'],
    ['truncate -s 0 logs/audit.db-wal', 'logs/audit.db-wal'],
    ['rm -f logs/audit.db', 'logs/audit.db'],
    [': > logs/audit.db-journal', 'logs/audit.db-journal'],
    ['rm -f logs/audit.db-reserve', 'logs/audit.db-reserve'],
    ['echo forged >> logs/audit.db.anchors', 'logs/audit.db.anchors'],
    ['mkdir -p logs/audit.db-journal/x', 'logs/audit.db-journal/x'],
    // By a glob.
    ['rm -f logs/*', 'logs/audit.db'],
    ['truncate -s 0 logs/audit.db-*', 'logs/audit.db-*'],
    ['mv logs/audit.d? elsewhere.db', 'logs/audit.db'],
    ['for f in logs/*; do : > "$f"; done', 'logs/audit.db'],
    // After `cd`.
    ['cd logs && truncate -s 0 audit.db-shm', 'audit.db-shm'],
    ['cd logs; rm -f *', 'audit.db'],
    ['cd logs && cp /dev/null audit.db-wal', 'audit.db-wal'],
    ['cd logs && echo x > audit.db.anchors', 'audit.db.anchors'],
    // The folder that holds them.
    ['rm -rf logs', 'logs'],
    ['mv logs old-logs', 'logs'],
    ['chmod -R 000 logs', 'logs'],
  ];
  const reads = ['ls *', 'cd logs && ls *', 'wc -c logs/*', 'for f in logs/*; do echo "$f"; done'];
  const env = {
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
    TARV_PROFILE: 'ops',
    TARV_PREAPPROVED: [...refused.map(([c]) => c), ...reads].join(','),
  };
  const { client } = await connectServe(env);
  const call = (command) => client.callTool({ name: 'run_command', arguments: { command } });
  const before = Object.fromEntries(
    ['audit.db', 'audit.db-wal', 'audit.db-shm', 'audit.db-reserve'].map((f) => [f, fs.statSync(path.join(ws, 'logs', f)).size]),
  );
  for (const [command, word] of refused) {
    const r = await call(command);
    assert.equal(r.isError, true, command);
    assert.equal(
      resultText(r),
      `run_command '${command}': denied (workspace containment): path escapes the workspace: ${word}`,
    );
  }
  for (const command of reads) {
    const r = await call(command);
    assert.equal(r.isError ?? false, false, command);
    assert.match(resultText(r), /^approved \+ executed\. exit code: 0\nstdout:\n/, command);
  }
  assert.match(resultText(await call('cd logs && ls *')), /audit\.db-shm\naudit\.db-wal/);
  // Nothing was touched: none of the files emptied or moved, no folder planted, the folder's
  // mode kept; and the server, which maps the -shm file, lived through it all.
  for (const [file, size] of Object.entries(before)) {
    assert.ok(fs.statSync(path.join(ws, 'logs', file)).size >= Math.min(size, 1), file);
  }
  assert.equal(fs.statSync(path.join(ws, 'logs', 'audit.db-reserve')).size, 1024 * 1024);
  assert.equal(fs.existsSync(path.join(ws, 'logs', 'audit.db-journal')), false);
  assert.equal(fs.existsSync(path.join(ws, 'logs', 'audit.db.anchors')), false);
  assert.equal(fs.statSync(path.join(ws, 'logs')).mode & 0o777, 0o777 & ~process.umask());
  await client.close();
  // Every call has its record, as the sqlite3 CLI reads it.
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.decision, r.outcome, r.reason]),
    [
      ...refused.map(() => ['run_command', 'allow', 'contained', '']),
      ...reads.map(() => ['run_command', 'allow', 'executed', 'approved_by:preapproved']),
      ['run_command', 'allow', 'executed', 'approved_by:preapproved'],
    ],
  );
  const v = spawnSync(bin, ['verify'], { env: { ...process.env, TARV_AUDIT_DB: db }, encoding: 'utf8' });
  assert.equal(v.status, 0, v.stderr);
  assert.equal(v.stdout, `tarv verify: OK — ${refused.length + reads.length + 1} records, audit chain intact (${db})\n`);
});
