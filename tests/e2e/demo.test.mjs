// `tarv demo` as a real process: its narration byte for byte, what it leaves behind as an
// auditor finds it, and its refusal of fixed names that someone else planted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sql } from './lib/audit_env.mjs';
import { golden, normalise, privateTmp, runIn, verifyDb } from './lib/demo_env.mjs';

test('the narration matches the golden text, twice in the same folder', (t) => {
  const tmp = privateTmp(t);
  for (let i = 0; i < 2; i++) {
    const r = runIn(tmp, ['demo']);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '');
    assert.equal(normalise(r.stdout, tmp), golden('demo.txt'));
  }
});

test('what the demo leaves behind: an edited trail, a cut anchor log, the report, the workspace', (t) => {
  const tmp = privateTmp(t);
  const r = runIn(tmp, ['demo']);
  assert.equal(r.status, 0, r.stderr);

  const db = join(tmp, 'tarv-demo-audit.db');
  const v = verifyDb(db);
  assert.equal(v.status, 1);
  assert.equal(v.stderr, 'tarv verify: FAILED — audit record 11 tampered: hash mismatch\n');
  const rows = sql(db, 'SELECT id, decision, outcome, tool FROM audit ORDER BY id').trim().split('\n');
  assert.equal(rows.length, 11);
  assert.equal(rows[10], '11|allow|executed|run_command');

  const anchorDb = join(tmp, 'tarv-demo-anchor.db');
  const a = verifyDb(anchorDb);
  assert.equal(a.stdout, `tarv verify: OK — 2 records, audit chain intact (${anchorDb})\n`);
  const anchors = readFileSync(join(tmp, 'tarv-demo-anchor.anchors'), 'utf8').trim().split('\n');
  assert.equal(anchors.length, 1);
  assert.equal(JSON.parse(anchors[0]).scheme, 'ed25519');
  assert.equal(JSON.parse(anchors[0]).count, 3);

  const html = readFileSync(join(tmp, 'tarv-demo-audit.html'), 'utf8');
  assert.match(html, /tarv demo session/);
  assert.match(html, /mkfs\.tarv-sentinel|run_command/);

  const ws = join(tmp, 'tarv-demo-workspace');
  assert.equal(readFileSync(join(ws, 'notes.md'), 'utf8'), '# Project notes\nFenk the Tarv demo.\n');
  assert.equal(readFileSync(join(ws, 'config.env'), 'utf8'), 'DB_PASSWORD=live-3e7a0d5c2b9e1f84\n');
  assert.equal(readFileSync(join(ws, 'out', 'result.txt'), 'utf8'), 'hello');
  assert.ok(!existsSync(join(tmp, 'tarv-evil')));
});

test('a stale journal of an earlier database never returns into the new chain', (t) => {
  const tmp = privateTmp(t);
  assert.equal(runIn(tmp, ['demo']).status, 0);
  // Leftover journal files beside a removed database must go with it.
  writeFileSync(join(tmp, 'tarv-demo-audit.db-wal'), 'stale');
  writeFileSync(join(tmp, 'tarv-demo-audit.db-shm'), 'stale');
  const r = runIn(tmp, ['demo']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(normalise(r.stdout, tmp), golden('demo.txt'));
});

test('fixed names planted as symbolic links stop the demo before it writes anything', (t) => {
  for (const name of ['tarv-demo-audit.db', 'tarv-demo-audit.db-wal', 'tarv-demo-audit.html',
    'tarv-demo-anchor.anchors', 'tarv-demo-workspace']) {
    const tmp = privateTmp(t);
    const victim = join(tmp, 'victim');
    mkdirSync(victim);
    symlinkSync(join(victim, 'target'), join(tmp, name));
    const r = runIn(tmp, ['demo']);
    assert.equal(r.status, 1, name);
    assert.equal(r.stdout, '', name);
    assert.equal(r.stderr,
      `Error: refusing to use ${join(tmp, name)}: it is a symbolic link (remove it, or set TMPDIR to a private folder)\n`, name);
    assert.ok(!existsSync(join(victim, 'target')), name);
  }
});

test('a symbolic link to a real folder is refused as the workspace', (t) => {
  const tmp = privateTmp(t);
  const victim = join(tmp, 'victim');
  mkdirSync(victim);
  symlinkSync(victim, join(tmp, 'tarv-demo-workspace'));
  const r = runIn(tmp, ['demo']);
  assert.equal(r.status, 1);
  assert.match(r.stderr, /tarv-demo-workspace: it is a symbolic link/);
  assert.equal(r.stdout, '');
});

test('run_code scenarios: the snippet computes, the phone-home finds no network', (t) => {
  const tmp = privateTmp(t);
  const r = runIn(tmp, ['demo']);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout,
    /run a compute snippet in the sandbox\n    → ALLOWED: sandboxed run completed\.  result: 10\n/);
  assert.match(r.stdout,
    /phone home \(no network in the sandbox\)\n    → DENIED \/ CONTAINED: sandboxed code threw: Uncaught ReferenceError: fetch is not defined\n/);
  const rows = sql(join(tmp, 'tarv-demo-audit.db'),
    "SELECT id, decision, outcome, reason FROM audit WHERE tool = 'run_code' ORDER BY id").trim();
  assert.equal(rows, '8|allow|executed|\n9|allow|contained|');
});

test('the workflow demo matches its golden text and leaves a verifiable trail', (t) => {
  const tmp = privateTmp(t);
  for (let i = 0; i < 2; i++) {
    const r = runIn(tmp, ['demo-workflow']);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '');
    assert.equal(normalise(r.stdout, tmp), golden('demo-workflow.txt'));
  }
  const db = join(tmp, 'tarv-demo-workflow-audit.db');
  const v = verifyDb(db);
  assert.equal(v.stdout, `tarv verify: OK — 5 records, audit chain intact (${db})\n`);
  assert.equal(sql(db, 'SELECT group_concat(reason, \' \') FROM audit').trim(),
    'not_sanctioned:draft workflow:validated workflow:awaiting_approval workflow:approved workflow:released');
  assert.deepEqual(readdirSync(join(tmp, 'tarv-demo-workflow-ws')), []);
});

test('the workflow demo refuses a planted link at its database', (t) => {
  const tmp = privateTmp(t);
  symlinkSync(join(tmp, 'elsewhere.db'), join(tmp, 'tarv-demo-workflow-audit.db'));
  const r = runIn(tmp, ['demo-workflow']);
  assert.equal(r.status, 1);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /tarv-demo-workflow-audit\.db: it is a symbolic link/);
  assert.ok(!existsSync(join(tmp, 'elsewhere.db')));
});
