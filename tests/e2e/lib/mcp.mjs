// Shared harness for end-to-end MCP tests: the official TypeScript SDK client over a
// child process's standard input and output, and a raw line-level session for checks
// that need the exact bytes on the wire.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

/** Path of a program that the build put under TARV_TEST_BUILD_DIR. */
export function buildPath(...parts) {
  const dir = process.env.TARV_TEST_BUILD_DIR;
  if (!dir) throw new Error('TARV_TEST_BUILD_DIR is not set (run the test through ctest)');
  return join(dir, ...parts);
}

/** The library's stdio test server (libs/mcp/tests/stdio_echo_server.cpp). */
export const echoServer = () => buildPath('libs', 'mcp', 'fenk_mcp_stdio_echo_server');

/**
 * Starts `command` and connects the SDK client to it over stdio. Returns the client,
 * the transport and a function giving what the server wrote on standard error so far.
 * Close with `await client.close()`.
 */
export async function connectStdio(command, args = [], { env = {}, cwd } = {}) {
  const transport = new StdioClientTransport({ command, args, env, cwd, stderr: 'pipe' });
  let stderr = '';
  transport.stderr?.on('data', (chunk) => {
    stderr += chunk.toString();
  });
  const client = new Client({ name: 'tarv-e2e', version: '0.0.0' });
  await client.connect(transport);
  return { client, transport, stderr: () => stderr };
}

/**
 * A raw line-level session with a stdio server: `send(obj or text)` writes one line,
 * `next()` resolves with the next line the server writes (parsed as JSON when it
 * parses), `end()` closes the server's input and resolves with its exit status and
 * standard error.
 */
export function rawStdio(command, args = [], { env = {}, cwd } = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, cwd });
  const lines = [];
  const waiters = [];
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk.toString();
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const waiter = waiters.shift();
    if (waiter) waiter(line);
    else lines.push(line);
  });
  const exited = once(child, 'exit');
  return {
    child,
    send(message) {
      child.stdin.write((typeof message === 'string' ? message : JSON.stringify(message)) + '\n');
    },
    /** The next line, as text. */
    nextLine() {
      if (lines.length) return Promise.resolve(lines.shift());
      return new Promise((resolve) => waiters.push(resolve));
    },
    /** The next line, parsed. */
    async next() {
      return JSON.parse(await this.nextLine());
    },
    /** Lines written but not yet taken. */
    pending: () => [...lines],
    async end() {
      child.stdin.end();
      const [code, signal] = await exited;
      return { code, signal, stderr, rest: [...lines] };
    },
  };
}

/** The initialize request and initialized notification of a plain handshake. */
export const handshakeFrames = (id = 1, protocolVersion = '2025-11-25') => [
  {
    jsonrpc: '2.0',
    id,
    method: 'initialize',
    params: { protocolVersion, capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
  },
  { jsonrpc: '2.0', method: 'notifications/initialized' },
];
