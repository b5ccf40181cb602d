// Shared set-up for the audit-trail tests: a scratch folder per test, the real `tarv`
// binary, the appending driver, and the sqlite3 / openssl / python3 tools an auditor uses.
import { spawnSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const bin = process.env.TARV_TEST_BIN;
export const appender = join(process.env.TARV_TEST_BUILD_DIR, 'tests', 'tarv_audit_append');

// The environment without any TARV_ setting of the caller's, plus `extra`.
export function cleanEnv(extra = {}) {
  const env = {};
  for (const [k, v] of Object.entries(process.env)) if (!k.startsWith('TARV_')) env[k] = v;
  return { ...env, ...extra };
}

// A scratch folder with an audit database path in it; removed when the test ends.
export function scratch(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tarv-audit-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const db = join(dir, 'audit.db');
  return { dir, db, env: { TARV_AUDIT_DB: db } };
}

// Runs `tarv` with the given arguments and TARV_ settings.
export function tarv(args, settings, opts = {}) {
  return spawnSync(bin, args, {
    env: cleanEnv(settings),
    encoding: 'utf8',
    input: '',
    ...opts,
  });
}

// Appends `n` entries through the real audit log from a process of its own.
export function appendN(settings, n, tag = 'w') {
  const r = spawnSync(appender, [String(n), tag], { env: cleanEnv(settings), encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`append failed: ${r.stderr}`);
}

// Appends the given entries (objects with tool, decision, outcome, reason, principal, at_ms).
export function appendEntries(settings, entries) {
  const input = entries.map((e) => JSON.stringify(e)).join('\n') + '\n';
  const r = spawnSync(appender, ['-'], { env: cleanEnv(settings), encoding: 'utf8', input });
  if (r.status !== 0) throw new Error(`append failed: ${r.stderr}`);
}

// Starts an appender without waiting for it.
export function spawnAppender(settings, n, tag) {
  return spawn(appender, [String(n), tag], { env: cleanEnv(settings), stdio: ['ignore', 'ignore', 'pipe'] });
}

// Runs SQL through the sqlite3 command-line shell; returns its standard output.
export function sql(db, statement) {
  const r = spawnSync('sqlite3', [db, statement], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
  return r.stdout;
}

// Runs a program and insists that it succeeds.
export function run(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...opts });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr}`);
  return r;
}
