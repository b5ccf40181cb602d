// `tarv serve` over HTTP, driven by the official MCP SDK client: Streamable HTTP with its
// sessions and "tarv.gateway" notifications, HTTP+SSE (the default mode), the start-up
// lines, the refusals of settings this build cannot honour, and statuses seen with curl.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, auditRows, resultText } from './lib/tarv.mjs';
import { bin, startTarvHttp, streamableClient, sseClient, eventually } from './lib/http.mjs';
import { EmptyResultSchema } from '@modelcontextprotocol/sdk/types.js';

function setup(extra = {}) {
  const dir = tempDir('tarv-http-');
  const ws = path.join(dir, 'ws');
  fs.mkdirSync(ws);
  fs.writeFileSync(path.join(ws, 'notes.txt'), 'hello over http\n');
  const db = path.join(dir, 'audit.db');
  return { dir, ws, db, env: { TARV_WORKSPACE: ws, TARV_AUDIT_DB: db, ...extra } };
}

/** Status and body of one request made by curl. */
function curl(args) {
  const r = spawnSync('curl', ['-s', '-o', '-', '-w', '\n%{http_code}', ...args], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  const cut = r.stdout.lastIndexOf('\n');
  return { status: Number(r.stdout.slice(cut + 1)), body: r.stdout.slice(0, cut) };
}

test('Streamable HTTP: sessions, gateway notifications and terminateSession', async () => {
  const { ws, db, env } = setup();
  const srv = await startTarvHttp(env, 'streamable');
  try {
    assert.ok(
      srv.stderr().endsWith(`tarv: serving MCP over Streamable HTTP on 127.0.0.1:${srv.port} (/mcp)\n`),
      srv.stderr(),
    );
    const { client, transport, messages } = await streamableClient(srv.base);
    assert.match(transport.sessionId, /^[0-9a-f]{32}$/);
    const { tools } = await client.listTools();
    assert.equal(tools.length, 5);

    const read = await client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    assert.ok(!read.isError);
    assert.equal(resultText(read), 'hello over http\n');
    const write = await client.callTool({
      name: 'write_file',
      arguments: { path: 'x.txt', content: 'no' },
    });
    assert.equal(write.isError, true);
    assert.ok(!fs.existsSync(path.join(ws, 'x.txt')));

    // One notification per recorded decision, pushed to this session's event stream.
    assert.ok(await eventually(() => messages.length === 2), JSON.stringify(messages));
    const rows = auditRows(db);
    assert.equal(rows.length, 2);
    assert.deepEqual(
      messages,
      rows.map((r) => ({
        level: r.decision === 'deny' || r.outcome === 'contained' ? 'warning' : 'info',
        logger: 'tarv.gateway',
        data: {
          decision: r.decision,
          outcome: r.outcome,
          principal: '',
          reason: r.reason,
          tool: r.tool,
        },
      })),
    );
    assert.equal(messages[0].level, 'info');
    assert.equal(messages[1].level, 'warning');
    assert.equal(messages[1].data.tool, 'write_file');

    // After terminateSession the id no longer names a session.
    const sid = transport.sessionId;
    await transport.terminateSession();
    await client.close();
    const after = curl([
      '-X', 'POST', `${srv.base}/mcp`,
      '-H', `mcp-session-id: ${sid}`,
      '-H', 'content-type: application/json',
      '-d', '{"jsonrpc":"2.0","id":9,"method":"tools/list"}',
    ]);
    assert.equal(after.status, 404);
  } finally {
    await srv.stop();
  }
});

test('HTTP+SSE is the default mode and serves the SDK SSE client', async () => {
  const { db, env } = setup();
  const srv = await startTarvHttp(env, undefined);
  try {
    assert.ok(
      srv.stderr().endsWith(`tarv: serving MCP over HTTP+SSE on 127.0.0.1:${srv.port}\n`),
      srv.stderr(),
    );
    const first = await sseClient(srv.base);
    const { tools } = await first.client.listTools();
    assert.deepEqual(
      tools.map((t) => t.name),
      ['read_file', 'write_file', 'http_fetch', 'run_code', 'run_command'],
    );
    const read = await first.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    assert.equal(resultText(read), 'hello over http\n');
    // One session at a time: a second stream is refused while the first is open.
    assert.equal(curl(['--max-time', '5', `${srv.base}/sse`]).status, 409);
    await first.client.close();

    // Closing the stream frees the slot for the next client.
    let second;
    for (let i = 0; !second; i++) {
      try {
        second = await sseClient(srv.base);
      } catch (e) {
        if (i > 100) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    const again = await second.client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
    assert.ok(!again.isError);
    await second.client.close();
    assert.deepEqual(
      auditRows(db).map((r) => [r.tool, r.outcome]),
      [
        ['read_file', 'executed'],
        ['read_file', 'executed'],
      ],
    );
  } finally {
    await srv.stop();
  }
});

test('statuses over curl: body limit, rebinding origin, missing sessions', async () => {
  const { dir, env } = setup();
  const big = path.join(dir, 'big.json');
  const call = '{"jsonrpc":"2.0","id":1,"method":"tools/list"}';
  fs.writeFileSync(big, call + ' '.repeat(4 * 1024 * 1024 + 1 - call.length));

  const streamable = await startTarvHttp(env, 'streamable');
  try {
    const mcp = `${streamable.base}/mcp`;
    const init = curl([
      '-D', '-', '-X', 'POST', mcp, '-d',
      '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}',
    ]);
    assert.equal(init.status, 200);
    const sid = /mcp-session-id: ([0-9a-f]{32})/i.exec(init.body)[1];
    const cases = [
      ['4 MiB + 1', ['-X', 'POST', mcp, '-H', `mcp-session-id: ${sid}`, '--data-binary', `@${big}`], 413],
      ['rebinding origin', ['-X', 'POST', mcp, '-H', 'origin: http://attacker.example', '-d', call], 403],
      ['GET without session', [mcp], 400],
      ['GET of unknown session', ['-H', `mcp-session-id: ${'0'.repeat(32)}`, mcp], 404],
      ['DELETE of unknown session', ['-X', 'DELETE', '-H', `mcp-session-id: ${'0'.repeat(32)}`, mcp], 404],
      ['request before initialized', ['-X', 'POST', mcp, '-H', `mcp-session-id: ${sid}`, '-d', call], 200],
      ['other path', [`${streamable.base}/sse`], 404],
    ];
    for (const [what, args, status] of cases) {
      const r = curl(args);
      assert.equal(r.status, status, what);
      if (status !== 200) assert.equal(r.body, '', what);
    }
  } finally {
    await streamable.stop();
  }

  const sse = await startTarvHttp(env, 'sse');
  try {
    const messages = `${sse.base}/messages`;
    const cases = [
      ['POST without session', ['-X', 'POST', messages, '-d', call], 428],
      ['4 MiB + 1', ['-X', 'POST', messages, '--data-binary', `@${big}`], 413],
      ['rebinding origin', ['-H', 'origin: https://attacker.example', `${sse.base}/sse`], 403],
      ['GET of /messages', [messages], 404],
      ['POST to /sse', ['-X', 'POST', `${sse.base}/sse`, '-d', call], 404],
    ];
    for (const [what, args, status] of cases) {
      const r = curl(args);
      assert.equal(r.status, status, what);
      assert.equal(r.body, '', what);
    }
  } finally {
    await sse.stop();
  }
});

// An unknown method is answered as over standard input: the JSON-RPC error -32601, by the
// request's id (the SDK pairs an answer with its request by that id alone).
test('a request for an unknown method is answered -32601 by its id on both HTTP transports', async () => {
  const { env } = setup({ TARV_PROFILE: 'ops' });
  const unknown = {
    code: -32601,
    message: 'unknown method: "no/such"',
    data: { kind: 'UnknownMethod', name: 'no/such' },
  };
  for (const [mode, connect] of [['streamable', streamableClient], ['sse', sseClient]]) {
    const srv = await startTarvHttp(env, mode);
    try {
      const { client } = await connect(srv.base);
      await assert.rejects(
        client.request({ method: 'no/such', params: {} }, EmptyResultSchema, { timeout: 5000 }),
        (e) => e.code === -32601 && e.data?.name === 'no/such',
        mode,
      );
      // The session goes on.
      const read = await client.callTool({ name: 'read_file', arguments: { path: 'notes.txt' } });
      assert.equal(resultText(read), 'hello over http\n', mode);
      await client.close();
      if (mode === 'streamable') {
        const mcp = `${srv.base}/mcp`;
        const init = curl([
          '-D', '-', '-X', 'POST', mcp, '-d',
          '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}',
        ]);
        const sid = /mcp-session-id: ([0-9a-f]{32})/i.exec(init.body)[1];
        const r = curl(['-X', 'POST', mcp, '-H', `mcp-session-id: ${sid}`, '-d',
                        '{"jsonrpc":"2.0","id":"u-7","method":"no/such"}']);
        assert.equal(r.status, 200);
        assert.deepEqual(JSON.parse(r.body), { jsonrpc: '2.0', id: 'u-7', error: unknown });
      }
    } finally {
      await srv.stop();
    }
  }
});

test('settings refused before serving', () => {
  const cases = [
    {
      what: 'a bearer-token setting, even empty',
      env: { TARV_HTTP_ADDR: '127.0.0.1:1', TARV_AUTH_JWKS_URL: '' },
      status: 2,
      stderr: /^tarv: TARV_AUTH_\* is set, but this binary cannot verify bearer tokens/,
      db: false,
    },
    {
      what: 'TLS with HTTP+SSE',
      env: { TARV_HTTP_ADDR: '127.0.0.1:1', TARV_TLS_KEY: '' },
      status: 1,
      stderr: /TARV_TLS_\* is set, but TLS serve is supported only with TARV_HTTP_MODE=streamable/,
      db: false,
    },
    {
      what: 'TLS with Streamable HTTP, after the server is built',
      env: { TARV_HTTP_ADDR: '127.0.0.1:1', TARV_HTTP_MODE: 'streamable', TARV_TLS_CERT: 'c.pem' },
      status: 2,
      stderr:
        /tarv: TARV_TLS_\* is set but this binary was built without --features tls — refusing to serve in cleartext\. Rebuild with --features tls \(or terminate TLS at a proxy\)\.\n$/,
      db: true,
    },
    {
      what: 'an unknown mode, shown trimmed and folded',
      env: { TARV_HTTP_ADDR: '127.0.0.1:1', TARV_HTTP_MODE: ' Grpc ' },
      status: 1,
      stderr: /TARV_HTTP_MODE 'grpc' is unknown \(use 'streamable' or 'sse'\)/,
      db: false,
    },
    {
      what: 'a host name is not a socket address',
      env: { TARV_HTTP_ADDR: ' localhost:8080' },
      status: 1,
      stderr: /TARV_HTTP_ADDR ' localhost:8080' is not a valid socket address: /,
      db: false,
    },
  ];
  for (const c of cases) {
    const { db, env } = setup();
    const r = spawnSync(bin, ['serve'], {
      env: { PATH: process.env.PATH, ...env, ...c.env },
      encoding: 'utf8',
      timeout: 20000,
    });
    assert.equal(r.status, c.status, `${c.what}: ${r.stderr}`);
    assert.match(r.stderr, c.stderr, c.what);
    assert.equal(fs.existsSync(db), c.db, `${c.what}: audit database opened`);
  }
});

test('a non-loopback address is served with a warning; mode words are folded', async () => {
  const { env } = setup();
  const srv = await startTarvHttp(env, ' HTTP ', '0.0.0.0');
  try {
    const lines = srv.stderr().split('\n');
    const at = lines.indexOf(`tarv: serving MCP over Streamable HTTP on 0.0.0.0:${srv.port} (/mcp)`);
    assert.ok(at > 0, srv.stderr());
    assert.equal(
      lines[at - 1],
      'tarv: WARNING — serving without authentication on a non-loopback address; anyone who can reach it can call the tools',
    );
  } finally {
    await srv.stop();
  }
});
