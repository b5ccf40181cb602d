// CSV group-by (modern form; csv.es5.js is its ES5 twin).
//
// Builds a sales table as CSV text, splits it into rows and fields, and groups it several
// ways: totals per region and product in a Map of records, the distinct products of each
// region in Sets, a top list per day range, and a final report sorted by key. Rows are read
// with array destructuring, records with object destructuring and defaults, groups iterated
// with for-of over Map entries. What is measured: split, destructuring, Map and Set
// operations, for-of over collections and object spread.
//
// ES2018 (object spread); deterministic; prints one checksum line (the same as the ES5
// twin's).
// bench-skip duk: no Map, Set, destructuring or spread
// bench-skip mujs: no Map, Set, destructuring or spread

const REGIONS = ['north', 'south', 'east', 'west', 'central'];
const PRODUCTS = ['apple', 'bread', 'cheese', 'dates', 'eggs', 'figs', 'grapes', 'honey', 'ink', 'jam', 'kale'];

let seed = 99;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};

function makeCsv(rows) {
  const lines = ['region,product,quantity,price,day'];
  for (let i = 0; i < rows; i++) {
    lines.push(`${REGIONS[rand(REGIONS.length)]},${PRODUCTS[rand(PRODUCTS.length)]},${1 + rand(20)},${100 + rand(900)},${rand(365)}`);
  }
  return lines.join('\n');
}

function parse(text) {
  const [header, ...rows] = text.split('\n');
  return rows.map((line) => {
    const [region, product, quantity, price, day] = line.split(',');
    return {region, product, quantity: +quantity, price: +price, day: +day};
  });
}

function groupTotals(records, from, to) {
  const groups = new Map();
  for (const {region, product, quantity, price, day} of records) {
    if (day < from || day >= to) continue;
    const key = `${region}/${product}`;
    const {count = 0, units = 0, revenue = 0} = groups.get(key) ?? {};
    groups.set(key, {count: count + 1, units: units + quantity, revenue: revenue + quantity * price});
  }
  return groups;
}

function productsByRegion(records) {
  const byRegion = new Map();
  for (const {region, product} of records) {
    let set = byRegion.get(region);
    if (!set) byRegion.set(region, (set = new Set()));
    set.add(product);
  }
  return byRegion;
}

function topGroups(groups, n) {
  const list = [...groups].map(([key, totals]) => ({key, ...totals}));
  list.sort((a, b) => b.revenue - a.revenue || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  return list.slice(0, n);
}

const hashText = (h, s) => {
  for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0;
  return h;
};

const records = parse(makeCsv(30000));
let h = records.length;
for (let pass = 0; pass < 6; pass++) {
  const from = pass * 50;
  const groups = groupTotals(records, from, from + 120);
  const keys = [...groups.keys()].sort();
  for (const key of keys) {
    const {count, units, revenue} = groups.get(key);
    h = hashText(h, key);
    h = (h * 31 + count + units * 7 + (revenue % 1000003)) | 0;
  }
  for (const {key, revenue} of topGroups(groups, 5)) h = (hashText(h, key) * 31 + revenue) | 0;
}
const byRegion = productsByRegion(records);
for (const region of [...byRegion.keys()].sort()) {
  h = hashText(h, region);
  h = (h * 31 + byRegion.get(region).size) | 0;
}
print(`csv ${h}`);
