// Shared set-up for the demo and mission tests: a private temporary folder per run (the
// demos use fixed names in it), the golden files, and the normalisation of what varies.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cleanEnv } from './audit_env.mjs';

export const bin = process.env.TARV_TEST_BIN;

// The demo operator key in hexadecimal, as `tarv verify` takes it from TARV_AUDIT_KEY.
export const demoKeyHex = Buffer.from('tarv-demo-operator-key:not-for-real-audit').toString('hex');

// A fresh folder to serve as TMPDIR; removed when the test ends.
export function privateTmp(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tarv-demo-test-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Runs `tarv` with TMPDIR pointing at `tmp` and the given TARV_ settings.
export function runIn(tmp, args, settings = {}) {
  return spawnSync(bin, args, {
    env: cleanEnv({ TMPDIR: tmp, ...settings }),
    encoding: 'utf8',
    input: '',
  });
}

// The output with the temporary folder and the record hashes (which cover the clock)
// replaced by placeholders.
export function normalise(text, tmp) {
  return text.split(tmp).join('<TMP>').replace(/"hash":"[0-9a-f]*"/g, '"hash":"<HASH>"');
}

export function golden(name) {
  return readFileSync(join(process.env.TARV_TEST_SOURCE_DIR, 'tests', 'e2e', 'golden', name), 'utf8');
}

// `tarv verify` of the database at `db` with the demo key.
export function verifyDb(db) {
  return spawnSync(bin, ['verify'], {
    env: cleanEnv({ TARV_AUDIT_DB: db, TARV_AUDIT_KEY: demoKeyHex }),
    encoding: 'utf8',
    input: '',
  });
}
