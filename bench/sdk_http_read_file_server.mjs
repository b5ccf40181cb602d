// The comparison server of http_tools_call.mjs: the official TypeScript SDK's Streamable
// HTTP transport serving one tool shaped like tarv's read_file, with no gate and no audit.
// Usage: node sdk_http_read_file_server.mjs PORT WORKSPACE
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.TARV_E2E_DIR, 'package.json'));
const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { z } = require('zod');

const [port, workspace] = process.argv.slice(2);
const transports = new Map();

function newServer() {
  const server = new McpServer({ name: 'sdk-bench', version: '1.0.0' });
  server.tool('read_file', 'Read a file within the workspace.', { path: z.string() }, async ({ path: p }) => ({
    content: [{ type: 'text', text: await fs.readFile(path.join(workspace, p), 'utf8') }],
  }));
  return server;
}

http
  .createServer(async (req, res) => {
    const sid = req.headers['mcp-session-id'];
    let transport = sid && transports.get(sid);
    if (!transport) {
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: true,
        onsessioninitialized: (id) => transports.set(id, transport),
      });
      transport.onclose = () => transport.sessionId && transports.delete(transport.sessionId);
      await newServer().connect(transport);
    }
    await transport.handleRequest(req, res);
  })
  .listen(Number(port), '127.0.0.1', () => process.stdout.write('ready\n'));
