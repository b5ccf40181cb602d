// The front door as a real process: help, version, unknown words, the mission rules, and
// the arguments after a subcommand word.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.TARV_TEST_BIN;
const run = (...args) => spawnSync(bin, args, { encoding: 'utf8', input: '' });

const usage = (word) =>
  `tarv: unknown subcommand '${word}' (use: tarv [serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|mission|profiles|report|export]; with --features dralm: ask|route|manage|trust|voice|models|run-task|conformance|demo-dralm)\n`;
const missionUse =
  'tarv mission: use `tarv mission --json [--example <name>]` (structured NDJSON for the Vantor)\n';
const missionName =
  'tarv mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n';

test('help words print the same help text and exit 0', () => {
  const outs = ['-h', 'help', '--help'].map((w) => run(w, 'extra'));
  for (const r of outs) {
    assert.equal(r.status, 0);
    assert.equal(r.stderr, '');
    assert.equal(r.stdout, outs[0].stdout);
  }
  const lines = outs[0].stdout.split('\n');
  assert.match(lines[0], /^tarv - self-hosted gate for AI coding agents  \(.+\)$/);
  assert.equal(lines[2], 'Usage:');
  assert.equal(lines[18], '  -V, --version         Show version');
  assert.equal(lines.length, 20);
  assert.ok(outs[0].stdout.endsWith('Show version\n'));
  assert.ok(!outs[0].stdout.includes('mission'));
  assert.ok(!outs[0].stdout.includes('tamper-test'));
});

test('version words print the version line', () => {
  for (const w of ['-V', 'version', '--version']) {
    const r = run(w);
    assert.equal(r.status, 0);
    assert.equal(r.stdout, 'tarv 0.1.0\n');
  }
});

test('unknown words give the usage line and status 2', () => {
  for (const w of ['SERVE', 'Serve', 'serve2', '', 'ask', 'demo-dralm', '--json']) {
    const r = run(w);
    assert.equal(r.status, 2, w);
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, usage(w));
  }
});

test('mission argument rules', () => {
  const cases = [
    [['mission'], missionUse],
    [['mission', '--example', 'tidy-folder', '--json'], missionUse],
    [['mission', '--json', '--example'], missionName],
    [['mission', '--json', 'x', 'y', '--example'], missionName],
  ];
  for (const [args, line] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stderr, line);
    assert.equal(r.stdout, '');
  }
});

const subcommands = [
  'serve', 'hook', 'hookd', 'init', 'verify', 'audit', 'report', 'export', 'profiles', 'anchor',
  'anchor-keygen', 'tamper-test', 'demo', 'demo-workflow', 'mission',
];

/** Runs `tarv` in an empty folder of its own with every file setting pointing into it. */
function inEmptyFolder(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-cli-'));
  try {
    const env = {
      PATH: process.env.PATH,
      HOME: dir,
      TMPDIR: dir,
      TARV_AUDIT_DB: path.join(dir, 'audit.db'),
      TARV_WORKSPACE: dir,
      TARV_HOOKD_SOCKET: path.join(dir, 'hookd.sock'),
    };
    const r = spawnSync(bin, args, { cwd: dir, env, encoding: 'utf8', input: '', timeout: 20000 });
    return { ...r, left: fs.readdirSync(dir) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('-h and --help after any subcommand print the help and write nothing', () => {
  const help = run('--help').stdout;
  for (const word of subcommands) {
    for (const args of [[word, '--help'], [word, '-h'], [word, 'out.txt', '--help']]) {
      const r = inEmptyFolder(args);
      assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
      assert.equal(r.stdout, help, args.join(' '));
      assert.equal(r.stderr, '', args.join(' '));
      assert.deepEqual(r.left, [], args.join(' '));
    }
  }
});

test('an option a subcommand does not know gives its usage line and status 2', () => {
  const usage = {
    serve: 'tarv [serve]',
    hook: 'tarv hook [--harness <h>] [--mode <m>] [--post]',
    hookd: 'tarv hookd',
    init: 'tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]',
    verify: 'tarv verify',
    audit: 'tarv audit [--json]',
    report: 'tarv report [<file.html>]',
    export: 'tarv export [<file.jsonl>]',
    profiles: 'tarv profiles',
    anchor: 'tarv anchor',
    'anchor-keygen': 'tarv anchor-keygen [<key file>]',
    'tamper-test': 'tarv tamper-test',
    demo: 'tarv demo',
    'demo-workflow': 'tarv demo-workflow',
    mission: 'tarv mission --json [--example <name>]',
  };
  for (const word of subcommands) {
    for (const bad of ['--nope', '-x', '-', '--json=1']) {
      if (word === 'audit' && bad === '--json=1') continue;
      const r = inEmptyFolder([word, bad]);
      assert.equal(r.status, 2, `${word} ${bad}: ${r.stderr}`);
      assert.equal(r.stdout, '');
      assert.equal(r.stderr, `tarv ${word}: unknown option '${bad}' (use: ${usage[word]})\n`);
      assert.deepEqual(r.left, [], `${word} ${bad}`);
    }
  }
  // The options a subcommand knows, and the values they take, pass the check.
  assert.equal(inEmptyFolder(['audit', '--json']).status, 1);  // no log: the command's own error
  assert.equal(inEmptyFolder(['mission', '--json', '--example', '--nope']).stderr,
               "tarv mission: unknown example '--nope' (use: tidy-folder | summarize-local | approve-payment | review-code)\n");
});
