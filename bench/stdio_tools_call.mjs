// Round trips of tools/call (read_file of a small file) over standard input and output,
// driven by the SDK client: `tarv serve` (every call audited, full synchronous writes)
// against a minimal SDK server with the same tool. Both run in the same process tree, in
// alternating rounds, and the ratio of their call rates is printed, with the fsync and
// fdatasync calls tarv makes per call (counted with `perf stat` where it is available).
//
//   node bench/stdio_tools_call.mjs [path/to/tarv] [calls per round] [rounds]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { countSyncs } from './fsync_counter.mjs';
import { load } from './sdk_modules.mjs';

const { Client } = await load('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = await load('@modelcontextprotocol/sdk/client/stdio.js');

const here = path.dirname(fileURLToPath(import.meta.url));
const tarv = path.resolve(process.argv[2] ?? path.join(here, '..', 'build', 'src', 'tarv'));
const perRound = Number(process.argv[3] ?? 500);
const rounds = Number(process.argv[4] ?? 6);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-bench-'));
const ws = path.join(dir, 'ws');
fs.mkdirSync(ws);
fs.writeFileSync(path.join(ws, 'small.txt'), 'a small file for the benchmark\n');
const db = path.join(dir, 'audit.db');

async function connect(command, args, env) {
  const transport = new StdioClientTransport({ command, args, env, stderr: 'ignore' });
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(transport);
  client.pid = transport.pid;
  return client;
}

const servers = {
  tarv: await connect(tarv, ['serve'], {
    PATH: process.env.PATH,
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: db,
  }),
  sdk: await connect(process.execPath, [path.join(here, 'sdk_read_file_server.mjs'), ws], {
    PATH: process.env.PATH,
  }),
};
// For reading the figures only: the same server with its log in memory-backed storage,
// where a synchronous write costs nothing, shows how much of a call is the disk's flush.
const shm = '/dev/shm';
let shmDb;
if (fs.existsSync(shm)) {
  shmDb = fs.mkdtempSync(path.join(shm, 'tarv-bench-'));
  servers.tarv_tmpfs = await connect(tarv, ['serve'], {
    PATH: process.env.PATH,
    TARV_WORKSPACE: ws,
    TARV_AUDIT_DB: path.join(shmDb, 'audit.db'),
  });
}

async function calls(client, n) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) {
    const r = await client.callTool({ name: 'read_file', arguments: { path: 'small.txt' } });
    if (r.isError) throw new Error(`call failed: ${JSON.stringify(r)}`);
  }
  return Number(process.hrtime.bigint() - start) / 1e9;
}

for (const c of Object.values(servers)) await calls(c, 100);  // warm-up
const secs = Object.fromEntries(Object.keys(servers).map((k) => [k, 0]));
let syncs = 0;
let counted = true;
for (let r = 0; r < rounds; r++) {
  for (const [name, c] of Object.entries(servers)) {
    const counter = name === 'tarv' ? await countSyncs(c.pid) : null;
    secs[name] += await calls(c, perRound);
    if (counter) {
      const n = await counter.stop();
      if (n === null) counted = false;
      syncs += n ?? 0;
    }
  }
}
for (const c of Object.values(servers)) await c.close();

const total = perRound * rounds;
const rate = (name) => total / secs[name];
console.log(`tools/call read_file over stdio, ${total} calls each, ${rounds} alternating rounds`);
console.log(`  tarv serve (audited, synchronous=FULL): ${rate('tarv').toFixed(0)} calls/s, ` +
  `${((secs.tarv / total) * 1e6).toFixed(0)} µs/call, ` +
  (counted ? `${(syncs / total).toFixed(2)} fsyncs per call` : 'fsyncs not counted (perf unavailable)'));
console.log(`  SDK McpServer (no audit):               ${rate('sdk').toFixed(0)} calls/s, ` +
  `${((secs.sdk / total) * 1e6).toFixed(0)} µs/call`);
console.log(`  ratio tarv/sdk: ${(rate('tarv') / rate('sdk')).toFixed(2)}x`);
if (shmDb) {
  console.log(`  (tarv with the log on ${shm}: ${rate('tarv_tmpfs').toFixed(0)} calls/s, ` +
    `${((secs.tarv_tmpfs / total) * 1e6).toFixed(0)} µs/call; ` +
    `ratio ${(rate('tarv_tmpfs') / rate('sdk')).toFixed(2)}x)`);
  fs.rmSync(shmDb, { recursive: true, force: true });
}
fs.rmSync(dir, { recursive: true, force: true });
