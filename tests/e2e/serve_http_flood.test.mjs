// `tarv serve` over HTTP against a flood of connections that each send part of a request
// and wait: the server holds only its ceiling of connections (derived from its descriptor
// limit, lowered here to 256 so that the ceiling is 48), the oldest unfinished ones make
// room, and an SDK client is answered within a second with its event stream kept. A
// request that names its host twice is refused on both transports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { tempDir, resultText } from './lib/tarv.mjs';
import { startTarvHttp, streamableClient, sseClient, eventually } from './lib/http.mjs';

const NOFILE = 256;
const CAP = (NOFILE - 64) / 4;
const FLOOD = 300;

function setup() {
  const dir = tempDir('tarv-flood-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'notes\n');
  return { TARV_WORKSPACE: ws, TARV_AUDIT_DB: path.join(dir, 'audit.db') };
}

/** Sockets the server holds open. */
function socketsOf(pid) {
  let n = 0;
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:')) n++;
    } catch {
      // closed meanwhile
    }
  }
  return n;
}

/** Opens `count` connections that each send half a request header and wait. */
async function flood(port, count) {
  const conns = [];
  for (let i = 0; i < count; i++) {
    const sock = net.connect(port, '127.0.0.1');
    const conn = { sock, closed: false };
    sock.on('error', () => {});
    sock.on('close', () => (conn.closed = true));
    await new Promise((resolve) => sock.once('connect', resolve));
    sock.write('POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty');
    sock.resume();
    conns.push(conn);
  }
  return conns;
}

for (const mode of ['streamable', 'sse']) {
  test(`${mode}: a flood of half-sent requests displaces only itself`, { timeout: 120000 }, async () => {
    const srv = await startTarvHttp(setup(), mode, '127.0.0.1', { nofile: NOFILE });
    let conns = [];
    try {
      // Its listener and whatever else it holds before any client comes.
      const own = socketsOf(srv.proc.pid);
      conns = await flood(srv.port, FLOOD);
      // All but the newest ceiling's worth were closed to make room.
      assert.ok(
        await eventually(() => conns.filter((c) => c.closed).length === FLOOD - CAP),
        `${conns.filter((c) => c.closed).length} closed`,
      );
      assert.ok(socketsOf(srv.proc.pid) <= own + CAP, `${socketsOf(srv.proc.pid)} sockets`);

      const start = Date.now();
      const opened = mode === 'streamable' ? await streamableClient(srv.base) : await sseClient(srv.base);
      const r = await opened.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
      const took = Date.now() - start;
      assert.equal(resultText(r), 'notes\n');
      assert.ok(took < 1000, `answered after ${took} ms`);

      // More of the flood while the client's stream is open: the stream is kept.
      conns = conns.concat(await flood(srv.port, FLOOD));
      const again = await opened.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
      assert.equal(resultText(again), 'notes\n');
      if (mode === 'streamable') {
        assert.ok(await eventually(() => opened.messages.length === 2), JSON.stringify(opened.messages));
      }
      assert.ok(socketsOf(srv.proc.pid) <= own + CAP, `${socketsOf(srv.proc.pid)} sockets`);
      await opened.client.close();
    } finally {
      for (const c of conns) c.sock.destroy();
      await srv.stop();
    }
  });
}

/** The status line of one request sent as raw bytes. */
function rawStatus(port, text) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1', () => sock.write(text));
    let got = '';
    sock.on('data', (d) => (got += d));
    sock.on('error', reject);
    sock.on('close', () => resolve(got.split('\r\n')[0]));
  });
}

test('a request that names its host twice is refused with 400 on both transports', async () => {
  const body = JSON.stringify({
    jsonrpc: '2.0',
    id: 1,
    method: 'initialize',
    params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'two-hosts', version: '1' } },
  });
  for (const mode of ['streamable', 'sse']) {
    const srv = await startTarvHttp(setup(), mode);
    try {
      const target = mode === 'streamable' ? '/mcp' : '/messages';
      for (const hosts of [
        ['127.0.0.1', '127.0.0.1'],
        [`localhost:${srv.port}`, 'rebind.example'],
        ['rebind.example', `127.0.0.1:${srv.port}`],
      ]) {
        const head = hosts.map((h) => `Host: ${h}\r\n`).join('');
        const status = await rawStatus(
          srv.port,
          `POST ${target} HTTP/1.1\r\n${head}Content-Type: application/json\r\n` +
            `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
        );
        assert.equal(status, 'HTTP/1.1 400 Bad Request', `${mode} ${hosts}`);
      }
    } finally {
      await srv.stop();
    }
  }
});
