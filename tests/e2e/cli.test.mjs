// The front door as a real process: help, version, unknown words and the mission rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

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
