// `tarv serve` over standard input and output, driven by the official MCP SDK client:
// the tool listing, every tool on an allowed and a refused path, the audit rows each call
// leaves (read with the sqlite3 CLI) and `tarv verify` over them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, connectServe as connect, resultText as text, bin } from './lib/tarv.mjs';
import { connectStdio } from './lib/mcp.mjs';

function setup(extra = {}) {
  const dir = tempDir('tarv-serve-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'hello from the workspace\n');
  fs.writeFileSync(path.join(dir, 'outside.txt'), 'outside\n');
  fs.symlinkSync(path.join(dir, 'outside.txt'), path.join(ws, 'escape-link'));
  const db = path.join(dir, 'audit.db');
  const env = { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db, ...extra };
  return { dir, ws, db, env };
}

test('lists the five tools with their schemas', async () => {
  const { env } = setup();
  const { client, stderr } = await connect(env);
  const { tools } = await client.listTools();
  await client.close();
  const str = { type: 'string' };
  assert.deepEqual(tools, [
    {
      name: 'read_file',
      description: 'Read a file within the workspace.',
      inputSchema: { type: 'object', properties: { path: str }, required: ['path'] },
    },
    {
      name: 'write_file',
      description: 'Write a file within the workspace.',
      inputSchema: {
        type: 'object',
        properties: { content: str, path: str },
        required: ['path', 'content'],
      },
    },
    {
      name: 'http_fetch',
      description: 'Fetch a URL (subject to the egress allowlist).',
      inputSchema: { type: 'object', properties: { url: str }, required: ['url'] },
    },
    {
      name: 'run_code',
      description: 'Execute a code snippet in the memory-safe sandbox.',
      inputSchema: {
        type: 'object',
        properties: { language: str, source: str },
        required: ['language', 'source'],
      },
    },
    {
      name: 'run_command',
      description: 'Run a shell command (gated; requires explicit approval).',
      inputSchema: { type: 'object', properties: { command: str }, required: ['command'] },
    },
  ]);
  assert.equal(
    stderr(),
    "tarv: capability profile 'reviewer' — read-only + sandboxed compute; no writes, no network, no shell\n" +
      'tarv: audit log is UNKEYED — tamper-evident against casual edits only. Set TARV_AUDIT_KEY (hex, ≥16 bytes) or TARV_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n',
  );
});

test('every tool allowed and refused, each call recorded, the chain verifies', async () => {
  const { ws, db, env } = setup({
    TARV_PROFILE: 'ops',
    TARV_EGRESS_ALLOW: 'api.example.com',
    TARV_PREAPPROVED: 'echo approved; echo to-stderr >&2, exit 3',
  });
  const { client } = await connect(env);
  const call = async (name, args) => client.callTool({ name, arguments: args });

  // [tool, arguments, isError, text, decision, outcome, reason]
  const cases = [
    ['read_file', { path: 'notes.txt' }, false, 'hello from the workspace\n', 'allow', 'executed', ''],
    ['read_file', { path: '../outside.txt' }, true,
      "read_file '../outside.txt': denied (workspace containment): path escapes the workspace: ../outside.txt",
      'allow', 'contained', ''],
    ['read_file', { path: 'escape-link' }, true,
      "read_file 'escape-link': denied (workspace containment): path resolves outside the workspace (symlink): escape-link",
      'allow', 'contained', ''],
    ['write_file', { path: 'out/new.txt', content: 'written' }, false,
      "wrote 7 bytes to 'out/new.txt'", 'allow', 'executed', ''],
    ['write_file', { path: '/tmp/x', content: 'no' }, true,
      "write_file '/tmp/x': denied (workspace containment): absolute paths are not allowed: /tmp/x",
      'allow', 'contained', ''],
    ['write_file', { path: 'x' }, true, "write_file: missing 'content' string argument.",
      'allow', 'contained', ''],
    ['http_fetch', { url: 'https://API.example.com./v1?q=1' }, false,
      'egress allowed: api.example.com — request permitted by the allowlist (retrieval not enabled).',
      'allow', 'executed', ''],
    ['http_fetch', { url: 'https://evil.example.net/' }, true,
      "egress denied: host 'evil.example.net' is not on the egress allowlist", 'allow', 'contained', ''],
    ['run_code', { language: 'Javascript', source: '1' }, true,
      "run_code: unsupported language 'Javascript' — P0 supports javascript.", 'allow', 'contained', ''],
    ['run_command', { command: 'echo approved; echo to-stderr >&2' }, false,
      'approved + executed. exit code: 0\nstdout:\napproved\n\nstderr:\nto-stderr\n',
      'allow', 'executed', 'approved_by:preapproved'],
    ['run_command', { command: 'exit 3' }, true, 'approved + executed. exit code: 3',
      'allow', 'contained', 'approved_by:preapproved'],
    ['run_command', { command: 'rm -rf ~' }, true,
      'run_command not approved: command is not on the pre-approved list', 'allow', 'contained',
      'approval_denied:preapproved'],
    // The file read above is now tainted: sending it out is blocked before the URL is looked at.
    ['http_fetch', { url: 'https://api.example.com/?d=hello from the workspace' }, true,
      'http_fetch blocked by the taint guard: the request carries data previously read from your workspace (possible exfiltration). Matched a 24-char fingerprint; the call was not executed.',
      'allow', 'contained', 'taint_block:exfil'],
    ['delete_everything', {}, true, 'denied: delete_everything — tool_not_allowlisted', 'deny',
      'denied', 'tool_not_allowlisted'],
  ];
  for (const [name, args, isError, want] of cases) {
    const r = await call(name, args);
    assert.equal(text(r), want, name);
    assert.equal(r.isError ?? false, isError, name);
  }
  const code = await call('run_code', { source: '1+1' });
  assert.equal(code.isError ?? false, false);
  assert.equal(text(code), 'sandboxed run completed.\nresult: 2');
  await client.close();

  assert.equal(fs.readFileSync(path.join(ws, 'out/new.txt'), 'utf8'), 'written');
  const rows = auditRows(db);
  const expected = cases.map(([tool, , , , d, o, r]) => [tool, d, o, r, '']);
  expected.push(['run_code', 'allow', 'executed', '', '']);
  assert.deepEqual(
    rows.map((r) => [r.tool, r.decision, r.outcome, r.reason, r.principal]),
    expected,
  );
  const v = spawnSync(bin, ['verify'], { env: { ...process.env, TARV_AUDIT_DB: db }, encoding: 'utf8' });
  assert.equal(v.status, 0, v.stderr);
});

test('the audit trail inside the workspace is no part of it: the file tools refuse it, verify counts every call', async () => {
  // The README's defaults: the workspace is the current folder, the database in it.
  const ws = path.join(tempDir('tarv-serve-'), 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'hello\n');
  fs.writeFileSync(path.join(ws, 'audit.key'), 'k'.repeat(32));
  const env = { TARV_WORKSPACE: '.', TARV_PROFILE: 'builder', TARV_AUDIT_KEY_FILE: 'audit.key' };
  const { client } = await connectStdio(bin, ['serve'], { env, cwd: ws });
  const call = async (name, args) => client.callTool({ name, arguments: args });
  assert.equal(text(await call('read_file', { path: 'notes.txt' })), 'hello\n');
  fs.symlinkSync('tarv-audit.db', path.join(ws, 'alias.db'));
  fs.linkSync(path.join(ws, 'tarv-audit.db'), path.join(ws, 'hard.db'));
  const refused = (tool, p) => `${tool} '${p}': denied (workspace containment): path escapes the workspace: ${p}`;
  const names = ['tarv-audit.db', 'tarv-audit.db-wal', 'tarv-audit.db-shm', 'tarv-audit.db-journal', 'tarv-audit.db-reserve',
    'tarv-audit.db.anchors', 'audit.key', 'sub/../tarv-audit.db', './tarv-audit.db', 'alias.db', 'hard.db',
    // Nothing can be made beneath them either: a folder there stands where SQLite puts a file.
    'tarv-audit.db-journal/x', 'tarv-audit.db.anchors/x', 'tarv-audit.db-wal/a/b'];
  let calls = 1;
  const refuseAll = async () => {
    for (const p of names) {
      const w = await call('write_file', { path: p, content: '' });
      assert.equal(text(w), refused('write_file', p));
      assert.equal(w.isError, true);
      const r = await call('read_file', { path: p });
      assert.equal(text(r), refused('read_file', p));
      calls += 2;
    }
  };
  await refuseAll();
  for (const made of ['tarv-audit.db-journal', 'tarv-audit.db.anchors', 'tarv-audit.db-wal/a']) {
    assert.ok(!fs.existsSync(path.join(ws, made)), made);
  }
  // Folders planted by other means (a shell command) are fenced off as well, and what is in
  // them stays as it was.
  for (const dir of ['tarv-audit.db-journal', 'tarv-audit.db.anchors']) {
    fs.mkdirSync(path.join(ws, dir));
    fs.writeFileSync(path.join(ws, dir, 'x'), 'planted');
  }
  await refuseAll();
  for (const dir of ['tarv-audit.db-journal', 'tarv-audit.db.anchors']) {
    assert.equal(fs.readFileSync(path.join(ws, dir, 'x'), 'utf8'), 'planted');
  }
  await client.close();

  // The commands that meet them say what stands in the way.
  const keyEnv = { PATH: process.env.PATH, TARV_AUDIT_KEY_FILE: 'audit.key' };
  const run = (args) => spawnSync(bin, args, { cwd: ws, env: keyEnv, encoding: 'utf8', input: '' });
  const folder = (name) => `Error: cannot open audit database tarv-audit.db: ${name} is a folder, not a file\n`;
  for (const args of [['verify'], ['anchor'], ['serve']]) {
    const r = run(args);
    assert.equal(r.status, 1, args[0]);
    assert.ok(r.stderr.endsWith(folder('tarv-audit.db-journal')), `${args[0]}: ${r.stderr}`);
  }
  fs.rmSync(path.join(ws, 'tarv-audit.db-journal'), { recursive: true });
  const anchors = `cannot read anchor file tarv-audit.db.anchors: it is a folder, not a file\n`;
  let v = run(['verify']);
  assert.equal(v.status, 1);
  assert.equal(v.stdout, `tarv verify: OK — ${calls} records, audit chain intact (tarv-audit.db)\n`);
  assert.equal(v.stderr, `tarv verify: ANCHOR CHECK FAILED — ${anchors}`);
  const a = run(['anchor']);
  assert.equal(a.status, 1);
  assert.equal(a.stderr, `Error: ${anchors.replace('cannot read', 'cannot open')}`);
  fs.rmSync(path.join(ws, 'tarv-audit.db.anchors'), { recursive: true });
  v = run(['verify']);
  assert.equal(v.status, 0, v.stderr);
  assert.equal(v.stdout, `tarv verify: OK — ${calls} records, audit chain intact (tarv-audit.db)\n`);
});

test('a database named through a link fences the files SQLite makes beside the real one', async () => {
  const dir = tempDir('tarv-serve-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'hello\n');
  fs.symlinkSync('real.db', path.join(ws, 'link.db'));
  const env = { TARV_WORKSPACE: ws, TARV_PROFILE: 'builder', TARV_AUDIT_DB: path.join(ws, 'link.db') };
  const { client } = await connectStdio(bin, ['serve'], { env, cwd: ws });
  const call = async (name, args) => client.callTool({ name, arguments: args });
  assert.equal(text(await call('read_file', { path: 'notes.txt' })), 'hello\n');
  assert.ok(fs.existsSync(path.join(ws, 'real.db-wal')) && fs.existsSync(path.join(ws, 'real.db-reserve')));
  const refused = (tool, p) => `${tool} '${p}': denied (workspace containment): path escapes the workspace: ${p}`;
  const names = ['real.db', 'real.db-wal', 'real.db-shm', 'real.db-reserve', 'real.db-journal', 'real.db-shm/x',
    'link.db', 'link.db-wal'];
  let calls = 1;
  for (const p of names) {
    const w = await call('write_file', { path: p, content: 'x'.repeat(64) });
    assert.equal(text(w), refused('write_file', p));
    const r = await call('read_file', { path: p });
    assert.equal(text(r), refused('read_file', p));
    calls += 2;
  }
  // The server lived through it all and recorded every call.
  assert.equal(text(await call('read_file', { path: 'notes.txt' })), 'hello\n');
  calls += 1;
  await client.close();
  assert.equal(fs.statSync(path.join(ws, 'real.db-reserve')).size, 1024 * 1024);
  const v = spawnSync(bin, ['verify'], { env: { PATH: process.env.PATH, TARV_AUDIT_DB: path.join(ws, 'link.db') }, encoding: 'utf8' });
  assert.equal(v.status, 0, v.stderr);
  assert.equal(v.stdout, `tarv verify: OK — ${calls} records, audit chain intact (${path.join(ws, 'link.db')})\n`);
});

test('the default profile refuses what it does not grant', async () => {
  const { db, env } = setup({ TARV_PREAPPROVED: 'true' });
  const { client } = await connect(env);
  const cases = [
    ['write_file', { path: 'a', content: 'b' }, 'missing_capability:fs.write'],
    ['http_fetch', { url: 'https://x.test/' }, 'missing_capability:net.outbound'],
    ['run_command', { command: 'true' }, 'missing_capability:proc.exec'],
    ['Read_file', { path: 'notes.txt' }, 'tool_not_allowlisted'],
  ];
  for (const [name, args, reason] of cases) {
    const r = await client.callTool({ name, arguments: args });
    assert.equal(r.isError, true);
    assert.equal(text(r), `denied: ${name} — ${reason}`);
  }
  await client.close();
  assert.deepEqual(
    auditRows(db).map((r) => [r.tool, r.decision, r.outcome, r.reason]),
    cases.map(([t, , reason]) => [t, 'deny', 'denied', reason]),
  );
});
