// String building with template literals (modern form; templates.es5.js is its ES5 twin).
//
// Renders an order report many times: each order becomes an HTML table row through nested
// template literals, a tagged template escapes the customer-supplied text, line items are
// mapped and joined, and a plain-text summary is built from templates with padded columns.
// Each page is hashed by sampling its characters. What is measured: template evaluation
// (substitution and concatenation), tagged templates with their strings arrays, arrow
// callbacks of map and join, and short string operations.
//
// ES2015 (template literals, arrows, default parameters); deterministic; prints one
// checksum line (the same as the ES5 twin's).
// bench-skip duk: no template literals
// bench-skip mujs: no template literals

const ESCAPES = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'};
const escapeText = (s) => {
  let out = '';
  for (const c of s) out += ESCAPES[c] ?? c;
  return out;
};
// Escapes every substitution, keeps the literal parts.
const html = (strings, ...values) => {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) out += escapeText(`${values[i]}`) + strings[i + 1];
  return out;
};
const pad = (s, width, fill = ' ') => {
  let t = `${s}`;
  while (t.length < width) t = fill + t;
  return t;
};
const money = (cents) => `${(cents / 100) | 0}.${pad(cents % 100, 2, '0')}`;

let seed = 4242;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};
const NAMES = ['Ada & Co', 'Bo <Ltd>', 'Cy "Quotes"', 'Di', 'Ed Ltd', 'Fay & Sons'];
const ITEMS = ['bolt', 'nut', 'washer', 'gear', 'spring', 'cam'];

function makeOrders(n) {
  const orders = [];
  for (let i = 0; i < n; i++) {
    const lines = [];
    const count = 1 + rand(4);
    for (let j = 0; j < count; j++) lines.push({item: ITEMS[rand(ITEMS.length)], qty: 1 + rand(9), cents: 50 + rand(5000)});
    orders.push({id: 1000 + i, customer: NAMES[rand(NAMES.length)], lines});
  }
  return orders;
}

const itemCell = ({item, qty, cents}) => `<li>${qty} x ${item} @ ${money(cents)}</li>`;
const orderTotal = (order) => order.lines.reduce((sum, {qty, cents}) => sum + qty * cents, 0);
const row = (order, index) =>
  `<tr class="${index % 2 ? 'odd' : 'even'}"><td>${order.id}</td>${html`<td>${order.customer}</td>`}` +
  `<td><ul>${order.lines.map(itemCell).join('')}</ul></td><td>${money(orderTotal(order))}</td></tr>`;
const summaryLine = (order) => `${pad(order.id, 6)} | ${pad(order.customer.length, 3)} | ${pad(money(orderTotal(order)), 10)}`;

function renderPage(orders, page) {
  const rows = orders.map(row).join('\n');
  const summary = orders.map(summaryLine).join('\n');
  return `<html><head><title>Page ${page}</title></head><body>\n<table>\n${rows}\n</table>\n<pre>\n${summary}\n</pre></body></html>`;
}

const sample = (h, s) => {
  for (let i = 0; i < s.length; i += 7) h = (h * 31 + s.charCodeAt(i)) | 0;
  return (h * 31 + s.length) | 0;
};

const orders = makeOrders(400);
let h = 0;
for (let page = 0; page < 240; page++) {
  const start = (page * 37) % 300;
  h = sample(h, renderPage(orders.slice(start, start + 100), page));
}
print(`templates ${h}`);
