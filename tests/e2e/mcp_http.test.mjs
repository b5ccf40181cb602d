// The library's HTTP transports driven by the official MCP SDK client, against the
// library's echo server: Streamable HTTP sessions, pushed notifications, replay after a
// Last-Event-ID and terminateSession; HTTP+SSE with its endpoint event and single slot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startEcho, streamableClient, sseClient, eventually } from './lib/http.mjs';

const text = (r) => r.content.map((c) => c.text).join('');

test('Streamable HTTP: SDK client, pushed notifications, terminateSession', async () => {
  const srv = await startEcho('streamable');
  try {
    const { client, transport, messages } = await streamableClient(srv.base);
    assert.match(transport.sessionId, /^[0-9a-f]{32}$/);
    assert.equal(client.getServerVersion().name, 'fenk-mcp-echo');
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['echo']);
    for (const word of ['one', 'two', 'three']) {
      assert.equal(text(await client.callTool({ name: 'echo', arguments: { text: word } })), word);
    }
    assert.ok(await eventually(() => messages.length === 3));
    assert.deepEqual(messages, ['one', 'two', 'three'].map((data) => ({ level: 'info', logger: 'echo', data })));

    // A second client has a session of its own and sees only its own notifications.
    const other = await streamableClient(srv.base);
    assert.notEqual(other.transport.sessionId, transport.sessionId);
    await other.client.callTool({ name: 'echo', arguments: { text: 'other' } });
    assert.ok(await eventually(() => other.messages.length === 1));
    assert.equal(messages.length, 3);

    const sid = transport.sessionId;
    await transport.terminateSession();
    await client.close();
    const after = await fetch(`${srv.base}/mcp`, {
      method: 'POST',
      headers: { 'mcp-session-id': sid, 'content-type': 'application/json' },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
    });
    assert.equal(after.status, 404);
    await other.client.close();
  } finally {
    await srv.stop();
  }
});

test('Streamable HTTP: a reconnecting stream gets what it missed after Last-Event-ID', async () => {
  const srv = await startEcho('streamable');
  try {
    const post = (body, sid) =>
      fetch(`${srv.base}/mcp`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', ...(sid ? { 'mcp-session-id': sid } : {}) },
        body: JSON.stringify(body),
      });
    const init = await post({
      jsonrpc: '2.0', id: 0, method: 'initialize',
      params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
    });
    const sid = init.headers.get('mcp-session-id');
    assert.equal((await post({ jsonrpc: '2.0', method: 'notifications/initialized' }, sid)).status, 202);
    for (let i = 1; i <= 3; i++) {
      const r = await post({ jsonrpc: '2.0', id: i, method: 'tools/call', params: { name: 'echo', arguments: { text: `t${i}` } } }, sid);
      assert.equal((await r.json()).result.content[0].text, `t${i}`);
    }
    const stream = await fetch(`${srv.base}/mcp`, { headers: { 'mcp-session-id': sid, 'last-event-id': '1' } });
    assert.equal(stream.status, 200);
    assert.equal(stream.headers.get('content-type'), 'text/event-stream');
    const reader = stream.body.getReader();
    const { value } = await reader.read();
    const note = (n) => JSON.stringify({ jsonrpc: '2.0', method: 'notifications/message', params: { data: `t${n}`, level: 'info', logger: 'echo' } });
    assert.equal(new TextDecoder().decode(value), `id: 2\ndata: ${note(2)}\n\nid: 3\ndata: ${note(3)}\n\n`);
    assert.equal((await fetch(`${srv.base}/mcp`, { headers: { 'mcp-session-id': sid } })).status, 409);
    await reader.cancel();
  } finally {
    await srv.stop();
  }
});

test('HTTP+SSE: SDK SSE client, one session at a time', async () => {
  const srv = await startEcho('sse');
  try {
    const first = await sseClient(srv.base);
    const { tools } = await first.client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['echo']);
    assert.equal(text(await first.client.callTool({ name: 'echo', arguments: { text: 'hi' } })), 'hi');
    await assert.rejects(sseClient(srv.base));  // the slot is taken: 409
    await first.client.close();

    let second;
    for (let i = 0; !second; i++) {
      try {
        second = await sseClient(srv.base);
      } catch (e) {
        if (i > 100) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    assert.equal(text(await second.client.callTool({ name: 'echo', arguments: { text: 'again' } })), 'again');
    await second.client.close();
  } finally {
    await srv.stop();
  }
});
