// The library's server loop over standard input and output, driven by the official MCP
// TypeScript SDK client and by raw lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connectStdio, echoServer, handshakeFrames, rawStdio } from './lib/mcp.mjs';

test('the SDK client connects, pings, lists and calls tools', async () => {
  const { client, stderr } = await connectStdio(echoServer());
  try {
    assert.equal(client.getServerVersion().name, 'fenk-mcp-echo');
    assert.equal(client.getInstructions(), 'Echoes what it is given.');
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });

    assert.deepEqual(await client.ping(), {});

    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((t) => t.name),
      ['echo'],
    );
    assert.deepEqual(tools[0].inputSchema.required, ['text']);

    const echoed = await client.callTool({ name: 'echo', arguments: { text: 'héllo\n' } });
    assert.deepEqual(echoed.content, [{ type: 'text', text: 'héllo\n' }]);
    assert.equal(echoed.isError, undefined);

    const failed = await client.callTool({ name: 'echo', arguments: {} });
    assert.equal(failed.isError, true);

    // A method the library knows but this server does not serve comes back as an error.
    await assert.rejects(client.listResources(), /-32601/);
  } finally {
    await client.close();
  }
  assert.equal(stderr(), '');
});

test('unusable lines are answered and serving goes on', async () => {
  const s = rawStdio(echoServer());
  for (const f of handshakeFrames(1, '1999-01-01')) s.send(f);
  const init = await s.next();
  // The client asked for a version we do not speak: we answer with ours.
  assert.equal(init.result.protocolVersion, '2025-11-25');

  s.send('not json');
  assert.equal(
    await s.nextLine(),
    '{"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":null,"jsonrpc":"2.0"}',
  );
  s.send({ jsonrpc: '2.0', method: 'notifications/roots/list_changed' });
  s.send({ jsonrpc: '2.0', id: 'u', method: 'roots/list' });
  assert.equal(
    await s.nextLine(),
    '{"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"roots/list"},"message":"unknown method: \\"roots/list\\""},"id":"u","jsonrpc":"2.0"}',
  );
  s.send('\r');
  s.send({ jsonrpc: '2.0', id: 9, method: 'initialize', params: {} });
  assert.equal(
    await s.nextLine(),
    '{"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":9,"jsonrpc":"2.0"}',
  );
  s.send({ jsonrpc: '2.0', id: 3, result: {} });
  s.send({ jsonrpc: '2.0', id: 10, method: 'ping' });
  assert.equal(await s.nextLine(), '{"id":10,"jsonrpc":"2.0","result":{}}');
  const { code, stderr, rest } = await s.end();
  assert.equal(code, 0);
  assert.equal(stderr, '');
  assert.deepEqual(rest, []);
});

test('handshake faults end the run with their reasons', async () => {
  const cases = [
    [[], 'protocol error: peer closed before initialize'],
    [[{ jsonrpc: '2.0', id: 1, method: 'ping' }], 'protocol error: first frame must be initialize, got ping'],
    [[{ jsonrpc: '2.0', method: 'notifications/initialized' }], 'protocol error: first frame must be a request'],
    [
      [handshakeFrames()[0], { jsonrpc: '2.0', id: 2, method: 'tools/list' }],
      'protocol error: expected notifications/initialized, got request tools/list',
    ],
    [[handshakeFrames()[0]], 'protocol error: peer closed before notifications/initialized'],
    [['   '], 'transport error: malformed frame'],
  ];
  for (const [frames, reason] of cases) {
    const s = rawStdio(echoServer());
    for (const f of frames) s.send(f);
    const { code, stderr } = await s.end();
    assert.equal(code, 1, reason);
    assert.equal(stderr, `echo server: ${reason}\n`);
  }
});
