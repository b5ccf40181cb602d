// One load process of http_tools_call.mjs: connects its clients over Streamable HTTP,
// warms them up, and on "go" runs its share of read_file calls, then reports its count.
// Several of these drive one measurement, since a single Node process tops out first.
//   node http_load.mjs URL CLIENTS CALLS_PER_CLIENT WARMUP   (started with an IPC channel)
import { load } from './sdk_modules.mjs';

const { Client } = await load('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = await load(
  '@modelcontextprotocol/sdk/client/streamableHttp.js');

process.removeAllListeners('warning');

const [url, clients, calls, warmup] = process.argv.slice(2);
const conns = await Promise.all(
  Array.from({ length: Number(clients) }, async () => {
    const client = new Client({ name: 'bench', version: '1.0.0' });
    const transport = new StreamableHTTPClientTransport(new URL(url));
    await client.connect(transport);
    return { client, transport };
  }),
);
const call = (c) => c.client.callTool({ name: 'read_file', arguments: { path: 'data.txt' } });
await Promise.all(conns.map(async (c) => { for (let i = 0; i < Number(warmup); i++) await call(c); }));
process.send({ ready: true });
await new Promise((resolve) => process.once('message', resolve));
await Promise.all(
  conns.map(async (c) => {
    for (let i = 0; i < Number(calls); i++) {
      const r = await call(c);
      if (r.isError) throw new Error(JSON.stringify(r));
    }
  }),
);
process.send({ done: Number(clients) * Number(calls) });
await Promise.all(conns.map(async (c) => { await c.transport.terminateSession(); await c.client.close(); }));
process.exit(0);
