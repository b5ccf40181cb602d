// Several real processes appending to one log at once, and a writer killed mid-append.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scratch, tarv, appendN, spawnAppender, sql } from './lib/audit_env.mjs';

const exitOf = (child) => new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));

test('eight processes appending at once keep one chain with every record', async (t) => {
  const s = scratch(t);
  const writers = 8;
  const each = 250;
  appendN(s.env, 0);
  const children = [];
  const errors = [];
  for (let i = 0; i < writers; i++) {
    const c = spawnAppender(s.env, each, `p${i}`);
    c.stderr.on('data', (d) => errors.push(String(d)));
    children.push(exitOf(c));
  }
  const results = await Promise.all(children);
  assert.deepEqual(errors, []);
  for (const r of results) assert.deepEqual(r, { code: 0, signal: null });

  const r = tarv(['verify'], s.env);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, `tarv verify: OK — ${writers * each} records, audit chain intact (${s.db})\n`);
  // Every writer's every append is there, once.
  const perWriter = sql(s.db, 'SELECT principal, count(*), count(DISTINCT tool) FROM audit GROUP BY principal ORDER BY principal');
  const expected = Array.from({ length: writers }, (_, i) => `p${i}|${each}|${each}`).sort().join('\n') + '\n';
  assert.equal(perWriter, expected);
  // No fork: every previous hash is used exactly once.
  assert.equal(sql(s.db, 'SELECT count(DISTINCT prev_hash) FROM audit'), `${writers * each}\n`);
});

test('a writer killed with SIGKILL mid-append leaves a log that opens and verifies', async (t) => {
  for (const delay of [150, 400, 700]) {
    const s = scratch(t);
    appendN(s.env, 3);
    const c = spawnAppender(s.env, 100000, 'k');
    const done = exitOf(c);
    await new Promise((res) => setTimeout(res, delay));
    c.kill('SIGKILL');
    assert.equal((await done).signal, 'SIGKILL');
    const r = tarv(['verify'], s.env);
    assert.equal(r.status, 0, r.stderr);
    const n = Number(sql(s.db, 'SELECT count(*) FROM audit'));
    assert.ok(n >= 3, `${n} rows`);
    assert.equal(r.stdout, `tarv verify: OK — ${n} records, audit chain intact (${s.db})\n`);
    // And the log takes appends again.
    appendN(s.env, 2);
    assert.equal(tarv(['verify'], s.env).stdout, `tarv verify: OK — ${n + 2} records, audit chain intact (${s.db})\n`);
  }
});
