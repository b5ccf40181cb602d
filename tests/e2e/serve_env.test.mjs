// Building the server from the environment, as a real process: the lines it writes to
// standard error, the settings that stop it, and `tarv profiles`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, bin } from './lib/tarv.mjs';

const REVIEWER =
  "tarv: capability profile 'reviewer' — read-only + sandboxed compute; no writes, no network, no shell\n";
const BUILDER =
  "tarv: capability profile 'builder' — read/write + sandboxed compute; no network, no shell\n";
const UNKEYED =
  'tarv: audit log is UNKEYED — tamper-evident against casual edits only. Set TARV_AUDIT_KEY (hex, ≥16 bytes) or TARV_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n';
// With no input the handshake never starts: the run ends after the build lines.
const NO_PEER = 'Error: Protocol { reason: "peer closed before initialize" }\n';

/** Runs `tarv serve` with no input and exactly `env` (plus PATH) in a fresh folder. */
function serve(env) {
  const dir = tempDir('tarv-env-');
  const r = spawnSync(bin, ['serve'], {
    cwd: dir,
    env: { PATH: process.env.PATH, ...env(dir) },
    input: '',
    encoding: 'utf8',
  });
  return { ...r, dir };
}

test('the build lines, in order, for each setting', () => {
  const policy = (dir, text) => {
    fs.writeFileSync(path.join(dir, 'policy.json'), text);
    return path.join(dir, 'policy.json');
  };
  const cases = [
    ['nothing set', () => ({}), REVIEWER + UNKEYED],
    ['profile with case and blanks', () => ({ TARV_PROFILE: '  Builder\n' }), BUILDER + UNKEYED],
    [
      'unknown profile',
      () => ({ TARV_PROFILE: ' root ' }),
      "tarv: unknown profile 'root', falling back to 'reviewer'\n" + REVIEWER + UNKEYED,
    ],
    ['blank profile', () => ({ TARV_PROFILE: '  ' }), REVIEWER + UNKEYED],
    [
      'keyed log',
      () => ({ TARV_AUDIT_KEY: ' 00112233445566778899AABBCCDDEEFF ' }),
      REVIEWER,
    ],
    [
      'ceiling',
      () => ({ TARV_MAX_PROFILE: 'OPS' }),
      REVIEWER + UNKEYED +
        "tarv: deployment ceiling — every authenticated caller capped at 'ops' (TARV_MAX_PROFILE).\n",
    ],
    [
      'unknown ceiling',
      () => ({ TARV_MAX_PROFILE: ' admin ' }),
      REVIEWER + UNKEYED + "tarv: unknown TARV_MAX_PROFILE 'admin' — ignoring (no ceiling)\n",
    ],
    [
      'role policy',
      (dir) => ({
        TARV_POLICY_FILE: ` ${policy(dir, '{"roles":{"writers":["fs.write"],"auditors":[]}}')} `,
      }),
      REVIEWER + UNKEYED + 'tarv: operator policy file loaded — 2 custom role(s): auditors, writers\n',
    ],
    [
      'sandbox memory that is not a byte count',
      () => ({ TARV_SANDBOX_MEMORY: ' 1.5G ' }),
      REVIEWER + UNKEYED + "tarv: TARV_SANDBOX_MEMORY '1.5G' is not a byte count (digits, then K, M or G) — using a quarter of physical memory\n",
    ],
    ['blank http address serves stdio', () => ({ TARV_HTTP_ADDR: ' \t ' }), REVIEWER + UNKEYED],
    ['budgets, approver and sandbox settings print nothing', () => ({
      TARV_MAX_CALLS: ' 5',
      TARV_RATE_PER_MIN: '+7',
      TARV_MAX_CALLS_PER_TOOL: '4294967296',
      TARV_HITL: 'TTY',
      TARV_PREAPPROVED: ' , ,',
      TARV_EGRESS_SCHEMES: ' , ',
      TARV_SANDBOX_MEMORY: ' 2g ',
    }), REVIEWER + UNKEYED],
  ];
  for (const [label, env, lines] of cases) {
    const r = serve((dir) => ({ TARV_AUDIT_DB: path.join(dir, 'a.db'), ...env(dir) }));
    assert.equal(r.stderr, lines + NO_PEER, label);
    assert.equal(r.status, 1, label);
    assert.equal(r.stdout, '', label);
  }
});

test('settings that stop the build, before any transport starts', () => {
  const cases = [
    ['missing workspace', () => ({ TARV_WORKSPACE: '/nonexistent/tarv-ws' }),
      /^Error: cannot use the workspace '\/nonexistent\/tarv-ws': No such file or directory\n$/],
    ['empty workspace', () => ({ TARV_WORKSPACE: '' }), /^Error: cannot use the workspace '': /],
    ['policy without roles', (dir) => {
      fs.writeFileSync(path.join(dir, 'p.json'), '{"roles":{}}');
      return { TARV_POLICY_FILE: path.join(dir, 'p.json') };
    }, /^Error: "TARV_POLICY_FILE: policy file defines no roles"\n$/],
    ['unreadable policy', () => ({ TARV_POLICY_FILE: '/nonexistent/p.json' }),
      /^Error: "TARV_POLICY_FILE: cannot read policy file \/nonexistent\/p.json: /],
  ];
  for (const [label, env, error] of cases) {
    const r = serve((dir) => ({ TARV_AUDIT_DB: path.join(dir, 'a.db'), ...env(dir) }));
    assert.equal(r.status, 1, label);
    const lines = r.stderr.split('\n');
    const errorAt = lines.findIndex((l) => l.startsWith('Error: '));
    assert.match(lines.slice(errorAt).join('\n'), error, label);
    assert.ok(!r.stderr.includes('peer closed'), label);
  }
});

test('an audit log that refuses to open stops the build with its error', () => {
  const dir = tempDir('tarv-env-');
  const db = path.join(dir, 'a.db');
  const key = '00112233445566778899aabbccddeeff';
  const first = spawnSync(bin, ['serve'], {
    env: { PATH: process.env.PATH, TARV_AUDIT_DB: db, TARV_AUDIT_KEY: key },
    input: '',
    encoding: 'utf8',
  });
  assert.equal(first.status, 1);
  const again = spawnSync(bin, ['serve'], {
    env: { PATH: process.env.PATH, TARV_AUDIT_DB: db },
    input: '',
    encoding: 'utf8',
  });
  assert.equal(again.status, 1);
  assert.equal(
    again.stderr,
    REVIEWER +
      'Error: this audit log is keyed; set TARV_AUDIT_KEY or TARV_AUDIT_KEY_FILE to verify or append\n',
  );
});

test('tarv profiles prints the matrix', () => {
  const r = spawnSync(bin, ['profiles'], { env: {}, encoding: 'utf8' });
  assert.equal(r.status, 0);
  assert.equal(r.stderr, '');
  assert.equal(
    r.stdout,
    'Tarv capability profiles — select with TARV_PROFILE:\n\n' +
      '  reviewer  (read-only + sandboxed compute; no writes, no network, no shell)\n' +
      '      ✓ read_file\n      · write_file\n      · http_fetch\n      ✓ run_code\n      · run_command\n\n' +
      '  builder  (read/write + sandboxed compute; no network, no shell)\n' +
      '      ✓ read_file\n      ✓ write_file\n      · http_fetch\n      ✓ run_code\n      · run_command\n\n' +
      '  ops  (full toolset; network egress-allowlisted, shell behind human approval)\n' +
      '      ✓ read_file\n      ✓ write_file\n      ✓ http_fetch\n      ✓ run_code\n      ✓ run_command\n\n' +
      "Default when unset: 'reviewer'. Shell (run_command) is always behind human approval, regardless of profile.\n",
  );
});
