// What leaves the database: the audit listing, the HTML report (opened in headless
// Chromium), the JSONL export to files, pipes and links, and tamper-test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, lstatSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { scratch, tarv, appendN, appendEntries, sql, bin, cleanEnv } from './lib/audit_env.mjs';

const entries = [
  { at_ms: 0, tool: 'read_file', decision: 'allow', outcome: 'executed', reason: '', principal: '' },
  { at_ms: 86399999, tool: 'run_command', decision: 'deny', outcome: 'denied', reason: 'missing_capability:proc.exec', principal: 'alice' },
  { at_ms: -1, tool: '<b>"x" & \'y\'</b>', decision: 'allow', outcome: 'contained', reason: '<script>alert(1)</script>', principal: 'o\'neil <o@x>' },
];

// Loads the report in an iframe of a harness page (same origin thanks to
// --allow-file-access-from-files) and reports what the browser made of it. Every host name
// resolves to nothing and the proxy is a closed local port: no test reaches the network.
function inChromium(dir, page) {
  const harness = join(dir, 'harness.html');
  writeFileSync(harness, `<!DOCTYPE html><html><body><pre id="out">pending</pre>
<iframe id="f" src="${page}"></iframe>
<script>
const f = document.getElementById('f');
f.addEventListener('load', () => {
  const w = f.contentWindow, d = w.document;
  const banner = d.querySelector('.banner');
  document.getElementById('out').textContent = JSON.stringify({
    resources: w.performance.getEntriesByType('resource').map((e) => e.name),
    rows: [...d.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
    title: d.title,
    banner: banner && banner.textContent,
    bannerBg: banner && w.getComputedStyle(banner).backgroundColor,
    scripts: d.scripts.length,
    height: d.body.scrollHeight,
  });
});
</script></body></html>`);
  const r = spawnSync('chromium', [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run',
    `--user-data-dir=${join(dir, 'chromium-profile')}`, '--allow-file-access-from-files',
    '--proxy-server=127.0.0.1:9', '--host-resolver-rules=MAP * ~NOTFOUND', '--virtual-time-budget=5000',
    '--dump-dom', `file://${harness}`,
  ], { encoding: 'utf8', timeout: 120000 });
  const m = /<pre id="out">(.*?)<\/pre>/s.exec(r.stdout);
  assert.ok(m, `chromium gave no result: ${r.stderr.slice(-2000)}`);
  return JSON.parse(m[1].replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'));
}

test('the HTML report renders in Chromium with one row per record and loads nothing', (t) => {
  const s = scratch(t);
  appendEntries(s.env, entries);
  appendN(s.env, 4);
  const out = join(s.dir, 'report.html');
  let r = tarv(['report', out], s.env);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, `tarv report: wrote 7 record(s) to ${out} (verify: OK)\n`);
  let seen = inChromium(s.dir, 'report.html');
  assert.equal(seen.title, 'Tarv — audit report');
  assert.deepEqual(seen.resources, []);
  assert.equal(seen.scripts, 0);
  assert.equal(seen.rows.length, 7);
  assert.ok(seen.height > 300);
  assert.equal(seen.banner, '✓ Chain intact — 7 record(s) verified; nothing was altered.');
  assert.equal(seen.bannerBg, 'rgb(220, 252, 231)');
  const hash1 = sql(s.db, 'SELECT hash FROM audit WHERE id = 1').trim();
  assert.deepEqual(seen.rows[0], ['1', '1970-01-01 00:00:00Z', 'anonymous', 'read_file', 'allow', 'executed', '—', `${hash1.slice(0, 12)}…`]);
  assert.deepEqual(seen.rows[1].slice(0, 7), ['2', '1970-01-01 23:59:59Z', 'alice', 'run_command', 'deny', 'denied', 'missing_capability:proc.exec']);
  // Hostile texts arrive as text, not markup.
  assert.deepEqual(seen.rows[2].slice(1, 7), ['1969-12-31 23:59:59Z', 'o\'neil <o@x>', '<b>"x" & \'y\'</b>', 'allow', 'contained', '<script>alert(1)</script>']);

  // The detector is not blind: a page that does load something shows it.
  const bad = readFileSync(out, 'utf8').replace('</main>', '<img src="http://example.invalid/x.png"></main>');
  writeFileSync(join(s.dir, 'bad.html'), bad);
  assert.deepEqual(inChromium(s.dir, 'bad.html').resources, ['http://example.invalid/x.png']);

  // A tampered log still lists every record under the red banner.
  sql(s.db, "UPDATE audit SET outcome = 'executed' WHERE id = 2");
  r = tarv(['report', out], s.env);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, `tarv report: wrote 7 record(s) to ${out} (verify: FAILED)\n`);
  seen = inChromium(s.dir, 'report.html');
  assert.equal(seen.rows.length, 7);
  assert.equal(seen.banner, '✕ Tampering detected — audit record 2 tampered: hash mismatch');
  assert.equal(seen.bannerBg, 'rgb(254, 226, 226)');
});

test('report and export write their default files in the current folder', (t) => {
  const s = scratch(t);
  appendEntries(s.env, entries);
  writeFileSync(join(s.dir, 'tarv-audit.jsonl'), 'old\n');
  let r = tarv(['export'], s.env, { cwd: s.dir });
  assert.equal(r.stdout, 'tarv export: wrote 3 record(s) to tarv-audit.jsonl (JSONL)\n');
  r = tarv(['report'], s.env, { cwd: s.dir });
  assert.equal(r.stdout, 'tarv report: wrote 3 record(s) to tarv-audit.html (verify: OK)\n');
  assert.ok(readFileSync(join(s.dir, 'tarv-audit.html'), 'utf8').startsWith('<!DOCTYPE html>\n'));

  // The export agrees with what the sqlite3 shell reads from the database.
  const lines = readFileSync(join(s.dir, 'tarv-audit.jsonl'), 'utf8').split('\n');
  assert.equal(lines.pop(), '');
  const rows = JSON.parse(spawnSync('sqlite3', ['-json', s.db, 'SELECT * FROM audit ORDER BY id'], { encoding: 'utf8' }).stdout);
  assert.equal(lines.length, rows.length);
  lines.forEach((line, i) => {
    const obj = JSON.parse(line);
    assert.deepEqual(Object.keys(obj), ['at_ms', 'decision', 'hash', 'id', 'outcome', 'prev_hash', 'principal', 'reason', 'tool', 'ts']);
    const { ts, ...rest } = obj;
    assert.deepEqual(rest, rows[i]);
    assert.equal(line, JSON.stringify(obj));
  });
  assert.equal(JSON.parse(lines[2]).ts, '1969-12-31 23:59:59Z');

  // An empty log exports the empty text.
  const e = scratch(t);
  appendN(e.env, 0);
  tarv(['export', join(e.dir, 'x.jsonl')], e.env);
  assert.equal(readFileSync(join(e.dir, 'x.jsonl'), 'utf8'), '');
});

test('audit lists records as text and as JSON', (t) => {
  const s = scratch(t);
  appendN(s.env, 0);
  assert.equal(tarv(['audit'], s.env).stdout, `tarv audit: no records in ${s.db}\n`);
  assert.equal(tarv(['audit', '--json'], s.env).stdout, '{"count":0,"keyed":false,"records":[],"verified":true}\n');

  appendEntries(s.env, entries.slice(0, 2));
  appendEntries(s.env, [{ at_ms: 5, tool: 't', decision: 'allowed!', outcome: 'something-long', reason: '', principal: '' }]);
  const hashes = sql(s.db, 'SELECT hash FROM audit ORDER BY id').trim().split('\n');
  const r = tarv(['audit'], s.env);
  assert.equal(r.stdout, [
    `tarv audit: 3 records in ${s.db}`,
    `  #1    allow  executed  read_file  ${hashes[0].slice(0, 16)}…`,
    `  #2    deny   denied    run_command [missing_capability:proc.exec]  ${hashes[1].slice(0, 16)}…`,
    `  #3    allowed! something-long t  ${hashes[2].slice(0, 16)}…`,
    '',
  ].join('\n'));

  // Texts from agents cannot forge listing lines or drive the terminal.
  const e = scratch(t);
  appendEntries(e.env, [{ at_ms: 1, tool: 'x\n  #9    allow  executed  y', decision: 'allow', outcome: 'executed', reason: '\u001b[2J\u009b1m\t', principal: '' }]);
  const listing = tarv(['audit'], e.env).stdout.split('\n');
  assert.equal(listing.length, 3);
  assert.match(listing[1], /^  #1    allow  executed  x\\n  #9    allow  executed  y \[\\u\{1b\}\[2J\\u\{9b\}1m\\t\]  [0-9a-f]{16}…$/);

  sql(s.db, "UPDATE audit SET tool = 'x' WHERE id = 1");
  const j = tarv(['audit', 'x', '--json'], { ...s.env });
  assert.equal(j.status, 0);
  const obj = JSON.parse(j.stdout);
  assert.equal(j.stdout, JSON.stringify(obj) + '\n');
  assert.equal(obj.verified, false);
  assert.equal(obj.count, 3);
  assert.deepEqual(obj.records[1], { at_ms: 86399999, decision: 'deny', hash: hashes[1].slice(0, 16), id: 2, outcome: 'denied', principal: 'alice', reason: 'missing_capability:proc.exec', tool: 'run_command' });
  const keyed = scratch(t);
  appendN({ ...keyed.env, TARV_AUDIT_KEY: '11'.repeat(16) }, 1);
  assert.match(tarv(['audit', '--json'], { ...keyed.env, TARV_AUDIT_KEY: '11'.repeat(16) }).stdout, /"keyed":true/);
});

test('tamper-test edits the newest record and shows that verify catches it', (t) => {
  const s = scratch(t);
  // Never on the default log.
  let r = tarv(['tamper-test'], {}, { cwd: s.dir });
  assert.equal(r.status, 1);
  assert.match(r.stderr, /^Error: tarv tamper-test: refusing to run without TARV_AUDIT_DB/);
  assert.equal(existsSync(join(s.dir, 'tarv-audit.db')), false);

  r = tarv(['tamper-test'], s.env);
  assert.equal(r.stdout, '{"error":"audit log is empty — run the mission first","ok":true,"tampered":false}\n');

  appendEntries(s.env, entries.slice(0, 2));
  r = tarv(['tamper-test'], s.env);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, '{"count_before":2,"edited_id":2,"message":"TAMPERING DETECTED — audit record 2 tampered: hash mismatch","now":"allow/executed","ok":false,"tampered":true,"was":"deny/denied"}\n');
  assert.equal(tarv(['verify'], s.env).status, 1);

  const u = scratch(t);
  appendEntries(u.env, entries.slice(0, 1));
  r = tarv(['tamper-test'], u.env);
  assert.equal(r.stdout, '{"count":1,"edited_id":1,"message":"verify unexpectedly passed — tampering NOT detected","ok":true,"tampered":true}\n');
});

test('output paths that are not regular files are written through, not replaced', async (t) => {
  const s = scratch(t);
  appendEntries(s.env, entries);
  const expected = tarv(['export', join(s.dir, 'plain.jsonl')], s.env);
  assert.equal(expected.status, 0);
  const jsonl = readFileSync(join(s.dir, 'plain.jsonl'), 'utf8');

  // A FIFO: its reader gets the export, and the FIFO stays a FIFO.
  const fifo = join(s.dir, 'pipe');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  const reader = spawn('cat', [fifo], { stdio: ['ignore', 'pipe', 'inherit'] });
  const readerDone = once(reader, 'exit');
  let got = '';
  reader.stdout.on('data', (d) => (got += d));
  const r = await new Promise((resolve) => {
    const p = spawn(bin, ['export', fifo], { env: cleanEnv(s.env), stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', (status) => resolve({ status, out }));
  });
  await readerDone;
  assert.equal(r.status, 0);
  assert.equal(got, jsonl);
  assert.ok(lstatSync(fifo).isFIFO());

  // A symbolic link: its target gets the new content and the link still points to it.
  const target = join(s.dir, 'target.jsonl');
  writeFileSync(target, 'stale\n');
  const link = join(s.dir, 'link.jsonl');
  symlinkSync(target, link);
  assert.equal(tarv(['export', link], s.env).status, 0);
  assert.ok(lstatSync(link).isSymbolicLink());
  assert.equal(readlinkSync(link), target);
  assert.equal(readFileSync(target, 'utf8'), jsonl);
  // The report through a link likewise; a dangling link gets its target created.
  const page = join(s.dir, 'report-target.html');
  symlinkSync(page, join(s.dir, 'report.html'));
  assert.equal(tarv(['report', join(s.dir, 'report.html')], s.env).status, 0);
  assert.ok(lstatSync(join(s.dir, 'report.html')).isSymbolicLink());
  assert.ok(readFileSync(page, 'utf8').startsWith('<!DOCTYPE html>\n'));

  // Piped to jq through a standard-output link (what /dev/stdout is): every line arrives.
  const stdoutLink = join(s.dir, 'stdout');
  symlinkSync('/proc/self/fd/1', stdoutLink);
  const piped = spawnSync('sh', ['-c', `"$TARV" export "$OUT" | jq -c .tool`], {
    env: cleanEnv({ ...s.env, TARV: bin, OUT: stdoutLink }),
    encoding: 'utf8',
  });
  assert.equal(piped.status, 0, piped.stderr);
  assert.equal(piped.stdout, entries.map((e) => JSON.stringify(e.tool)).join('\n') + '\n');
  // The summary would be read as data there: it goes to standard error.
  assert.equal(piped.stderr, `tarv export: wrote 3 record(s) to ${stdoutLink} (JSONL)\n`);
  assert.ok(lstatSync(stdoutLink).isSymbolicLink());
  // Appended to a file through the same link: what the file held stays, and the export
  // follows it.
  const appended = join(s.dir, 'appended.jsonl');
  writeFileSync(appended, 'earlier\n');
  const more = spawnSync('sh', ['-c', `"$TARV" export "$OUT" >> "$FILE"`], {
    env: cleanEnv({ ...s.env, TARV: bin, OUT: stdoutLink, FILE: appended }),
    encoding: 'utf8',
  });
  assert.equal(more.status, 0, more.stderr);
  assert.equal(readFileSync(appended, 'utf8'), 'earlier\n' + jsonl);
  assert.equal(more.stderr, `tarv export: wrote 3 record(s) to ${stdoutLink} (JSONL)\n`);

  // The public key of anchor-keygen through a link.
  const pubTarget = join(s.dir, 'keys.pub');
  writeFileSync(pubTarget, '');
  symlinkSync(pubTarget, join(s.dir, 'anchor.key.pub'));
  assert.equal(tarv(['anchor-keygen', join(s.dir, 'anchor.key')], s.env).status, 0);
  assert.ok(lstatSync(join(s.dir, 'anchor.key.pub')).isSymbolicLink());
  assert.equal(readFileSync(pubTarget).length, 32);
});
