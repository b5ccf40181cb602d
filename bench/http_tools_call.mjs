// tools/call throughput over Streamable HTTP: tarv (every call decided and audited) against
// a minimal server on the official TypeScript SDK's Streamable HTTP transport (same tool,
// no audit), with 1 and 16 concurrent SDK clients, measured in one run.
// Usage: node bench/http_tools_call.mjs [path/to/tarv]   (after `make build`; needs the
// e2e packages: `scripts/install-deps`)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const e2e = path.join(top, 'tests/e2e');
const require = createRequire(path.join(e2e, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');

// The SDK client adds an abort listener per request on long runs; its warnings are noise here.
process.removeAllListeners('warning');

const tarv = process.argv[2] ?? path.join(top, 'build/src/tarv');
const CALLS_PER_ROUND = 4000;
const WARMUP = 100;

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

async function measure(url, clients, tool = 'read_file', args = { path: 'data.txt' }) {
  const conns = await Promise.all(
    Array.from({ length: clients }, async () => {
      const client = new Client({ name: 'bench', version: '1.0.0' });
      const transport = new StreamableHTTPClientTransport(new URL(url));
      await client.connect(transport);
      return { client, transport };
    }),
  );
  const call = (c) => c.client.callTool({ name: tool, arguments: args });
  const each = Math.ceil(CALLS_PER_ROUND / clients);
  await Promise.all(conns.map(async (c) => { for (let i = 0; i < WARMUP; i++) await call(c); }));
  const t0 = process.hrtime.bigint();
  await Promise.all(
    conns.map(async (c) => {
      for (let i = 0; i < each; i++) {
        const r = await call(c);
        if (r.isError) throw new Error(JSON.stringify(r));
      }
    }),
  );
  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
  await Promise.all(conns.map(async (c) => { await c.transport.terminateSession(); await c.client.close(); }));
  return (each * clients) / secs;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarv-bench-'));
const ws = path.join(dir, 'ws');
fs.mkdirSync(ws);
fs.writeFileSync(path.join(ws, 'data.txt'), 'x'.repeat(256) + '\n');
const procs = [];
try {
  const tarvPort = await freePort();
  procs.push(spawn(tarv, ['serve'], {
    env: { PATH: process.env.PATH, TARV_HTTP_ADDR: `127.0.0.1:${tarvPort}`, TARV_HTTP_MODE: 'streamable',
           TARV_WORKSPACE: ws, TARV_AUDIT_DB: path.join(dir, 'audit.db') },
    stdio: 'ignore',
  }));
  const sdkPort = await freePort();
  procs.push(spawn(process.execPath, [path.join(top, 'bench/sdk_http_read_file_server.mjs'), String(sdkPort), ws], {
    env: { ...process.env, TARV_E2E_DIR: e2e },
    stdio: 'ignore',
  }));
  // The library's transport alone, in front of a tool that does nothing: what the HTTP
  // layer costs without the gate and the audit log.
  const echo = spawn(path.join(path.dirname(path.dirname(tarv)), 'libs/mcp/fenk_mcp_http_echo_server'),
                     ['streamable'], { stdio: ['ignore', 'pipe', 'ignore'] });
  procs.push(echo);
  const echoPort = await new Promise((resolve) =>
    echo.stdout.once('data', (d) => resolve(Number(/port (\d+)/.exec(String(d))[1]))));
  await waitForPort(tarvPort);
  await waitForPort(sdkPort);

  console.log(`tools/call over Streamable HTTP, ${CALLS_PER_ROUND} calls per measurement (after ${WARMUP} warm-up calls per client)`);
  for (const clients of [1, 16]) {
    const sdk = await measure(`http://127.0.0.1:${sdkPort}/mcp`, clients);
    const ours = await measure(`http://127.0.0.1:${tarvPort}/mcp`, clients);
    const bare = await measure(`http://127.0.0.1:${echoPort}/mcp`, clients, 'echo', { text: 'x'.repeat(256) });
    console.log(`${String(clients).padStart(2)} client(s): tarv ${ours.toFixed(0)} calls/s (audited), ` +
                `SDK server ${sdk.toFixed(0)} calls/s, ratio ${(ours / sdk).toFixed(2)}x; ` +
                `library transport with an echo tool ${bare.toFixed(0)} calls/s (${(bare / sdk).toFixed(2)}x)`);
  }
} finally {
  for (const p of procs) p.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
}
