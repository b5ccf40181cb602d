// JSON parse and stringify.
//
// Generates a catalogue document of about 4 MB (records with nested objects, arrays of
// numbers and strings, booleans, nulls, strings with escapes and accented letters), then
// runs ten rounds of stringify and parse, each round serialising what the previous round
// parsed; every other round indents its output. A reviver pass over part of the data
// runs at the end. What is measured: the JSON reader and writer, and the objects, arrays
// and strings they build.
//
// Numbers are integers and every object's keys are made in sorted order, so all engines
// write the same text. ES5 only; deterministic; prints one checksum line.

var RECORDS = 11000;
var ROUNDS = 10;

function mix(h, x) {
  return (h * 31 + x) | 0;
}

// Hashes three 1 KiB windows (start, middle, end) and the length, so the measurement
// stays on JSON (indexing deep into a long non-ASCII string is linear in some engines).
function hashText(h, s) {
  var n = s.length;
  var mid = n >> 1;
  var windows = [s.substring(0, 1024), s.substring(mid, mid + 1024), s.substring(n - 1024)];
  for (var w = 0; w < 3; w++) {
    var part = windows[w];
    for (var i = 0; i < part.length; i++) h = mix(h, part.charCodeAt(i));
  }
  return mix(h, n);
}

function Random(seed) {
  this.state = seed;
}

Random.prototype.next = function (n) {
  this.state = (this.state * 16807) % 2147483647;
  return this.state % n;
};

Random.prototype.pick = function (list) {
  return list[this.next(list.length)];
};

var FIRST = ['Ada', 'Björn', 'Chloé', 'Dmitri', 'Eun-ji', 'Fatima', 'Gústav', 'Hana', 'Ignacio', 'Jürgen', 'Kofi', 'Léa'];
var LAST = ['Okafor', 'Novák', 'Silva', 'Müller', 'Tanaka', 'Dubois', 'Kowalski', 'García', 'Ødegaard', 'Smith'];
var CITIES = ['Zürich', 'São Paulo', 'Kraków', 'Reykjavík', 'Montréal', 'Osaka', 'Lagos', 'Tromsø', 'Lyon'];
var STREETS = ['Main St', 'Rue de la Paix', 'Hauptstraße', 'Calle Mayor', 'Strandvejen', 'Ulica Długa'];
var TAGS = ['new', 'sale', 'eco', 'import', 'fragile', 'bulk', 'gift', 'limited', 'refurb', 'b2b', 'rush'];
var NOTES = [
  'Handle with care.\nKeep upright.',
  'Customer said: "deliver after 5pm"',
  'Path C:\\orders\\archive\\2024',
  'Tabbed\tcolumns\there',
  'Bell \u0007 and unit separator \u0019 kept',
  'Plain note without anything special',
  'Ünïcödé ñötés — with a dash',
  ''
];

function makeRecord(rng, id) {
  var history = [];
  var n = 4 + rng.next(12);
  for (var i = 0; i < n; i++) history.push(rng.next(200000) - 100000);
  var tags = [];
  var t = rng.next(4);
  for (i = 0; i < t; i++) tags.push(rng.pick(TAGS));
  var first = rng.pick(FIRST);
  var last = rng.pick(LAST);
  // Keys are created in sorted order.
  return {
    active: rng.next(3) !== 0,
    address: {
      city: rng.pick(CITIES),
      street: (1 + rng.next(300)) + ' ' + rng.pick(STREETS),
      zip: '' + (10000 + rng.next(89999))
    },
    email: first.toLowerCase() + '.' + last.toLowerCase() + '@example.com',
    history: history,
    id: id,
    name: first + ' ' + last,
    notes: rng.pick(NOTES),
    parent: rng.next(4) === 0 ? null : rng.next(id + 1),
    price: { cents: rng.next(1000000), currency: rng.pick(['EUR', 'USD', 'JPY', 'NOK']) },
    score: rng.next(2001) - 1000,
    tags: tags
  };
}

function makeDocument(rng) {
  var records = [];
  for (var i = 0; i < RECORDS; i++) records.push(makeRecord(rng, i));
  return {
    catalog: records,
    meta: { count: RECORDS, generator: 'bench', schema: 3, sources: ['alpha', 'beta', 'gamma'] },
    version: '1.0.0'
  };
}

function check(doc, h) {
  var c = doc.catalog;
  h = mix(h, c.length);
  for (var i = 0; i < c.length; i += 101) {
    var r = c[i];
    h = mix(h, r.id + r.score + r.history.length + r.tags.length + r.price.cents);
    h = mix(h, r.address.city.length + r.name.length + (r.active ? 1 : 0) + (r.parent === null ? 7 : r.parent));
  }
  return h;
}

function run() {
  var rng = new Random(777);
  var doc = makeDocument(rng);
  var h = 0;
  var largest = 0;
  var previous = ['', ''];
  var same = 0;
  for (var round = 0; round < ROUNDS; round++) {
    var text = round % 2 === 0 ? JSON.stringify(doc) : JSON.stringify(doc, null, 1);
    if (text.length > largest) largest = text.length;
    // Every round trip must give back the same text.
    if (text === previous[round % 2]) same++;
    previous[round % 2] = text;
    h = hashText(h, text);
    doc = JSON.parse(text);
    h = check(doc, h);
  }
  // A reviver that drops every history array and doubles scores, over part of the data.
  var part = JSON.stringify(doc.catalog.slice(0, 1500));
  var revived = JSON.parse(part, function (key, value) {
    if (key === 'history') return undefined;
    if (key === 'score') return value * 2;
    return value;
  });
  h = hashText(h, JSON.stringify(revived));
  return (h >>> 0) + ' ' + largest + ' ' + same;
}

print('json ' + run());
