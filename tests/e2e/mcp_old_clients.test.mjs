// MCP clients of the last two years against `tarv serve`: the official SDK pinned at 1.13.0
// (asks for 2025-06-18) and at 1.0.4 (2024-11-05), each connecting and calling a tool;
// the version answered for each dated version; named HTTP+SSE message events on the wire.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { EventSource } from 'eventsource';
import { Client as Client113 } from 'mcp-sdk-1.13.0/client/index.js';
import { StreamableHTTPClientTransport as Streamable113 } from 'mcp-sdk-1.13.0/client/streamableHttp.js';
import { SSEClientTransport as Sse113 } from 'mcp-sdk-1.13.0/client/sse.js';
import { Client as Client104 } from 'mcp-sdk-1.0.4/client/index.js';
import { StdioClientTransport as Stdio104 } from 'mcp-sdk-1.0.4/client/stdio.js';
import { SSEClientTransport as Sse104 } from 'mcp-sdk-1.0.4/client/sse.js';
import { tempDir, resultText, auditRows, bin } from './lib/tarv.mjs';
import { startTarvHttp } from './lib/http.mjs';

// SDK 1.0.4 looks for the browser's EventSource; Node has none of its own.
globalThis.EventSource ??= EventSource;

function setup() {
  const dir = tempDir('tarv-old-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  const db = path.join(dir, 'audit.db');
  return { db, env: { PATH: process.env.PATH, TARV_WORKSPACE: ws, TARV_AUDIT_DB: db } };
}

async function readNotes(client) {
  const r = await client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
  assert.ok(!r.isError);
  assert.equal(resultText(r), 'notes\n');
}

test('SDK 1.13.0 over Streamable HTTP and HTTP+SSE', async () => {
  for (const [mode, Transport, endpoint] of [
    ['streamable', Streamable113, '/mcp'],
    ['sse', Sse113, '/sse'],
  ]) {
    const { db, env } = setup();
    const srv = await startTarvHttp(env, mode);
    try {
      const client = new Client113({ name: 'sdk-1.13.0', version: '1.13.0' });
      await client.connect(new Transport(new URL(`${srv.base}${endpoint}`)));
      assert.equal(client.getServerVersion().name, 'tarv');
      await readNotes(client);
      await client.close();
      assert.equal(auditRows(db).length, 1, mode);
    } finally {
      await srv.stop();
    }
  }
});

test('SDK 1.0.4 over stdio and HTTP+SSE', async () => {
  {
    const { db, env } = setup();
    const client = new Client104({ name: 'sdk-1.0.4', version: '1.0.4' }, { capabilities: {} });
    await client.connect(new Stdio104({ command: bin, args: ['serve'], env }));
    assert.equal(client.getServerVersion().name, 'tarv');
    await readNotes(client);
    await client.close();
    assert.equal(auditRows(db).length, 1);
  }
  {
    const { db, env } = setup();
    const srv = await startTarvHttp(env, 'sse');
    try {
      const client = new Client104({ name: 'sdk-1.0.4', version: '1.0.4' }, { capabilities: {} });
      await client.connect(new Sse104(new URL(`${srv.base}/sse`)));
      await readNotes(client);
      await client.close();
      assert.equal(auditRows(db).length, 1);
    } finally {
      await srv.stop();
    }
  }
});

test('each dated version is answered as asked; any other with the newest', async () => {
  const { env } = setup();
  const srv = await startTarvHttp(env, 'streamable');
  try {
    const cases = [
      ['2024-11-05', '2024-11-05'],
      ['2025-03-26', '2025-03-26'],
      ['2025-06-18', '2025-06-18'],
      ['2025-11-25', '2025-11-25'],
      ['2024-10-07', '2025-11-25'],
      ['2026-01-01', '2025-11-25'],
    ];
    for (const [asked, answered] of cases) {
      const r = await fetch(`${srv.base}/mcp`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          jsonrpc: '2.0',
          id: 1,
          method: 'initialize',
          params: { protocolVersion: asked, capabilities: {}, clientInfo: { name: 'c', version: '1' } },
        }),
      });
      assert.equal((await r.json()).result.protocolVersion, answered, asked);
    }
  } finally {
    await srv.stop();
  }
});

test('HTTP+SSE message events carry "event: message" before their data', async () => {
  const { env } = setup();
  const srv = await startTarvHttp(env, 'sse');
  try {
    const stream = await fetch(`${srv.base}/sse`);
    const reader = stream.body.getReader();
    const decoder = new TextDecoder();
    let text = '';
    const until = async (pred) => {
      while (!pred()) {
        const { value, done } = await reader.read();
        if (done) break;
        text += decoder.decode(value);
      }
    };
    await until(() => text.includes('\n\n'));
    assert.equal(text, 'event: endpoint\ndata: /messages\n\n');
    text = '';
    const posted = await fetch(`${srv.base}/messages`, {
      method: 'POST',
      body: JSON.stringify({
        jsonrpc: '2.0',
        id: 7,
        method: 'initialize',
        params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'c', version: '1' } },
      }),
    });
    assert.equal(posted.status, 202);
    await until(() => text.endsWith('\n\n'));
    const m = /^event: message\ndata: (\{.*\})\n\n$/.exec(text);
    assert.ok(m, JSON.stringify(text));
    assert.equal(JSON.parse(m[1]).id, 7);
    await reader.cancel();
  } finally {
    await srv.stop();
  }
});
