// `tarv init` into temporary homes and projects: the Claude Code settings merge keeps the
// user's entries and is idempotent, dry runs write nothing, and the two TypeScript shims
// type-check and, run by node against a stand-in tarv, block and allow as they should.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.TARV_TEST_BIN;
const here = path.dirname(new URL(import.meta.url).pathname);
const tsc = path.join(here, 'node_modules', '.bin', 'tsc');

function box() {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-init-')));
  const home = path.join(dir, 'home');
  const proj = path.join(dir, 'proj');
  fs.mkdirSync(home);
  fs.mkdirSync(proj);
  return { dir, home, proj };
}

function init(b, args, extra = {}) {
  const env = { PATH: process.env.PATH, HOME: b.home, ...extra };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  return spawnSync(bin, ['init', ...args], { cwd: b.proj, env, encoding: 'utf8' });
}

// Every file under a folder with its content, to show that nothing changed.
function snapshot(dir) {
  const out = {};
  for (const e of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    const p = path.join(e.parentPath ?? e.path, e.name);
    if (e.isFile()) out[path.relative(dir, p)] = fs.readFileSync(p, 'utf8');
  }
  return out;
}

const ours = (cmd) => cmd.includes('tarv') && cmd.includes('hook');

// Type-checks a settings file's text against Claude Code's own settings types, as the
// pinned Agent SDK publishes them: the text becomes an object literal that must satisfy
// `Settings`, so a misspelt key or a value of the wrong type fails.
function assertSettingsType(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-settings-type-'));
  try {
    const file = path.join(dir, 'settings.ts');
    fs.writeFileSync(file, `import type { Settings } from "@anthropic-ai/claude-agent-sdk";\nexport const settings = ${text.trim()} satisfies Settings;\n`);
    fs.symlinkSync(path.join(here, 'node_modules'), path.join(dir, 'node_modules'));
    const r = spawnSync(tsc, ['--strict', '--noEmit', '--skipLibCheck', '--target', 'es2022', '--module', 'es2022',
                              '--moduleResolution', 'bundler', file], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${r.stdout}${r.stderr}\n${text}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('Claude Code: merged into existing settings, nothing of the user lost, idempotent', () => {
  const b = box();
  const user = {
    permissions: { allow: ['Bash(ls)'] },
    hooks: { PreToolUse: [{ matcher: 'Bash', hooks: [{ type: 'command', command: 'echo mine' }] }],
             Stop: [{ hooks: [{ type: 'command', command: 'say done' }] }] },
    zeta: 1, alpha: 'é',
  };
  fs.mkdirSync(path.join(b.proj, '.claude'));
  const settingsPath = path.join(b.proj, '.claude', 'settings.json');
  fs.writeFileSync(settingsPath, JSON.stringify(user));

  const first = init(b, ['claude-code']);
  assert.equal(first.status, 0, first.stderr);
  assert.match(first.stdout, /^Setting up Tarv for Claude Code — this project:\n\n/);
  assert.match(first.stdout, /\n  updated       \.claude\/settings\.json  \(Tarv PreToolUse and PostToolUse hooks\)\n  created       \.tarv\.json\n\n✓ Tarv is wired into Claude Code for this project\.\n/);

  const text = fs.readFileSync(settingsPath, 'utf8');
  const got = JSON.parse(text);
  assert.deepEqual(Object.keys(got), ['alpha', 'hooks', 'permissions', 'zeta']);  // byte order
  assert.ok(text.endsWith('}\n') && text.includes('\n  "alpha": "é",\n'));
  assert.deepEqual(got.permissions, user.permissions);
  assert.deepEqual(got.hooks.Stop, user.hooks.Stop);
  assert.deepEqual(got.hooks.PreToolUse[0], user.hooks.PreToolUse[0]);
  const pre = got.hooks.PreToolUse[1];
  const post = got.hooks.PostToolUse[0];
  // Every tool reaches the gate, and a pre-tool hook that fails blocks the call.
  assert.equal(pre.matcher, '*');
  assert.equal(post.matcher, '*');
  assert.deepEqual(pre.hooks, [{ type: 'command', command: `${bin} hook`, timeout: 10, onFailure: 'block' }]);
  assert.deepEqual(post.hooks, [{ type: 'command', command: `${bin} hook --post`, timeout: 10 }]);
  assertSettingsType(text);
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(b.proj, '.tarv.json'), 'utf8')), { mode: 'ride-along', profile: 'builder' });

  const before = snapshot(b.dir);
  const again = init(b, ['claude-code']);
  assert.equal(again.status, 0);
  assert.match(again.stdout, /  exists        \.claude\/settings\.json  \(Tarv PreToolUse hook already present\)\n  exists        \.tarv\.json  \(left as-is\)\n\n✓ Already set up for Claude Code — nothing to change\.\n/);
  assert.deepEqual(snapshot(b.dir), before);
});

test('the hook command quotes an executable path that the shell would split', () => {
  const b = box();
  const odd = path.join(b.dir, "my tools; $(touch pwned) 'x'");
  fs.mkdirSync(odd);
  const exe = path.join(odd, 'tarv');
  fs.copyFileSync(bin, exe);
  fs.chmodSync(exe, 0o755);
  const r = spawnSync(exe, ['init', 'claude', '--mode', 'guardrails'], { cwd: b.proj, env: { PATH: process.env.PATH, HOME: b.home }, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const settings = JSON.parse(fs.readFileSync(path.join(b.proj, '.claude', 'settings.json'), 'utf8'));
  const command = settings.hooks.PreToolUse[0].hooks[0].command;
  // Run it the way Claude Code does, through the shell, with a destructive Bash event.
  const ran = spawnSync('sh', ['-c', command], { cwd: b.proj, input: JSON.stringify({ tool_name: 'Bash', tool_input: { command: 'rm -rf /' } }),
                                                env: { PATH: process.env.PATH, HOME: b.home, TARV_AUDIT_DB: path.join(b.dir, 'a.db') }, encoding: 'utf8' });
  assert.equal(ran.status, 2, ran.stderr);
  assert.match(ran.stderr, /^Tarv blocked this call \(guardrails\): destructive_command:rm-rf-root/);
  assert.equal(fs.existsSync(path.join(b.proj, 'pwned')), false);
});

test('settings that are not a JSON object, or hooks of the wrong type, are left untouched', () => {
  const cases = [
    ['[]', 'is not a JSON object — won\'t modify it'],
    ['{"hooks":[]}', ': "hooks" is not an object — won\'t modify it'],
    ['{"hooks":{"PreToolUse":{}}}', ': "hooks.PreToolUse" is not an array — won\'t modify it'],
    ['{"a":', 'is not valid JSON (parse error at line 1'],
  ];
  for (const [text, message] of cases) {
    const b = box();
    fs.mkdirSync(path.join(b.proj, '.claude'));
    fs.writeFileSync(path.join(b.proj, '.claude', 'settings.json'), text);
    const r = init(b, ['claude-code']);
    assert.equal(r.status, 1, text);
    // A text error: "Error: " and the text in double quotes.
    assert.match(r.stderr, /^Error: ".*"\n$/s, r.stderr);
    const shown = JSON.parse(r.stderr.slice('Error: '.length));
    assert.ok(shown.startsWith(`tarv init: .claude/settings.json${message}`) || shown.startsWith(`tarv init: .claude/settings.json ${message}`), shown);
    assert.equal(fs.readFileSync(path.join(b.proj, '.claude', 'settings.json'), 'utf8'), text);
    assert.equal(fs.existsSync(path.join(b.proj, '.tarv.json')), false);
  }
});

test('--dry-run writes nothing and reports what it would write', () => {
  for (const [harness, lines] of [
    ['claude-code', ['would create  .claude/settings.json  (Tarv PreToolUse and PostToolUse hooks)']],
    ['opencode', ['would create  .opencode/plugin/tarv.ts', 'would create  .opencode/plugins/tarv.ts']],
    ['pi', ['would create  .pi/extensions/tarv.ts']],
  ]) {
    const b = box();
    const r = init(b, [harness, '--dry-run']);
    assert.equal(r.status, 0);
    const want = [...lines, 'would create  .tarv.json'].map((l) => `  ${l}\n`).join('');
    assert.ok(r.stdout.endsWith(`:\n\n${want}\n(dry run — nothing written.)\n`), r.stdout);
    assert.deepEqual(snapshot(b.dir), {});
  }
  const g = box();
  const r = init(g, ['--print', 'pi', '--global']);
  assert.match(r.stdout, /would create  .*\/home\/\.pi\/agent\/extensions\/tarv\.ts\n  would create  .*\/home\/\.config\/tarv\/config\.json\n/);
  assert.deepEqual(snapshot(g.dir), {});
});

test('shims: --global paths, identical reruns, differing files skipped unless --force', () => {
  const b = box();
  const xdg = path.join(b.dir, 'xdg');
  const first = init(b, ['opencode', '--global'], { XDG_CONFIG_HOME: xdg });
  assert.equal(first.status, 0, first.stderr);
  const plugin = path.join(xdg, 'opencode', 'plugins', 'tarv.ts');
  assert.equal(fs.readFileSync(path.join(xdg, 'opencode', 'plugin', 'tarv.ts'), 'utf8'), fs.readFileSync(plugin, 'utf8'));
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(xdg, 'tarv', 'config.json'), 'utf8')), { mode: 'ride-along', profile: 'builder' });
  assert.match(init(b, ['opencode', '--global'], { XDG_CONFIG_HOME: xdg }).stdout, /exists        .*plugins\/tarv\.ts  \(identical\)/);
  fs.writeFileSync(plugin, '// mine\n');
  const skip = init(b, ['opencode', '--global'], { XDG_CONFIG_HOME: xdg });
  assert.match(skip.stdout, /skip          .*plugins\/tarv\.ts  \(exists & differs — re-run with --force to overwrite\)/);
  assert.equal(fs.readFileSync(plugin, 'utf8'), '// mine\n');
  assert.match(init(b, ['opencode', '--global', '--force'], { XDG_CONFIG_HOME: xdg }).stdout, /updated       .*plugins\/tarv\.ts\n/);

  const noHome = init(b, ['pi', '--global'], { HOME: undefined });
  assert.equal(noHome.status, 1);
  assert.equal(noHome.stdout, 'Setting up Tarv for Pi — every project (user-level):\n\n');
  assert.equal(noHome.stderr, 'Error: "tarv init: $HOME is not set — cannot resolve the --global path"\n');

  // A refused file operation names the kind of the system's error.
  const blocked = box();
  fs.writeFileSync(path.join(blocked.proj, '.claude'), 'a file where a folder belongs');
  const os = init(blocked, ['claude-code']);
  assert.equal(os.status, 1);
  assert.equal(os.stderr, 'Error: Os { code: 20, kind: NotADirectory, message: "tarv init: cannot read .claude/settings.json: Not a directory" }\n');
});

test('usage errors end with status 2 before anything is printed', () => {
  const b = box();
  const cases = [
    [['--mode', 'bogus', 'pi'], "tarv init: unknown --mode 'bogus' (ride-along | guardrails | containment)\n"],
    [[], 'tarv init: which harness?\n  tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]\n'],
    [['Claude-Code'], "tarv init: unsupported harness 'Claude-Code' (claude-code | opencode | pi)\n"],
    [['--mode', 'guardrails'], 'tarv init: which harness?\n  tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]\n'],
  ];
  for (const [args, stderr] of cases) {
    const r = init(b, args);
    assert.deepEqual([r.status, r.stdout, r.stderr], [2, '', stderr], args.join(' '));
  }
  const m = init(b, ['--mode', ' Guardrails ', 'claude-code']);
  assert.equal(m.status, 0);
  assert.equal(JSON.parse(fs.readFileSync(path.join(b.proj, '.tarv.json'), 'utf8')).mode, ' Guardrails ');
  assert.doesNotMatch(m.stdout, /Mode is ride-along/);
});

// Writes both shims with `init`, type-checks them with tsc against the stand-in API
// declarations and compiles them to JavaScript that node can load.
function compiledShims() {
  const b = box();
  assert.equal(init(b, ['opencode']).status, 0);
  assert.equal(init(b, ['pi']).status, 0);
  const out = path.join(b.dir, 'out');
  const config = {
    compilerOptions: { strict: true, target: 'es2022', module: 'es2022', moduleResolution: 'bundler', types: [], outDir: out, noEmitOnError: true, skipLibCheck: false },
    files: [path.join(b.proj, '.opencode', 'plugins', 'tarv.ts'), path.join(b.proj, '.pi', 'extensions', 'tarv.ts'),
            ...fs.readdirSync(path.join(here, 'fixtures', 'shim-types')).map((f) => path.join(here, 'fixtures', 'shim-types', f))],
  };
  fs.writeFileSync(path.join(b.dir, 'tsconfig.json'), JSON.stringify(config));
  const r = spawnSync(tsc, ['-p', path.join(b.dir, 'tsconfig.json')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  fs.writeFileSync(path.join(out, 'package.json'), '{"type":"module"}');
  const find = (name) => fs.readdirSync(out, { recursive: true }).map((p) => path.join(out, p)).filter((p) => p.endsWith(path.join(name, 'tarv.js')))[0];
  return { b, opencode: find('plugins'), pi: find('extensions') };
}

// Runs a module in a fresh node process (the shims call the gate synchronously) and gives
// what the script printed as JSON, and the stand-in's log.
function drive(b, script, env = {}) {
  const log = path.join(b.dir, `fake-${Math.random()}.log`);
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', script], {
    encoding: 'utf8',
    env: { PATH: process.env.PATH, TARV_BIN: path.join(here, 'fixtures', 'fake_tarv.mjs'), FAKE_TARV_LOG: log, ...env },
  });
  assert.equal(r.status, 0, r.stderr);
  const calls = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : [];
  return { out: JSON.parse(r.stdout), calls };
}

test('the OpenCode plugin type-checks, throws on status 2 and lets everything else through', () => {
  const { b, opencode } = compiledShims();
  const script = `
    const { TarvGate } = await import(${JSON.stringify(opencode)});
    const h = await TarvGate({});
    const out = [];
    const call = { tool: 'bash', sessionID: 's', callID: 'c' };
    for (const args of [{ command: 'rm -rf /' }, { command: 'ls' }, { filePath: 'a.txt', path: 'b' }, undefined]) {
      try { await h['tool.execute.before'](call, { args }); out.push('allowed'); } catch (e) { out.push('threw: ' + e.message); }
    }
    await h['tool.execute.after']({ tool: 'read', sessionID: 's', callID: 'c' }, { title: '', output: 'file text', metadata: {} });
    await h['tool.execute.after']({ tool: 'read', sessionID: 's', callID: 'c' }, { title: '', output: { n: 1 }, metadata: {} });
    await h['tool.execute.after']({ tool: 'read', sessionID: 's', callID: 'c' }, undefined);
    console.log(JSON.stringify(out));`;
  const { out, calls } = drive(b, script);
  assert.deepEqual(out, ['threw: Tarv blocked this call (guardrails): destructive', 'allowed', 'allowed', 'allowed']);
  assert.deepEqual(calls.map((c) => [c.args.join(' '), JSON.parse(c.input)]), [
    ['hook --harness opencode', { tool: 'bash', command: 'rm -rf /' }],
    ['hook --harness opencode', { tool: 'bash', command: 'ls' }],
    ['hook --harness opencode', { tool: 'bash', path: 'a.txt' }],
    ['hook --harness opencode', { tool: 'bash' }],
    ['hook --post --harness opencode', { tool: 'read', result: 'file text' }],
    ['hook --post --harness opencode', { tool: 'read', result: '{"n":1}' }],
    ['hook --post --harness opencode', { tool: 'read', result: '""' }],
  ]);
  // An empty reason gets the fixed text; a status other than 2 and a missing gate allow.
  assert.deepEqual(drive(b, script, { FAKE_TARV_REASON: '' }).out[0], 'threw: Tarv blocked this call');
  assert.deepEqual(drive(b, script.replace("'rm -rf /'", "'ls'"), { FAKE_TARV_STATUS: '1' }).out, ['allowed', 'allowed', 'allowed', 'allowed']);
  assert.deepEqual(drive(b, script, { TARV_BIN: path.join(b.dir, 'missing') }).out, ['allowed', 'allowed', 'allowed', 'allowed']);
});

test('the Pi extension type-checks, blocks on status 2 and reports result texts', () => {
  const { b, pi } = compiledShims();
  const script = `
    const { default: register } = await import(${JSON.stringify(pi)});
    const handlers = {};
    register({ on: (name, fn) => { handlers[name] = fn; } });
    const out = [];
    for (const input of [{ command: 'rm -rf ~' }, { path: 'x.md' }]) {
      out.push((await handlers.tool_call({ type: 'tool_call', toolName: 'bash', toolCallId: '1', input }, {})) ?? null);
    }
    await handlers.tool_result({ type: 'tool_result', toolName: 'read', toolCallId: '2', input: {}, isError: false,
      content: [{ type: 'text', text: 'one' }, { type: 'image', data: '', mimeType: 'image/png' }, { type: 'text', text: 'two' }] });
    console.log(JSON.stringify(out));`;
  const { out, calls } = drive(b, script);
  assert.deepEqual(out, [{ block: true, reason: 'Tarv blocked this call (guardrails): destructive' }, null]);
  assert.deepEqual(calls.map((c) => [c.args.join(' '), JSON.parse(c.input)]), [
    ['hook --harness pi', { tool: 'bash', command: 'rm -rf ~' }],
    ['hook --harness pi', { tool: 'bash', path: 'x.md' }],
    ['hook --post --harness pi', { tool: 'read', result: 'one\ntwo' }],
  ]);
  assert.deepEqual(drive(b, script, { TARV_BIN: path.join(b.dir, 'missing') }).out, [null, null]);
});

test('the settings type check catches what Claude Code would not accept', () => {
  const good = { hooks: { PreToolUse: [{ matcher: '*', hooks: [{ type: 'command', command: 'tarv hook', timeout: 10, onFailure: 'block' }] }] } };
  assertSettingsType(JSON.stringify(good));
  for (const bad of [
    { hooks: { PreToolUse: [{ matcher: '*', hooks: [{ type: 'command', command: 'tarv hook', onFailure: 'stop' }] }] } },
    { hooks: { PreToolUse: [{ matcher: '*', hooks: [{ type: 'command', command: 'tarv hook', onfailure: 'block' }] }] } },
    { hooks: { PreToolUse: [{ matcher: '*', hooks: [{ type: 'command', command: 'tarv hook', timeout: '10' }] }] } },
  ]) {
    assert.throws(() => assertSettingsType(JSON.stringify(bad)), /TS2\d{3}/, JSON.stringify(bad));
  }
});

test('Claude Code entries written by an earlier init are brought up to every tool and fail-closed', () => {
  const b = box();
  fs.mkdirSync(path.join(b.proj, '.claude'));
  const settingsPath = path.join(b.proj, '.claude', 'settings.json');
  const old = (args) => ({ matcher: 'Bash|Read|Edit|Write|MultiEdit|WebFetch', hooks: [{ type: 'command', command: `${bin} ${args}`, timeout: 10 }] });
  const mine = { matcher: 'Bash', hooks: [{ type: 'command', command: 'echo mine' }] };
  fs.writeFileSync(settingsPath, JSON.stringify({ hooks: { PreToolUse: [mine, old('hook')], PostToolUse: [old('hook --post')] } }));
  const r = init(b, ['claude-code']);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /  updated       \.claude\/settings\.json  \(Tarv hooks now reach every tool\)\n/);
  const text = fs.readFileSync(settingsPath, 'utf8');
  const got = JSON.parse(text);
  assert.deepEqual(got.hooks.PreToolUse, [mine, { matcher: '*', hooks: [{ ...old('hook').hooks[0], onFailure: 'block' }] }]);
  assert.deepEqual(got.hooks.PostToolUse, [{ ...old('hook --post'), matcher: '*' }]);
  assertSettingsType(text);
  assert.match(init(b, ['claude-code']).stdout, /exists        \.claude\/settings\.json  \(Tarv PreToolUse hook already present\)/);
});

test("only an entry that runs this tarv's hook is the gate's: look-alikes are kept and the gate's entry added", () => {
  const b = box();
  fs.mkdirSync(path.join(b.home, 'bin'));
  const webhook = path.join(b.home, 'bin', 'starvation-webhook.sh');
  fs.writeFileSync(webhook, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  fs.mkdirSync(path.join(b.proj, 'tarvik', 'ci', 'hooks'), { recursive: true });
  fs.writeFileSync(path.join(b.proj, 'tarvik', 'ci', 'hooks', 'check.sh'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  const theirs = [
    { matcher: 'Bash', hooks: [{ type: 'command', command: '$HOME/bin/starvation-webhook.sh', timeout: 5 }] },
    { matcher: 'Edit|Write', hooks: [{ type: 'command', command: 'tarvik/ci/hooks/check.sh hook' }] },
  ];
  const theirPost = { matcher: 'Bash', hooks: [{ type: 'command', command: `${webhook} --post` }] };
  fs.mkdirSync(path.join(b.proj, '.claude'));
  const settingsPath = path.join(b.proj, '.claude', 'settings.json');
  fs.writeFileSync(settingsPath, JSON.stringify({ hooks: { PreToolUse: theirs, PostToolUse: [theirPost] } }));
  const r = init(b, ['claude-code']);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /  updated       \.claude\/settings\.json  \(Tarv PreToolUse and PostToolUse hooks\)\n/);
  assert.match(r.stdout, /✓ Tarv is wired into Claude Code for this project\.\n/);
  const got = JSON.parse(fs.readFileSync(settingsPath, 'utf8'));
  assert.deepEqual(got.hooks.PreToolUse, [...theirs, { matcher: '*', hooks: [{ type: 'command', command: `${bin} hook`, timeout: 10, onFailure: 'block' }] }]);
  assert.deepEqual(got.hooks.PostToolUse, [theirPost, { matcher: '*', hooks: [{ type: 'command', command: `${bin} hook --post`, timeout: 10 }] }]);
});

test("the gate's own entry is recognised by its path or by the search path, and not added twice", () => {
  const cases = [
    // [the command of the pre-tool entry (the post-tool one adds --post), extra PATH folder with a tarv in it, recognised]
    [`${bin} hook`, false, true],
    [`TARV_HOOK_MODE=guardrails '${bin}' hook 2>>/dev/null`, false, true],
    ['tarv hook', true, true],
    ['"$TOOLS/tarv" hook', true, true],
    ['tarv hook', false, false],  // no tarv on the search path: the entry runs nothing
    [`${bin} hookd`, false, false],
    [`${bin} hook || true`, false, false],  // its blocking status is lost
    [`echo ${bin} hook`, false, false],
  ];
  for (const [command, withPath, recognised] of cases) {
    const b = box();
    const tools = path.join(b.dir, 'tools');
    fs.mkdirSync(tools);
    fs.symlinkSync(bin, path.join(tools, 'tarv'));
    const entry = (cmd) => ({ matcher: '*', hooks: [{ type: 'command', command: cmd, timeout: 10, onFailure: 'block' }] });
    const settings = { hooks: { PreToolUse: [entry(command)], PostToolUse: [{ matcher: '*', hooks: [{ type: 'command', command: `${bin} hook --post`, timeout: 10 }] }] } };
    fs.mkdirSync(path.join(b.proj, '.claude'));
    const settingsPath = path.join(b.proj, '.claude', 'settings.json');
    const text = `${JSON.stringify(settings, null, 2)}\n`;
    fs.writeFileSync(settingsPath, text);
    fs.writeFileSync(path.join(b.proj, '.tarv.json'), '{"mode":"guardrails"}\n');
    const PATH = withPath ? `${tools}:/usr/bin:/bin` : '/usr/bin:/bin';
    const r = init(b, ['claude-code'], { PATH, TOOLS: tools });
    assert.equal(r.status, 0, r.stderr);
    if (recognised) {
      assert.match(r.stdout, /  exists        \.claude\/settings\.json  \(Tarv PreToolUse hook already present\)\n[^]*✓ Already set up for Claude Code — nothing to change\.\n/, command);
      assert.equal(fs.readFileSync(settingsPath, 'utf8'), text, command);
    } else {
      assert.match(r.stdout, /  updated       \.claude\/settings\.json  \(Tarv PreToolUse hook\)\n[^]*✓ Tarv is wired into Claude Code for this project\.\n/, command);
      const got = JSON.parse(fs.readFileSync(settingsPath, 'utf8'));
      assert.deepEqual(got.hooks.PreToolUse, [entry(command), entry(`${bin} hook`)], command);
    }
  }
});
