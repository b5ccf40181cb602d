// The hook gate's configuration layers with real files: the project's .tarv.json and
// what it extends, the user's file, TARV_MAX_PROFILE, and the rule that keeps the agent
// from editing its own gate.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const bin = process.env.TARV_TEST_BIN;

function sandbox() {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-hookcfg-')));
  const box = { dir, ws: path.join(dir, 'ws'), home: path.join(dir, 'home'), db: path.join(dir, 'audit.db') };
  box.userFile = path.join(box.home, '.config', 'tarv', 'config.json');
  fs.mkdirSync(box.ws);
  fs.mkdirSync(path.dirname(box.userFile), { recursive: true });
  return box;
}

const put = (file, value) => {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, typeof value === 'string' ? value : JSON.stringify(value));
};

function hook(box, event, extraEnv = {}, args = []) {
  const env = { PATH: process.env.PATH, HOME: box.home, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db, ...extraEnv };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  return spawnSync(bin, ['hook', ...args], { input: JSON.stringify(event), env, cwd: box.ws, encoding: 'utf8' });
}

const bash = (command) => ({ tool_name: 'Bash', tool_input: { command } });
const write = (file_path) => ({ tool_name: 'Write', tool_input: { file_path, content: '{}' } });
const fetch = (url) => ({ tool_name: 'WebFetch', tool_input: { url, prompt: 'p' } });
const denied = (mode, reason) => [2, `Tarv blocked this call (${mode}): ${reason}\n`];
const ok = [0, ''];
const outcome = (r) => [r.status, r.stderr];

test('with no configuration: ride-along, reviewer capabilities, fetches unchecked', () => {
  const box = sandbox();
  assert.deepEqual(outcome(hook(box, bash('rm -rf /'))), ok);
  assert.deepEqual(outcome(hook(box, fetch('https://anywhere.example/'), {}, ['--mode', 'guardrails'])), ok);
  assert.deepEqual(outcome(hook(box, write('a.txt'), {}, ['--mode', 'containment'])), denied('containment', 'missing_capability:fs.write'));
  assert.deepEqual(outcome(hook(box, { tool_name: 'Read', tool_input: { file_path: 'a' } }, {}, ['--mode', 'containment'])), ok);
});

test('project file sets the mode and extends bases inside the workspace', () => {
  const box = sandbox();
  put(path.join(box.ws, 'policy', 'team.json'), { mode: 'containment', profile: 'ops', egress: ['api.example.com'] });
  put(path.join(box.ws, 'policy', 'strict.json'), { extends: ['team.json'], capabilities: ['fs.read', 'net.outbound'] });
  put(path.join(box.ws, '.tarv.json'), { extends: ['policy/strict.json'], egress: [' Docs.Example.COM ', ''] });
  assert.deepEqual(outcome(hook(box, bash('ls'))), denied('containment', 'missing_capability:proc.exec'));
  assert.deepEqual(outcome(hook(box, fetch('https://docs.example.com/x'))), ok);
  assert.deepEqual(outcome(hook(box, fetch('https://api.example.com/x'))),
    denied('containment', "egress_denied:host 'api.example.com' is not on the egress allowlist"));
});

function records(db) {
  if (!fs.existsSync(db)) return [];
  const r = spawnSync('sqlite3', ['-json', db, 'SELECT tool, decision, outcome, reason FROM audit ORDER BY id'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim() ? JSON.parse(r.stdout).map((x) => [x.tool, x.decision, x.outcome, x.reason]) : [];
}

test('a broken configuration blocks every call, in every mode, and is recorded', () => {
  const box = sandbox();
  const project = path.join(box.ws, '.tarv.json');
  const cases = [
    ['{"mode": guardrails-token}', /^invalid config JSON: parse error at line 1, column \d+: syntax error while parsing value - invalid literal$/],
    [{ extends: ['.tarv.json'] }, new RegExp(`^\`extends\` cycle through ${path.join(box.ws, '.tarv.json').replace(/[.]/g, '\\.')}$`)],
    [{ mode: 'guardrails', Profile: 'ops' }, /^unknown config key "Profile" \(known: extends, mode, profile, capabilities, egress\)$/],
    [{ extends: [path.join(box.dir, 'elsewhere.json')] }, /^`extends` entry .*elsewhere\.json lies outside the workspace and the user configuration folder$/],
    [{ mode: 'strict' }, /^unknown mode "strict"$/],
    // The fault that dropped a containment project to ride-along: one byte appended.
    [JSON.stringify({ mode: 'containment', profile: 'builder' }) + 'x', /^invalid config JSON: parse error at line 1, column \d+: .*expected end of input$/],
  ];
  put(path.join(box.dir, 'elsewhere.json'), { mode: 'ride-along' });
  const want = [];
  for (const [content, pattern] of cases) {
    put(project, content);
    for (const [args, mode] of [[[], 'guardrails'], [['--mode', 'ride-along'], 'guardrails'], [['--mode', 'containment'], 'containment']]) {
      const r = hook(box, bash('ls'), {}, args);
      assert.equal(r.status, 2, r.stderr);
      const prefix = `Tarv blocked this call (${mode}): gate-config-broken: ${project}: `;
      assert.ok(r.stderr.startsWith(prefix), r.stderr);
      assert.ok(r.stderr.endsWith('\n') && r.stderr.split('\n').length === 2, r.stderr);
      assert.match(r.stderr.slice(prefix.length, -1), pattern);
      assert.ok(!r.stderr.includes('guardrails-token'), 'the file content must not be echoed');
      want.push(['Bash', 'deny', 'blocked', r.stderr.slice(`Tarv blocked this call (${mode}): `.length, -1)]);
    }
  }
  assert.deepEqual(records(box.db), want);
  // Harnesses that answer in JSON get the block in their own shape.
  put(project, '{');
  const c = spawnSync(bin, ['hook', '--harness', 'cursor'], {
    input: JSON.stringify({ hook_event_name: 'beforeShellExecution', command: 'ls' }),
    env: { PATH: process.env.PATH, HOME: box.home, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db }, encoding: 'utf8',
  });
  assert.equal(c.status, 0);
  assert.equal(JSON.parse(c.stdout).permission, 'deny');
  assert.match(JSON.parse(c.stdout).agent_message, /^Tarv blocked this call \(guardrails\): gate-config-broken: /);
});

test('a user file, a dangling link or a folder in place of a file is broken too; hookd refuses to start', () => {
  const box = sandbox();
  const project = path.join(box.ws, '.tarv.json');
  const cases = [
    [() => put(box.userFile, '{"mode":'), box.userFile, /^invalid config JSON: /],
    [() => fs.symlinkSync(path.join(box.dir, 'nowhere.json'), project), project, /^reading .*\.tarv\.json: No such file or directory$/],
    [() => fs.mkdirSync(project), project, /^reading .*\.tarv\.json: Is a directory$/],
  ];
  for (const [make, file, pattern] of cases) {
    fs.rmSync(project, { recursive: true, force: true });
    fs.rmSync(box.userFile, { force: true });
    make();
    const r = hook(box, bash('ls'));
    const prefix = `Tarv blocked this call (guardrails): gate-config-broken: ${file}: `;
    assert.equal(r.status, 2, r.stderr);
    assert.ok(r.stderr.startsWith(prefix), r.stderr);
    assert.match(r.stderr.slice(prefix.length, -1), pattern);

    const d = spawnSync(bin, ['hookd'], {
      env: { PATH: process.env.PATH, HOME: box.home, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db,
             TARV_HOOKD_SOCK: path.join(box.dir, 'd.sock') },
      encoding: 'utf8', timeout: 10000,
    });
    assert.equal(d.status, 1, d.stderr);
    assert.ok(d.stderr.startsWith(`Error: "gate-config-broken: ${file}: `), d.stderr);
    assert.equal(fs.existsSync(path.join(box.dir, 'd.sock')), false);
  }
  // A missing file is no layer at all, not a broken one.
  fs.rmSync(project, { recursive: true, force: true });
  fs.rmSync(box.userFile, { force: true });
  assert.deepEqual(outcome(hook(box, bash('ls'))), ok);
});

test('a cycle through two project bases is refused', () => {
  const box = sandbox();
  put(path.join(box.ws, 'a.json'), { extends: ['b.json'], mode: 'guardrails' });
  put(path.join(box.ws, 'b.json'), { extends: ['a.json'] });
  put(path.join(box.ws, '.tarv.json'), { extends: ['a.json'] });
  const r = hook(box, bash('ls'));
  assert.equal(r.stderr, `Tarv blocked this call (guardrails): gate-config-broken: ${path.join(box.ws, '.tarv.json')}: \`extends\` cycle through ${path.join(box.ws, 'a.json')}\n`);
  assert.equal(r.status, 2);
});

test('project bases may come from the user configuration folder', () => {
  const box = sandbox();
  put(path.join(path.dirname(box.userFile), 'team.json'), { mode: 'guardrails' });
  put(path.join(box.ws, '.tarv.json'), { extends: [path.join(path.dirname(box.userFile), 'team.json')] });
  assert.deepEqual(outcome(hook(box, bash('rm -rf ~'))), denied('guardrails', 'destructive_command:rm-rf-root'));
});

test('the user file is a ceiling the project file cannot loosen', () => {
  const box = sandbox();
  put(box.userFile, { profile: 'builder', mode: 'guardrails', egress: ['docs.example.com'] });
  put(path.join(box.ws, '.tarv.json'), { mode: 'ride-along', profile: 'ops', egress: ['docs.example.com', 'evil.example.net'] });
  // The user's mode wins over the looser project mode; ops is cut back to builder.
  assert.deepEqual(outcome(hook(box, bash('mkfs.ext4 /dev/sda1'))), denied('guardrails', 'destructive_command:mkfs'));
  assert.deepEqual(outcome(hook(box, fetch('https://evil.example.net/'))),
    denied('guardrails', "egress_denied:host 'evil.example.net' is not on the egress allowlist"));
  assert.deepEqual(outcome(hook(box, bash('ls'), {}, ['--mode', 'containment'])), denied('containment', 'missing_capability:proc.exec'));
  // The environment tightens too, and cannot loosen either.
  assert.deepEqual(outcome(hook(box, write('x.txt'), { TARV_PROFILE: 'reviewer' }, ['--mode', 'containment'])),
    denied('containment', 'missing_capability:fs.write'));
  assert.deepEqual(outcome(hook(box, bash('ls'), { TARV_PROFILE: 'ops' }, ['--mode', 'containment'])),
    denied('containment', 'missing_capability:proc.exec'));
});

test('TARV_MAX_PROFILE caps every layer', () => {
  const box = sandbox();
  put(path.join(box.ws, '.tarv.json'), { mode: 'containment', profile: 'ops' });
  assert.deepEqual(outcome(hook(box, bash('ls'))), ok);
  assert.deepEqual(outcome(hook(box, bash('ls'), { TARV_MAX_PROFILE: ' Builder ' })), denied('containment', 'missing_capability:proc.exec'));
  assert.deepEqual(outcome(hook(box, write('w.txt'), { TARV_MAX_PROFILE: 'reviewer' })), denied('containment', 'missing_capability:fs.write'));
});

test('an egress list that is present but empty allows no host', () => {
  const box = sandbox();
  const url = fetch('https://docs.example.com/');
  const none = "egress_denied:host 'docs.example.com' is not on the egress allowlist";
  assert.deepEqual(outcome(hook(box, url, {}, ['--mode', 'guardrails'])), ok);
  assert.deepEqual(outcome(hook(box, url, { TARV_EGRESS_ALLOW: ' , ,' }, ['--mode', 'guardrails'])), denied('guardrails', none));
  put(path.join(box.ws, '.tarv.json'), { egress: [] });
  assert.deepEqual(outcome(hook(box, url, {}, ['--mode', 'guardrails'])), denied('guardrails', none));
  // Clamping that empties the project's list leaves it empty, not unset.
  put(path.join(box.ws, '.tarv.json'), { egress: ['docs.example.com'] });
  put(box.userFile, { egress: ['other.example.org'] });
  assert.deepEqual(outcome(hook(box, url, {}, ['--mode', 'guardrails'])), denied('guardrails', none));
  // The environment's hosts override the project's.
  fs.rmSync(box.userFile);
  assert.deepEqual(outcome(hook(box, url, { TARV_EGRESS_ALLOW: ' OTHER.example.org ,' }, ['--mode', 'guardrails'])), denied('guardrails', none));
});

test('the gate files cannot be written by the agent outside ride-along', () => {
  const box = sandbox();
  put(path.join(box.ws, '.tarv.json'), { mode: 'guardrails' });
  put(box.userFile, { profile: 'builder' });
  fs.mkdirSync(path.join(box.ws, 'sub'));
  fs.symlinkSync(path.join(box.ws, '.tarv.json'), path.join(box.ws, 'sub', 'alias.json'));
  const protectedTargets = [
    '.tarv.json', './sub/../.tarv.json', path.join(box.ws, '.tarv.json'), 'sub/alias.json',
    '.claude/settings.json', '.claude/settings.local.json', '.pi/extensions/tarv.ts', '.opencode/plugins/tarv.ts',
    box.userFile, path.join(box.home, '.claude', 'settings.json'),
  ];
  for (const target of protectedTargets) {
    for (const tool of ['Write', 'Edit', 'MultiEdit']) {
      const r = hook(box, { tool_name: tool, tool_input: { file_path: target } });
      assert.deepEqual(outcome(r), denied('guardrails', 'guardrails:gate-config-protected'), `${tool} ${target}`);
    }
  }
  const nb = hook(box, { tool_name: 'NotebookEdit', tool_input: { notebook_path: '.tarv.json' } }, {}, ['--mode', 'containment']);
  assert.deepEqual(outcome(nb), denied('containment', 'guardrails:gate-config-protected'));
  // Reading them is fine, and so is writing other files or writing in ride-along.
  assert.deepEqual(outcome(hook(box, { tool_name: 'Read', tool_input: { file_path: '.tarv.json' } })), ok);
  assert.deepEqual(outcome(hook(box, write('tarv.json'))), ok);
  assert.deepEqual(outcome(hook(box, write('.tarv.json'), {}, ['--mode', 'ride-along'])), ok);
  // Other harnesses' write events are covered the same way.
  const cursorless = spawnSync(bin, ['hook', '--harness', 'windsurf'], {
    input: JSON.stringify({ agent_action_name: 'pre_write_code', tool_info: { file_path: path.join(box.ws, '.tarv.json') } }),
    env: { PATH: process.env.PATH, HOME: box.home, TARV_WORKSPACE: box.ws, TARV_AUDIT_DB: box.db },
    encoding: 'utf8',
  });
  assert.deepEqual(outcome(cursorless), denied('guardrails', 'guardrails:gate-config-protected'));
});

test('shell commands that name the gate files are denied outside ride-along', () => {
  const box = sandbox();
  put(path.join(box.ws, 'policy', 'base.json'), { egress: ['docs.example.com'] });
  put(path.join(box.ws, '.tarv.json'), { mode: 'guardrails', extends: ['policy/base.json'] });
  put(box.userFile, { profile: 'ops' });
  const naming = [
    "echo '{\"mode\":\"ride-along\"}' > .tarv.json",
    "sed -i 's/guardrails/ride-along/' .tarv.json",
    `printf '{}' > ${path.join(box.ws, '.tarv.json')}`,
    "echo '{}' > ~/.config/tarv/config.json",
    'cp /dev/null "$HOME/.config/tarv/config.json"',
    `rm ${box.userFile}`,
    "echo '{}' > policy/base.json",
    "echo '{\"disableAllHooks\":true}' > .claude/settings.local.json",
    'cd .claude && mv settings.json settings.old',
    'echo x > .ta""rv.json',
  ];
  for (const command of naming) {
    assert.deepEqual(outcome(hook(box, bash(command))), denied('guardrails', 'guardrails:gate-config-protected'), command);
    assert.deepEqual(outcome(hook(box, bash(command), {}, ['--mode', 'containment'])),
      denied('containment', 'guardrails:gate-config-protected'), command);
  }
  for (const command of ['ls -la', 'cat README.md', 'rm -rf ./build', 'git diff tarv.json']) {
    assert.deepEqual(outcome(hook(box, bash(command))), ok, command);
  }
  assert.deepEqual(outcome(hook(box, bash('echo > .tarv.json'), {}, ['--mode', 'ride-along'])), ok);
  // Claude Code's settings, which can turn every hook off, by tool too.
  for (const file of ['.claude/settings.json', '.claude/settings.local.json']) {
    for (const tool of ['Write', 'Edit']) {
      assert.deepEqual(outcome(hook(box, { tool_name: tool, tool_input: { file_path: file } })),
        denied('guardrails', 'guardrails:gate-config-protected'), `${tool} ${file}`);
    }
  }
});
