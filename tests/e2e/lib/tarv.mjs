// Helpers for tests that drive the real `tarv` binary, on top of the MCP harness in
// mcp.mjs: temporary folders that go away with the test process, the SDK client over
// `tarv serve`, and the audit rows as the sqlite3 CLI reads them.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectStdio } from './mcp.mjs';

export const bin = process.env.TARV_TEST_BIN;

const made = [];
process.on('exit', () => {
  for (const d of made) fs.rmSync(d, { recursive: true, force: true });
});

/** A fresh folder under the system's temporary folder, removed when the process exits. */
export function tempDir(prefix = 'tarv-') {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  made.push(d);
  return d;
}

/** Starts `tarv serve` with `env` and connects the SDK client (see `connectStdio`). */
export const connectServe = (env) => connectStdio(bin, ['serve'], { env });

/** The text of a tool result's content items. */
export const resultText = (r) => r.content.map((c) => c.text).join('');

/** Every row of the audit table, in id order, read by the sqlite3 CLI. */
export function auditRows(db) {
  const r = spawnSync('sqlite3', ['-json', db, 'SELECT * FROM audit ORDER BY id'], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
  return r.stdout.trim() === '' ? [] : JSON.parse(r.stdout);
}
