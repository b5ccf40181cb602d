// CSV group-by, ES5 twin of csv.js: the same table and groupings with objects used as
// dictionaries (keys prefixed so no inherited name can collide), index loops, explicit
// field reads and sorted key lists.
//
// ES5 only; deterministic; prints one checksum line (the same as csv.js's).

var REGIONS = ['north', 'south', 'east', 'west', 'central'];
var PRODUCTS = ['apple', 'bread', 'cheese', 'dates', 'eggs', 'figs', 'grapes', 'honey', 'ink', 'jam', 'kale'];

var seed = 99;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

function makeCsv(rows) {
  var lines = ['region,product,quantity,price,day'];
  for (var i = 0; i < rows; i++) {
    lines.push(REGIONS[rand(REGIONS.length)] + ',' + PRODUCTS[rand(PRODUCTS.length)] + ',' + (1 + rand(20)) + ',' +
               (100 + rand(900)) + ',' + rand(365));
  }
  return lines.join('\n');
}

function parse(text) {
  var rows = text.split('\n');
  var out = [];
  for (var i = 1; i < rows.length; i++) {
    var f = rows[i].split(',');
    out.push({region: f[0], product: f[1], quantity: +f[2], price: +f[3], day: +f[4]});
  }
  return out;
}

function groupTotals(records, from, to) {
  var groups = {};
  for (var i = 0; i < records.length; i++) {
    var r = records[i];
    if (r.day < from || r.day >= to) continue;
    var key = '$' + r.region + '/' + r.product;
    var g = groups[key];
    var count = g ? g.count : 0, units = g ? g.units : 0, revenue = g ? g.revenue : 0;
    groups[key] = {count: count + 1, units: units + r.quantity, revenue: revenue + r.quantity * r.price};
  }
  return groups;
}

function productsByRegion(records) {
  var byRegion = {};
  for (var i = 0; i < records.length; i++) {
    var r = records[i];
    var set = byRegion['$' + r.region];
    if (!set) byRegion['$' + r.region] = set = {size: 0, items: {}};
    if (!set.items.hasOwnProperty('$' + r.product)) {
      set.items['$' + r.product] = true;
      set.size++;
    }
  }
  return byRegion;
}

function topGroups(groups, n) {
  var list = [];
  var keys = Object.keys(groups);
  for (var i = 0; i < keys.length; i++) {
    var g = groups[keys[i]];
    list.push({key: keys[i].slice(1), count: g.count, units: g.units, revenue: g.revenue});
  }
  list.sort(function (a, b) {
    return b.revenue - a.revenue || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);
  });
  return list.slice(0, n);
}

function hashText(h, s) {
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0;
  return h;
}

var records = parse(makeCsv(30000));
var h = records.length;
for (var pass = 0; pass < 6; pass++) {
  var from = pass * 50;
  var groups = groupTotals(records, from, from + 120);
  var keys = Object.keys(groups).sort();
  for (var k = 0; k < keys.length; k++) {
    var g = groups[keys[k]];
    h = hashText(h, keys[k].slice(1));
    h = (h * 31 + g.count + g.units * 7 + (g.revenue % 1000003)) | 0;
  }
  var top = topGroups(groups, 5);
  for (var t = 0; t < top.length; t++) h = (hashText(h, top[t].key) * 31 + top[t].revenue) | 0;
}
var byRegion = productsByRegion(records);
var regions = Object.keys(byRegion).sort();
for (var r = 0; r < regions.length; r++) {
  h = hashText(h, regions[r].slice(1));
  h = (h * 31 + byRegion[regions[r]].size) | 0;
}
print('csv ' + h);
