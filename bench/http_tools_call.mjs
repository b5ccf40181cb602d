// tools/call throughput over Streamable HTTP: tarv (every call decided and audited, each
// answered only once its record is durable) against a minimal server on the official
// TypeScript SDK's Streamable HTTP transport (the same read_file work, no audit), with 1
// and 16 concurrent clients, the two servers measured in alternating rounds of one run.
// The 16 clients are driven from four load processes of four clients each: one Node
// process tops out near the rate it is meant to measure. Also shown: the fsync and
// fdatasync calls tarv makes per call (counted with `perf stat` where it is available).
// Usage: node bench/http_tools_call.mjs [path/to/tarv] [rounds]   (after `make build`; needs
// the e2e packages: `scripts/install-deps`)
import { fork, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { countSyncs } from './fsync_counter.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, '..');
const e2e = path.join(top, 'tests/e2e');
const tarv = path.resolve(process.argv[2] ?? path.join(top, 'build/src/tarv'));
const ROUNDS = Number(process.argv[3] ?? 3);
const CALLS = 4000;  // per measurement
const WARMUP = 50;   // per client
const SHAPES = [
  { clients: 1, processes: 1 },
  { clients: 16, processes: 4 },
];

async function freePort() {
  const srv = net.createServer();
  await new Promise((r) => srv.listen(0, '127.0.0.1', r));
  const { port } = srv.address();
  await new Promise((r) => srv.close(r));
  return port;
}

async function waitForPort(port) {
  for (let i = 0; i < 400; i++) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1');
      s.once('connect', () => (s.destroy(), resolve(true)));
      s.once('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`nothing listens on ${port}`);
}

/** One measurement: seconds for CALLS calls spread over the shape's clients and processes. */
async function measure(url, { clients, processes }) {
  const perProcess = clients / processes;
  const perClient = Math.ceil(CALLS / clients);
  const workers = Array.from({ length: processes }, () =>
    fork(path.join(here, 'http_load.mjs'), [url, String(perProcess), String(perClient), String(WARMUP)], {
      stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
    }),
  );
  const next = (w) => new Promise((resolve, reject) => {
    w.once('message', resolve);
    w.once('exit', (code) => code !== 0 && reject(new Error(`load process failed (${code})`)));
  });
  await Promise.all(workers.map(next));
  const start = process.hrtime.bigint();
  const done = workers.map(next);
  for (const w of workers) w.send('go');
  const counts = await Promise.all(done);
  const secs = Number(process.hrtime.bigint() - start) / 1e9;
  await Promise.all(workers.map((w) => new Promise((r) => (w.exitCode !== null ? r() : w.once('exit', r)))));
  return { secs, calls: counts.reduce((a, c) => a + c.done, 0) };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-bench-'));
const ws = path.join(dir, 'ws');
fs.mkdirSync(ws);
fs.writeFileSync(path.join(ws, 'data.txt'), 'x'.repeat(256) + '\n');
const procs = [];
try {
  const tarvPort = await freePort();
  const tarvProc = spawn(tarv, ['serve'], {
    env: { PATH: process.env.PATH, TARV_HTTP_ADDR: `127.0.0.1:${tarvPort}`, TARV_HTTP_MODE: 'streamable',
           TARV_WORKSPACE: ws, TARV_AUDIT_DB: path.join(dir, 'audit.db') },
    stdio: 'ignore',
  });
  procs.push(tarvProc);
  const sdkPort = await freePort();
  procs.push(spawn(process.execPath, [path.join(here, 'sdk_http_read_file_server.mjs'), String(sdkPort), ws], {
    env: { ...process.env, TARV_E2E_DIR: e2e },
    stdio: 'ignore',
  }));
  await waitForPort(tarvPort);
  await waitForPort(sdkPort);

  console.log(`tools/call read_file over Streamable HTTP: ${CALLS} calls per measurement, ` +
              `${ROUNDS} alternating rounds; audit log on ${dir} (synchronous=FULL)`);
  for (const shape of SHAPES) {
    const total = { tarv: { secs: 0, calls: 0 }, sdk: { secs: 0, calls: 0 } };
    let syncs = 0;
    let counted = true;
    for (let r = 0; r < ROUNDS; r++) {
      const s = await measure(`http://127.0.0.1:${sdkPort}/mcp`, shape);
      total.sdk.secs += s.secs;
      total.sdk.calls += s.calls;
      const counter = await countSyncs(tarvProc.pid);
      const t = await measure(`http://127.0.0.1:${tarvPort}/mcp`, shape);
      const n = await counter.stop();
      if (n === null) counted = false;
      syncs += n ?? 0;
      total.tarv.secs += t.secs;
      total.tarv.calls += t.calls;
    }
    const rate = (k) => total[k].calls / total[k].secs;
    const perCall = counted ? `, ${(syncs / total.tarv.calls).toFixed(2)} fsyncs per call` : ', fsyncs not counted (perf unavailable)';
    console.log(`${String(shape.clients).padStart(2)} client(s) from ${shape.processes} process(es): ` +
                `tarv ${rate('tarv').toFixed(0)} calls/s (audited${perCall}), ` +
                `SDK server ${rate('sdk').toFixed(0)} calls/s, ratio ${(rate('tarv') / rate('sdk')).toFixed(2)}x`);
  }
} finally {
  for (const p of procs) p.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
}
