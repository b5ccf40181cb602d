// `tarv serve` over HTTP against peers that mean harm or simply leave: ten thousand
// abandoned sessions, a client that sends half a header and stops, a page that reaches
// the loopback server through a rebound host name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { tempDir, resultText } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient } from './lib/http.mjs';

function setup() {
  const dir = tempDir('tarv-hostile-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  return { TARV_WORKSPACE: ws, TARV_AUDIT_DB: path.join(dir, 'audit.db') };
}

const initialize = JSON.stringify({
  jsonrpc: '2.0',
  id: 1,
  method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'flood', version: '1' } },
});

/** Status and body of one request made by curl. */
function curl(args) {
  const r = spawnSync('curl', ['-s', '-o', '-', '-w', '\n%{http_code}', '--max-time', '5', ...args], {
    encoding: 'utf8',
  });
  const cut = r.stdout.lastIndexOf('\n');
  return { status: Number(r.stdout.slice(cut + 1)), body: r.stdout.slice(0, cut) };
}

test('10,001 abandoned sessions leave room for a new client', { timeout: 300000 }, async () => {
  const srv = await startTarvHttp(setup(), 'streamable');
  try {
    const open = async () => {
      const r = await fetch(`${srv.base}/mcp`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', accept: 'application/json, text/event-stream' },
        body: initialize,
      });
      assert.equal(r.status, 200);
      await r.arrayBuffer();
      return r.headers.get('mcp-session-id');
    };
    const first = await open();
    let left = 10000;
    await Promise.all(
      Array.from({ length: 32 }, async () => {
        while (left-- > 0) await open();
      }),
    );
    // The table is full of sessions nobody uses; the first one is the least recent.
    const { client, transport } = await streamableClient(srv.base);
    const r = await client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    assert.equal(resultText(r), 'notes\n');
    await transport.terminateSession();
    await client.close();
    const gone = await fetch(`${srv.base}/mcp`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'mcp-session-id': first },
      body: JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'tools/list' }),
    });
    assert.equal(gone.status, 404);
  } finally {
    await srv.stop();
  }
});

test('a half-sent header is closed by the server; the descriptor limit is raised', { timeout: 120000 }, async () => {
  const srv = await startTarvHttp(setup(), 'streamable');
  try {
    const limits = fs.readFileSync(`/proc/${srv.proc.pid}/limits`, 'utf8');
    const [soft, hard] = /Max open files\s+(\S+)\s+(\S+)/.exec(limits).slice(1);
    assert.equal(soft, hard, limits);

    const sock = net.connect(srv.port, '127.0.0.1');
    await new Promise((resolve) => sock.once('connect', resolve));
    const start = Date.now();
    sock.write('POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty');
    sock.resume();
    await new Promise((resolve) => sock.once('close', resolve));
    const waited = (Date.now() - start) / 1000;
    assert.ok(waited > 25 && waited < 45, `closed after ${waited} s`);

    // Meanwhile and afterwards a real client is served.
    const { client } = await streamableClient(srv.base);
    assert.equal((await client.listTools()).tools.length, 5);
    await client.close();
  } finally {
    await srv.stop();
  }
});

test('a rebound host name is refused on both transports; localhost is served', async () => {
  for (const mode of ['streamable', 'sse']) {
    const srv = await startTarvHttp(setup(), mode);
    try {
      const target = mode === 'streamable' ? `${srv.base}/mcp` : `${srv.base}/messages`;
      const post = (host) =>
        curl(['-X', 'POST', target, '-H', `Host: ${host}`, '-H', 'content-type: application/json', '-d', initialize]);
      for (const host of [`rebind.example:${srv.port}`, 'rebind.example', `127.0.0.2:${srv.port}`]) {
        const r = post(host);
        assert.equal(r.status, 403, `${mode} ${host}`);
        assert.equal(r.body, '', `${mode} ${host}`);
      }
      // The event stream is refused too, before it opens.
      const stream = mode === 'streamable' ? `${srv.base}/mcp` : `${srv.base}/sse`;
      assert.equal(curl([stream, '-H', 'Host: rebind.example']).status, 403, `${mode} stream`);
      // Over HTTP+SSE no session is open yet: 428 shows the request got past the check.
      const served = mode === 'streamable' ? 200 : 428;
      for (const host of [`localhost:${srv.port}`, 'localhost', `127.0.0.1:${srv.port}`, `[::1]:${srv.port}`]) {
        assert.equal(post(host).status, served, `${mode} ${host}`);
      }
    } finally {
      await srv.stop();
    }
  }
});
