// The JavaScript bench driver as a process. It is linked with the functions that the
// benchmark programs execute placed together (bench/js/hot_text.order), and maps only that
// range of its text up front; a stale or lost ordering would quietly bring back a resident
// size a third larger, so the layout is checked here as well as the driver's behaviour.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const driver = path.join(process.env.TARV_TEST_BUILD_DIR, 'bench', 'js_bench_driver');

const runScript = (source) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-bench-driver-'));
  const file = path.join(dir, 'script.js');
  fs.writeFileSync(file, source);
  try {
    return spawnSync(driver, [file], { encoding: 'utf8' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
};

test('a script prints its lines; an uncaught error ends with status 1 and its text', () => {
  const ok = runScript('var s = 0; for (var i = 0; i < 100; i++) s += i; print("sum", s); print([1, 2]);');
  assert.equal(ok.status, 0);
  assert.equal(ok.stdout, 'sum 4950\n1,2\n');
  assert.equal(ok.stderr, '');
  const thrown = runScript('print("before"); null.x;');
  assert.equal(thrown.status, 1);
  assert.equal(thrown.stdout, 'before\n');
  assert.match(thrown.stderr, /TypeError/);
  const syntax = runScript('var = 1;');
  assert.equal(syntax.status, 1);
  assert.equal(syntax.stdout, '');
  assert.notEqual(syntax.stderr, '');
});

test('the functions the benchmarks execute lie between the hot-text bounds, cold ones outside', () => {
  const nm = spawnSync('nm', ['-C', '--defined-only', driver], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(nm.status, 0, nm.stderr);
  const addressOf = (prefix) => {
    const line = nm.stdout.split('\n').find((l) => l.slice(19).startsWith(prefix));
    assert.ok(line, `no symbol ${prefix}`);
    return BigInt(`0x${line.slice(0, 16)}`);
  };
  const begin = addressOf('tarv_hot_text_begin');
  const end = addressOf('tarv_hot_text_end');
  assert.ok(end - begin >= 64n * 1024n, `hot range of ${end - begin} bytes`);
  const inside = (a) => a > begin && a < end;
  for (const hot of [
    'fenk_js_engine::interpreter::Interpreter::eval(',
    'fenk_js_engine::interpreter::Interpreter::call_planned(',
    'fenk_js_engine::interpreter::Interpreter::numeric_binary(',
  ]) {
    assert.ok(inside(addressOf(hot)), hot);
  }
  // RegExp.escape: newer than anything the benchmark programs use.
  assert.ok(!inside(addressOf('fenk_js_engine::interpreter::(anonymous namespace)::native_regexp_escape(')));
});
