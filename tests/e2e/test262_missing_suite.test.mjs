// A clone with no shared/ beside it: `make test` must pass there, so the test262 gate is
// skipped with a note that says where the suite was looked for and how to point at it; under
// CI (CI=true) the same missing suite fails. The clone is configured and runs only that one
// test, which then needs nothing built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const source = process.env.TARV_TEST_SOURCE_DIR;

// The environment of a fresh shell: no suite named, no CI unless a case sets it.
const env = (extra) => {
  const e = { ...process.env, ...extra };
  delete e.TARV_TEST262_DIR;
  if (!('CI' in extra)) delete e.CI;
  return e;
};

const run = (cmd, args, options = {}) =>
  spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...options });

test('without the suite the test262 test is skipped, and fails under CI', (t) => {
  if (run('git', ['-C', source, 'rev-parse', '--git-dir']).status !== 0) {
    t.skip('the source folder is not a git checkout');
    return;
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-clone-'));
  try {
    const clone = path.join(dir, 'tarv');
    const cloned = run('git', ['clone', '--quiet', source, clone]);
    assert.equal(cloned.status, 0, cloned.stderr);
    assert.ok(!fs.existsSync(path.join(dir, 'shared')));

    const build = path.join(clone, 'build');
    const configured = run('cmake', ['-S', clone, '-B', build, '-G', 'Ninja', '-DTARV_BUILD_BENCH=OFF'], {
      env: env({}),
    });
    assert.equal(configured.status, 0, configured.stderr);
    const note = configured.stderr.replace(/\s+/g, ' ');
    assert.match(note, /test262 will be skipped: the test262 suite was not found/);
    assert.ok(note.includes(`looked in ${dir}/shared/test262 and `), note);
    assert.match(note, /point TARV_TEST262_DIR at it/);

    const ctest = (extra) =>
      run('ctest', ['--test-dir', build, '-R', '^test262$', '--output-on-failure'], { env: env(extra) });
    const skipped = ctest({});
    assert.equal(skipped.status, 0, skipped.stdout + skipped.stderr);
    assert.match(skipped.stdout, /test262 \.+\*\*\*Skipped/);
    assert.match(skipped.stdout, /100% tests passed, 0 tests failed out of 1/);

    const underCi = ctest({ CI: 'true' });
    assert.notEqual(underCi.status, 0, underCi.stdout);
    assert.match(underCi.stdout, /test262 \.+\*\*\*Failed/);
    assert.match(underCi.stdout.replace(/\s+/g, ' '), /CI=true requires the conformance suite/);

    // A suite named through the environment is the one looked for.
    const named = path.join(dir, 'elsewhere', 'test262');
    const build2 = path.join(clone, 'build-named');
    const again = run('cmake', ['-S', clone, '-B', build2, '-G', 'Ninja', '-DTARV_BUILD_BENCH=OFF'], {
      env: { ...env({}), TARV_TEST262_DIR: named },
    });
    assert.equal(again.status, 0, again.stderr);
    assert.ok(again.stderr.replace(/\s+/g, ' ').includes(`looked in ${named});`), again.stderr);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
