// The baseline of the stdio benchmark: a minimal server written with the official MCP
// TypeScript SDK, one tool that reads a file under the folder given as its argument. No
// policy, no audit.
import fs from 'node:fs/promises';
import path from 'node:path';
import { load } from './sdk_modules.mjs';

const { McpServer } = await load('@modelcontextprotocol/sdk/server/mcp.js');
const { StdioServerTransport } = await load('@modelcontextprotocol/sdk/server/stdio.js');
const { z } = await load('zod');

const root = process.argv[2];
const server = new McpServer({ name: 'sdk-read-file', version: '1.0.0' });
server.registerTool(
  'read_file',
  { description: 'Read a file within the workspace.', inputSchema: { path: z.string() } },
  async ({ path: p }) => ({
    content: [{ type: 'text', text: await fs.readFile(path.join(root, p), 'utf8') }],
  }),
);
await server.connect(new StdioServerTransport());
