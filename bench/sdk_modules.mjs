// The MCP SDK and zod as installed for the end-to-end tests (tests/e2e/node_modules), so
// the benchmark scripts need no install of their own.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));

/** Imports a package entry point from the end-to-end tests' node_modules. */
export const load = (name) => import(pathToFileURL(require.resolve(name)).href);
