// `tarv mission --json` and its examples as real processes: the stream byte for byte (paths
// and hashes normalised), every line's keys in order, the trails they leave as `tarv verify`
// reads them, and the refusals that protect an operator's files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appendN, sql } from './lib/audit_env.mjs';
import { golden, normalise, privateTmp, runIn, verifyDb } from './lib/demo_env.mjs';

const KEYS = {
  meta: ['audit_db', 'egress_allow', 'granted', 'keyed', 'kind', 'preapproved_shell', 'secret_file', 'workspace'],
  exampleMeta: ['audit_db', 'egress_allow', 'example', 'granted', 'keyed', 'kind', 'secret_file'],
  workflowMeta: ['audit_db', 'egress_allow', 'example', 'granted', 'keyed', 'kind', 'workflow'],
  step: ['audit_id', 'decision', 'kind', 'label', 'outcome', 'raw_decision', 'reason', 'reason_code', 'step', 'tool', 'total'],
  audit: ['kind', 'records'],
  auditItem: ['decision', 'hash', 'id', 'outcome', 'reason', 'tool'],
  verify: ['count', 'kind', 'ok'],
};

// Parses every line and checks its kind's keys in their written order and the kinds' order.
function checkStream(stdout, metaKeys, steps) {
  assert.ok(stdout.endsWith('\n'));
  const lines = stdout.slice(0, -1).split('\n').map((l) => JSON.parse(l));
  assert.equal(lines.length, steps + 3);
  assert.deepEqual(Object.keys(lines[0]), metaKeys);
  for (const s of lines.slice(1, 1 + steps)) assert.deepEqual(Object.keys(s), KEYS.step);
  const audit = lines[1 + steps];
  assert.deepEqual(Object.keys(audit), KEYS.audit);
  for (const r of audit.records) assert.deepEqual(Object.keys(r), KEYS.auditItem);
  assert.deepEqual(Object.keys(lines[2 + steps]), KEYS.verify);
  return lines;
}

test('the main mission stream matches its golden lines, twice in one folder', (t) => {
  const tmp = privateTmp(t);
  for (let i = 0; i < 2; i++) {
    const r = runIn(tmp, ['mission', '--json']);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '');
    assert.equal(normalise(r.stdout, tmp), golden('mission.ndjson'));
    const lines = checkStream(r.stdout, KEYS.meta, 11);
    assert.deepEqual(lines[13], { count: 11, kind: 'verify', ok: true });
  }
  const v = verifyDb(join(tmp, 'tarv-mission-audit.db'));
  assert.equal(v.status, 0, v.stderr);
  assert.match(v.stdout, /^tarv verify: OK — 11 records, audit chain intact/);
});

test('TARV_AUDIT_DB names the mission database; blank values mean the default', (t) => {
  const tmp = privateTmp(t);
  const db = join(tmp, 'scratch.db');
  const r = runIn(tmp, ['mission', '--json'], { TARV_AUDIT_DB: db });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(JSON.parse(r.stdout.split('\n')[0]).audit_db, db);
  assert.equal(verifyDb(db).status, 0);
  // A second run resets the database it created itself.
  assert.equal(runIn(tmp, ['mission', '--json'], { TARV_AUDIT_DB: db }).status, 0);
  assert.equal(sql(db, 'SELECT MIN(id), COUNT(*) FROM audit').trim(), '1|11');
  for (const blank of ['', '  \t ']) {
    const b = runIn(tmp, ['mission', '--json'], { TARV_AUDIT_DB: blank });
    assert.equal(b.status, 0, b.stderr);
    assert.equal(JSON.parse(b.stdout.split('\n')[0]).audit_db, join(tmp, 'tarv-mission-audit.db'));
  }
});

test('an operator audit log named by TARV_AUDIT_DB is never reset', (t) => {
  const tmp = privateTmp(t);
  const db = join(tmp, 'operator.db');
  appendN({ TARV_AUDIT_DB: db }, 3);
  const before = readFileSync(db);
  for (const [args, path] of [[['mission', '--json'], db],
    [['mission', '--json', '--example', 'tidy-folder'], null]]) {
    let target = path;
    if (target === null) {
      target = `${db}.tidy-folder`;
      appendN({ TARV_AUDIT_DB: target }, 2);
    }
    const r = runIn(tmp, args, { TARV_AUDIT_DB: db });
    assert.equal(r.status, 1, args.join(' '));
    assert.equal(r.stdout, '');
    assert.match(r.stderr, new RegExp(`^Error: tarv mission: refusing to reset ${target}: it holds an audit log of another origin`));
  }
  assert.deepEqual(readFileSync(db), before);
  assert.equal(sql(db, 'SELECT COUNT(*) FROM audit').trim(), '3');
  assert.equal(sql(`${db}.tidy-folder`, 'SELECT COUNT(*) FROM audit').trim(), '2');
  // Refusal changes nothing: no workspace was made either.
  assert.deepEqual(readdirSync(tmp).filter((f) => f.endsWith('-ws') || f.endsWith('-workspace')), []);
});

test('a database of another program, or a file that is no database, is not reset either', (t) => {
  const tmp = privateTmp(t);
  const other = join(tmp, 'other.db');
  sql(other, 'CREATE TABLE t(x)');
  const text = join(tmp, 'notes.txt');
  writeFileSync(text, 'not a database\n');
  for (const path of [other, text]) {
    const before = readFileSync(path);
    const r = runIn(tmp, ['mission', '--json'], { TARV_AUDIT_DB: path });
    assert.equal(r.status, 1, path);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, new RegExp(`^Error: tarv mission: refusing to reset ${path}: `));
    assert.deepEqual(readFileSync(path), before);
  }
});

test('a planted symbolic link at the mission database stops the run', (t) => {
  for (const name of ['tarv-mission-audit.db', 'tarv-mission-audit.db-shm', 'tarv-mission-workspace']) {
    const tmp = privateTmp(t);
    const victim = join(tmp, 'victim');
    mkdirSync(victim);
    symlinkSync(join(victim, 'target'), join(tmp, name));
    const r = runIn(tmp, ['mission', '--json']);
    assert.equal(r.status, 1, name);
    assert.equal(r.stdout, '', name);
    assert.match(r.stderr, new RegExp(`refusing to use ${join(tmp, name)}: it is a symbolic link`), name);
    assert.deepEqual(readdirSync(victim), [], name);
  }
});

test('the example missions match their golden lines and leave verifiable trails', (t) => {
  const tmp = privateTmp(t);
  const expect = { 'tidy-folder': 3, 'summarize-local': 2, 'review-code': 2, 'approve-payment': 5 };
  for (const [name, steps] of Object.entries(expect)) {
    const r = runIn(tmp, ['mission', '--json', '--example', name]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '');
    assert.equal(normalise(r.stdout, tmp), golden(`mission-${name}.ndjson`), name);
    const lines = checkStream(r.stdout, name === 'approve-payment' ? KEYS.workflowMeta : KEYS.exampleMeta, steps);
    assert.deepEqual(lines.at(-1), { count: steps, kind: 'verify', ok: true });
    const db = join(tmp, `tarv-mission-audit.db.${name}`);
    const v = verifyDb(db);
    assert.equal(v.status, 0, v.stderr);
    assert.match(v.stdout, new RegExp(`^tarv verify: OK — ${steps} records`));
  }
  assert.equal(readFileSync(join(tmp, 'tarv-example-tidy-folder-ws', 'tidied', 'notes.md'), 'utf8'),
    '# Project notes\nTidied.\n');
  assert.ok(!existsSync(join(tmp, 'tarv-mission-audit.db')));
});

test('an unknown example name ends with status 2 and its line, creating nothing', (t) => {
  for (const name of ['Tidy-folder', 'tidy_folder', '', 'review-code ']) {
    const tmp = privateTmp(t);
    const r = runIn(tmp, ['mission', '--json', '--example', name]);
    assert.equal(r.status, 2, name);
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, `tarv mission: unknown example '${name}' (use: tidy-folder | summarize-local | approve-payment | review-code)\n`);
    assert.deepEqual(readdirSync(tmp), []);
  }
});
