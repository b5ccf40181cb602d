// Anchors from outside: `tarv anchor` and `tarv verify` against truncation and rewrites,
// Ed25519 anchors checked with the openssl command line and openssl-signed anchors accepted,
// small-order keys and signatures refused, and the key and anchor settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync, writeFileSync, appendFileSync } from 'node:fs';
import { join } from 'node:path';
import { scratch, tarv, appendN, sql, run } from './lib/audit_env.mjs';

const anchorsOf = (file) => readFileSync(file, 'utf8').split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l));
const message = (a) => [a.seq, a.count, a.head, a.key_fpr, a.at_ms, a.prev, a.scheme].join('\x1f');
// The SubjectPublicKeyInfo prefix of a raw Ed25519 public key (RFC 8410).
const spkiPrefix = Buffer.from('302a300506032b6570032100', 'hex');

function opensslVerify(dir, rawPub, msg, sigHex) {
  writeFileSync(join(dir, 'pub.der'), Buffer.concat([spkiPrefix, rawPub]));
  writeFileSync(join(dir, 'msg.bin'), msg);
  writeFileSync(join(dir, 'sig.bin'), Buffer.from(sigHex, 'hex'));
  return run('openssl', ['pkeyutl', '-verify', '-pubin', '-keyform', 'DER', '-inkey', join(dir, 'pub.der'),
    '-rawin', '-in', join(dir, 'msg.bin'), '-sigfile', join(dir, 'sig.bin')]).stdout;
}

test('unkeyed anchors catch truncation, rewrites and edited anchor files', (t) => {
  const s = scratch(t);
  const file = `${s.db}.anchors`;
  appendN(s.env, 0);
  let r = tarv(['anchor'], s.env);
  assert.equal(r.status, 0);
  assert.equal(r.stdout, `tarv anchor: wrote anchor #1 (sha256, count=0, head=…, key=unkeyed) to ${file}\n`);
  assert.equal(r.stderr, 'tarv: note — the anchor is UNKEYED (SHA-256). Set TARV_ANCHOR_KEY (Ed25519, auditor-verifiable) or TARV_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n');
  assert.equal(statSync(file).mode & 0o777, 0o600);
  appendN(s.env, 5);
  r = tarv(['verify'], s.env);
  assert.equal(r.stdout.split('\n')[1], `tarv verify: anchor OK (sha256) — head matches anchor #1 (count=0, ${file})`);

  r = tarv(['anchor'], s.env);
  const head = sql(s.db, 'SELECT hash FROM audit WHERE id = 5').trim();
  assert.equal(r.stdout, `tarv anchor: wrote anchor #2 (sha256, count=5, head=${head.slice(0, 16)}…, key=unkeyed) to ${file}\n`);
  const [a1, a2] = anchorsOf(file);
  assert.deepEqual(Object.keys(a2), ['at_ms', 'count', 'head', 'key_fpr', 'prev', 'scheme', 'seq', 'sig']);
  assert.equal(a2.prev, a1.sig);
  assert.equal(a2.head, head);
  appendN(s.env, 2);
  assert.equal(tarv(['verify'], s.env).status, 0);

  // Blank lines between anchors are not counted.
  const text = readFileSync(file, 'utf8');
  writeFileSync(file, text.replace('\n', '\n\n   \r\n'));
  assert.equal(tarv(['verify'], s.env).status, 0);

  sql(s.db, 'DELETE FROM audit WHERE id > 3');
  r = tarv(['verify'], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'tarv verify: FAILED — audit records 4 to 7 deleted: ids missing\n');
  // With the id counter set back as well the chain alone shows nothing; the anchor does.
  sql(s.db, "UPDATE sqlite_sequence SET seq = 3 WHERE name = 'audit'");
  r = tarv(['verify'], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stdout, `tarv verify: OK — 3 records, audit chain intact (${s.db})\n`);
  assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — audit truncated: 5 records anchored at seq 2, only 3 present\n');

  // Removing the first anchor line breaks the numbering.
  writeFileSync(file, text.split('\n').slice(1).join('\n'));
  r = tarv(['verify'], s.env);
  assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — anchor log: out-of-order seq at line 1 (got 2, expected 1)\n');
});

test('rewriting history and recomputing the chain is caught by the anchor', (t) => {
  const s = scratch(t);
  appendN(s.env, 4);
  tarv(['anchor'], s.env);
  // An attacker turns the refusal in row 1 into an allowed call and recomputes every later hash with the documented algorithm.
  const rewrite = `
import sqlite3, hashlib, sys
con = sqlite3.connect(sys.argv[1])
con.execute("UPDATE audit SET decision = 'allow', outcome = 'executed' WHERE id = 1")
prev = ''
for (i, at, tool, dec, outc, rsn, pr) in con.execute('SELECT id, at_ms, tool, decision, outcome, reason, principal FROM audit ORDER BY id').fetchall():
    msg = ('\\x1f'.join([str(at), tool, dec, outc, rsn] + ([pr] if pr else [])) + '\\x1e' + prev).encode()
    h = hashlib.sha256(msg).hexdigest()
    con.execute('UPDATE audit SET prev_hash = ?, hash = ? WHERE id = ?', (prev, h, i))
    prev = h
con.commit()
`;
  run('python3', ['-c', rewrite, s.db]);
  const r = tarv(['verify'], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stdout, `tarv verify: OK — 4 records, audit chain intact (${s.db})\n`);
  assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — audit history rewritten: record #4 no longer matches the anchored head (seq 1)\n');
});

test('Ed25519 anchors verify with openssl, and openssl-signed anchors verify with tarv', (t) => {
  const s = scratch(t);
  const seedFile = join(s.dir, 'anchor.key');
  let r = tarv(['anchor-keygen', seedFile], s.env, { cwd: s.dir });
  assert.equal(r.status, 0, r.stderr);
  const pub = readFileSync(`${seedFile}.pub`);
  assert.equal(pub.length, 32);
  assert.equal(readFileSync(seedFile).length, 32);
  assert.equal(statSync(seedFile).mode & 0o777, 0o600);
  assert.equal(r.stdout, [
    `tarv anchor-keygen: wrote Ed25519 secret to ${seedFile} (0600 — keep private) and public to ${seedFile}.pub`,
    `  public key (hex): ${pub.toString('hex')}`,
    `  operator signs:   TARV_ANCHOR_KEY_FILE=${seedFile} tarv anchor`,
    `  auditor verifies: TARV_ANCHOR_PUBKEY=${pub.toString('hex')} tarv verify`,
    '',
  ].join('\n'));
  assert.ok(!r.stdout.includes(readFileSync(seedFile).toString('hex')));

  // Running it again refuses and changes nothing.
  const before = readFileSync(seedFile);
  r = tarv(['anchor-keygen', seedFile], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stderr, `tarv anchor-keygen: refusing to overwrite existing ${seedFile}\n`);
  assert.deepEqual(readFileSync(seedFile), before);

  // A lone ".pub" file does not stop a run; it is replaced.
  const lone = join(s.dir, 'lone.key');
  writeFileSync(`${lone}.pub`, 'stale');
  r = tarv(['anchor-keygen', lone], s.env);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(readFileSync(`${lone}.pub`).length, 32);

  appendN(s.env, 3);
  r = tarv(['anchor'], { ...s.env, TARV_ANCHOR_KEY_FILE: seedFile });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stderr, '');
  const [a] = anchorsOf(`${s.db}.anchors`);
  assert.equal(a.scheme, 'ed25519');
  assert.match(a.sig, /^[0-9a-f]{128}$/);
  assert.match(opensslVerify(s.dir, pub, message(a), a.sig), /Signature Verified Successfully/);

  r = tarv(['verify'], { ...s.env, TARV_ANCHOR_PUBKEY: pub.toString('hex').toUpperCase() });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /anchor OK \(ed25519\) — head matches anchor #1 \(count=3, /);

  // A verifying-only key cannot write anchors, and nothing is written.
  const file = `${s.db}.anchors`;
  const text = readFileSync(file, 'utf8');
  r = tarv(['anchor'], { ...s.env, TARV_ANCHOR_PUBKEY: pub.toString('hex') });
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'Error: no Ed25519 signing key configured — cannot create anchors (set TARV_ANCHOR_KEY)\n');
  assert.equal(readFileSync(file, 'utf8'), text);

  // An anchor made and signed by openssl alone, under its own key.
  run('openssl', ['genpkey', '-algorithm', 'ed25519', '-out', join(s.dir, 'sk.pem')]);
  const der = run('openssl', ['pkey', '-in', join(s.dir, 'sk.pem'), '-pubout', '-outform', 'DER'], { encoding: 'buffer' }).stdout;
  const osslPub = der.subarray(der.length - 32);
  const head = sql(s.db, 'SELECT hash FROM audit ORDER BY id DESC LIMIT 1').trim();
  const mine = { at_ms: 1, count: 3, head, key_fpr: 'unkeyed', prev: '', scheme: 'ed25519', seq: 1 };
  writeFileSync(join(s.dir, 'm.bin'), message(mine));
  run('openssl', ['pkeyutl', '-sign', '-inkey', join(s.dir, 'sk.pem'), '-rawin', '-in', join(s.dir, 'm.bin'), '-out', join(s.dir, 's.bin')]);
  mine.sig = readFileSync(join(s.dir, 's.bin')).toString('hex');
  const other = join(s.dir, 'openssl.anchors');
  writeFileSync(other, JSON.stringify(mine) + '\n');
  r = tarv(['verify'], { ...s.env, TARV_AUDIT_ANCHORS: other, TARV_ANCHOR_PUBKEY: osslPub.toString('hex') });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.split('\n')[1], `tarv verify: anchor OK (ed25519) — head matches anchor #1 (count=3, ${other})`);

  // The same anchor under the tarv-made key is refused.
  r = tarv(['verify'], { ...s.env, TARV_AUDIT_ANCHORS: other, TARV_ANCHOR_PUBKEY: pub.toString('hex') });
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor signature is invalid\n');
});

test('strict Ed25519: small-order keys and signatures are refused', (t) => {
  const s = scratch(t);
  appendN(s.env, 2);
  const head = sql(s.db, 'SELECT hash FROM audit ORDER BY id DESC LIMIT 1').trim();
  const identity = '01' + '00'.repeat(31);
  const order8 = 'c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a';
  // R = the identity point and S = 0 satisfy the plain verification equation for a
  // small-order key and every message: a signature forged without any secret.
  const forged = identity + '00'.repeat(32);
  const anchor = { at_ms: 1, count: 2, head, key_fpr: 'unkeyed', prev: '', scheme: 'ed25519', seq: 1, sig: forged };
  const file = join(s.dir, 'forged.anchors');
  writeFileSync(file, JSON.stringify(anchor) + '\n');
  // A plain (non-strict) verifier, such as openssl's, accepts this forgery.
  assert.match(opensslVerify(s.dir, Buffer.from(identity, 'hex'), message(anchor), forged), /Signature Verified Successfully/);
  for (const key of [identity, order8]) {
    const r = tarv(['verify'], { ...s.env, TARV_AUDIT_ANCHORS: file, TARV_ANCHOR_PUBKEY: key });
    assert.equal(r.status, 1, key);
    assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor signature is invalid\n');
  }

  // A genuine key with a signature whose R is of small order.
  const seedFile = join(s.dir, 'k');
  tarv(['anchor-keygen', seedFile], s.env);
  const pub = readFileSync(`${seedFile}.pub`).toString('hex');
  tarv(['anchor'], { ...s.env, TARV_ANCHOR_KEY_FILE: seedFile });
  const [good] = anchorsOf(`${s.db}.anchors`);
  const smallR = { ...good, sig: identity + good.sig.slice(64) };
  writeFileSync(file, JSON.stringify(smallR) + '\n');
  const r = tarv(['verify'], { ...s.env, TARV_AUDIT_ANCHORS: file, TARV_ANCHOR_PUBKEY: pub });
  assert.equal(r.stderr, 'tarv verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor signature is invalid\n');

  // Bytes that are no curve point fall back to the audit key with a warning.
  const notPoint = '02' + '00'.repeat(31);
  const fallback = tarv(['verify'], { ...s.env, TARV_ANCHOR_PUBKEY: notPoint });
  assert.equal(fallback.stderr, 'tarv: invalid Ed25519 public key; falling back to the audit key\n' +
    "tarv verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor scheme 'ed25519' does not match the configured 'sha256' key\n");
});

test('HMAC anchors under the audit key, and anchors of another key are refused', (t) => {
  const s = scratch(t);
  const key = { ...s.env, TARV_AUDIT_KEY: '5a'.repeat(20) };
  appendN(key, 3);
  let r = tarv(['anchor'], key);
  assert.equal(r.stderr, '');
  assert.match(r.stdout, /^tarv anchor: wrote anchor #1 \(hmac, count=3, head=[0-9a-f]{16}…, key=[0-9a-f]{16}\) to /);
  r = tarv(['verify'], key);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /anchor OK \(hmac\)/);

  // The same anchor file held against an unkeyed log.
  const u = scratch(t);
  appendN(u.env, 3);
  r = tarv(['verify'], { ...u.env, TARV_AUDIT_ANCHORS: `${s.db}.anchors` });
  assert.equal(r.stderr, "tarv verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor scheme 'hmac' does not match the configured 'sha256' key\n");
});

test('anchor and Ed25519 key settings warn and fall back as documented', (t) => {
  const s = scratch(t);
  appendN(s.env, 1);
  const seed = join(s.dir, 'seed');
  writeFileSync(seed, Buffer.alloc(32, 7));
  const short = join(s.dir, 'short');
  writeFileSync(short, Buffer.alloc(31, 7));
  const cases = [
    [{ TARV_ANCHOR_KEY: 'ab'.repeat(31), TARV_ANCHOR_KEY_FILE: seed }, 'tarv: TARV_ANCHOR_KEY must be 64 hex chars (32 bytes); ignoring\n', 'ed25519'],
    [{ TARV_ANCHOR_KEY_FILE: short }, 'tarv: TARV_ANCHOR_KEY_FILE must be exactly 32 bytes (Ed25519 seed); ignoring\n', 'sha256'],
    [{ TARV_ANCHOR_KEY_FILE: join(s.dir, 'none') }, 'tarv: cannot read TARV_ANCHOR_KEY_FILE: No such file or directory; ignoring\n', 'sha256'],
    [{ TARV_AUDIT_ANCHOR_URL: 'https://user:s3cret@notary.example/x', TARV_ANCHOR_KEY_FILE: seed }, 'tarv: TARV_AUDIT_ANCHOR_URL=https://***@notary.example/x ignored — built without --features net; using the local anchor file only.\n', 'ed25519'],
    [{ TARV_AUDIT_ANCHOR_URL: '   ', TARV_ANCHOR_KEY_FILE: seed }, '', 'ed25519'],
  ];
  for (const [settings, warning, scheme] of cases) {
    const anchors = join(s.dir, `${Math.random()}.anchors`);
    const r = tarv(['anchor'], { ...s.env, ...settings, TARV_AUDIT_ANCHORS: anchors });
    assert.equal(r.status, 0, r.stderr);
    // No UNKEYED note: it looks at whether an anchor key is set, not whether it was usable.
    assert.equal(r.stderr, warning, JSON.stringify(settings));
    assert.equal(anchorsOf(anchors)[0].scheme, scheme);
    assert.ok(!r.stderr.includes('s3cret'));
  }
  // An unusable audit key is consulted three times by anchor: opening the log, choosing the
  // authentication, and the note; the warnings come out in that order.
  const bad = 'tarv: TARV_AUDIT_KEY is not valid hex; ignoring\n';
  const r = tarv(['anchor'], { ...s.env, TARV_AUDIT_KEY: 'abc', TARV_AUDIT_ANCHOR_URL: 'https://n.example', TARV_AUDIT_ANCHORS: join(s.dir, 'o.anchors') });
  assert.equal(r.stderr, bad + bad +
    'tarv: TARV_AUDIT_ANCHOR_URL=https://n.example ignored — built without --features net; using the local anchor file only.\n' +
    bad + 'tarv: note — the anchor is UNKEYED (SHA-256). Set TARV_ANCHOR_KEY (Ed25519, auditor-verifiable) or TARV_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n');
  // TARV_AUDIT_DB moves the default anchor file with it.
  assert.equal(existsSync(`${s.db}.anchors`), false);
  tarv(['anchor'], s.env);
  assert.equal(existsSync(`${s.db}.anchors`), true);
});

test('a malformed last anchor line stops anchoring and leaves the file as it was', (t) => {
  const s = scratch(t);
  appendN(s.env, 1);
  const file = `${s.db}.anchors`;
  tarv(['anchor'], s.env);
  appendFileSync(file, '{"seq":"two"}\n');
  const before = readFileSync(file, 'utf8');
  const r = tarv(['anchor'], s.env);
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'Error: anchor: missing/!u64 seq\n');
  assert.equal(readFileSync(file, 'utf8'), before);
});
