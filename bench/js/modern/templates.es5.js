// String building, ES5 twin of templates.js: the same report built with + concatenation,
// an escaping function called on each substitution in place of the tagged template, and
// function expressions in place of arrows.
//
// ES5 only; deterministic; prints one checksum line (the same as templates.js's).

var ESCAPES = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'};
function escapeText(s) {
  var out = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charAt(i);
    out += ESCAPES.hasOwnProperty(c) ? ESCAPES[c] : c;
  }
  return out;
}
function pad(s, width, fill) {
  if (fill === undefined) fill = ' ';
  var t = '' + s;
  while (t.length < width) t = fill + t;
  return t;
}
function money(cents) {
  return ((cents / 100) | 0) + '.' + pad(cents % 100, 2, '0');
}

var seed = 4242;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}
var NAMES = ['Ada & Co', 'Bo <Ltd>', 'Cy "Quotes"', 'Di', 'Ed Ltd', 'Fay & Sons'];
var ITEMS = ['bolt', 'nut', 'washer', 'gear', 'spring', 'cam'];

function makeOrders(n) {
  var orders = [];
  for (var i = 0; i < n; i++) {
    var lines = [];
    var count = 1 + rand(4);
    for (var j = 0; j < count; j++) lines.push({item: ITEMS[rand(ITEMS.length)], qty: 1 + rand(9), cents: 50 + rand(5000)});
    orders.push({id: 1000 + i, customer: NAMES[rand(NAMES.length)], lines: lines});
  }
  return orders;
}

function itemCell(line) {
  return '<li>' + line.qty + ' x ' + line.item + ' @ ' + money(line.cents) + '</li>';
}
function orderTotal(order) {
  return order.lines.reduce(function (sum, line) {
    return sum + line.qty * line.cents;
  }, 0);
}
function row(order, index) {
  return '<tr class="' + (index % 2 ? 'odd' : 'even') + '"><td>' + order.id + '</td>' +
         '<td>' + escapeText('' + order.customer) + '</td>' +
         '<td><ul>' + order.lines.map(itemCell).join('') + '</ul></td><td>' + money(orderTotal(order)) + '</td></tr>';
}
function summaryLine(order) {
  return pad(order.id, 6) + ' | ' + pad(order.customer.length, 3) + ' | ' + pad(money(orderTotal(order)), 10);
}

function renderPage(orders, page) {
  var rows = orders.map(row).join('\n');
  var summary = orders.map(summaryLine).join('\n');
  return '<html><head><title>Page ' + page + '</title></head><body>\n<table>\n' + rows + '\n</table>\n<pre>\n' + summary +
         '\n</pre></body></html>';
}

function sample(h, s) {
  for (var i = 0; i < s.length; i += 7) h = (h * 31 + s.charCodeAt(i)) | 0;
  return (h * 31 + s.length) | 0;
}

var orders = makeOrders(400);
var h = 0;
for (var page = 0; page < 240; page++) {
  var start = (page * 37) % 300;
  h = sample(h, renderPage(orders.slice(start, start + 100), page));
}
print('templates ' + h);
