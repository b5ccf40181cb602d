// Helpers for tests that serve MCP over HTTP: a free loopback port, `tarv` or the
// library's echo server started over HTTP, and SDK clients over both HTTP transports.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { createInterface } from 'node:readline';
import { buildPath } from './mcp.mjs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';
import { LoggingMessageNotificationSchema } from '@modelcontextprotocol/sdk/types.js';

export const bin = process.env.TARV_TEST_BIN;

/** A loopback port that was free a moment ago. */
export async function freePort() {
  const srv = net.createServer();
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const { port } = srv.address();
  await new Promise((resolve) => srv.close(resolve));
  return port;
}

function canConnect(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts `tarv serve` on 127.0.0.1 with `env` (plus PATH) and waits until it accepts
 * connections. `mode` is TARV_HTTP_MODE (left unset when undefined). With `nofile` the
 * server runs under that descriptor limit (soft and hard).
 */
export async function startTarvHttp(env, mode, host = '127.0.0.1', { nofile } = {}) {
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    const full = { PATH: process.env.PATH, ...env, TARV_HTTP_ADDR: `${host}:${port}` };
    if (mode !== undefined) full.TARV_HTTP_MODE = mode;
    const [file, args] =
      nofile === undefined ? [bin, ['serve']] : ['sh', ['-c', `ulimit -n ${nofile} && exec "$0" serve`, bin]];
    const proc = spawn(file, args, { env: full, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => (stderr += d));
    let exited = null;
    const done = new Promise((resolve) => proc.once('exit', (code) => resolve((exited = code))));
    const deadline = Date.now() + 20000;
    while (exited === null && Date.now() < deadline && !(await canConnect(port))) await sleep(25);
    if (exited === null && Date.now() < deadline) {
      return {
        proc,
        port,
        base: `http://127.0.0.1:${port}`,
        stderr: () => stderr,
        async stop() {
          proc.kill('SIGKILL');
          await done;
        },
      };
    }
    proc.kill('SIGKILL');
    await done;
    // Another process may have taken the port between the probe and the bind.
    if (attempt < 3 && stderr.includes('bind ')) continue;
    throw new Error(`tarv did not start (status ${exited}): ${stderr}`);
  }
}

/**
 * Starts the library's echo server (libs/mcp/tests/http_echo_server.cpp) in `mode`
 * ("streamable" or "sse") on an ephemeral loopback port.
 */
export async function startEcho(mode) {
  const proc = spawn(buildPath('libs', 'mcp', 'fenk_mcp_http_echo_server'), [mode], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const done = new Promise((resolve) => proc.once('exit', resolve));
  const lines = createInterface({ input: proc.stdout });
  const [first] = await Promise.race([
    new Promise((resolve) => lines.once('line', (l) => resolve([l]))),
    done.then(() => [null]),
  ]);
  const port = Number(/^port (\d+)$/.exec(first ?? '')?.[1]);
  if (!port) throw new Error(`echo server did not start: ${first}`);
  return {
    proc,
    port,
    base: `http://127.0.0.1:${port}`,
    async stop() {
      proc.kill('SIGKILL');
      await done;
    },
  };
}

/** An SDK client over Streamable HTTP that collects the logging notifications it receives. */
export async function streamableClient(base) {
  const client = new Client({ name: 'tarv-e2e', version: '1.0.0' });
  const messages = [];
  client.setNotificationHandler(LoggingMessageNotificationSchema, (n) => messages.push(n.params));
  const transport = new StreamableHTTPClientTransport(new URL(`${base}/mcp`));
  await client.connect(transport);
  return { client, transport, messages };
}

/** An SDK client over HTTP+SSE. */
export async function sseClient(base) {
  const client = new Client({ name: 'tarv-e2e', version: '1.0.0' });
  const transport = new SSEClientTransport(new URL(`${base}/sse`));
  await client.connect(transport);
  return { client, transport };
}

/** Waits until `cond()` holds, for at most `ms` milliseconds; returns whether it did. */
export async function eventually(cond, ms = 10000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (cond()) return true;
    await sleep(20);
  }
  return cond();
}
