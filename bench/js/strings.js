// String building.
//
// Builds a text report the way programs usually do: lines appended piece by piece with
// `+=`, lines gathered into pages, pages joined; numbers formatted in several radixes
// with hand-made padding; then works on the result: scanning characters by code,
// reversing and rotating text, splitting into words and counting them in an object used
// as a map, filling a template by indexOf and substring, upper- and lower-casing, and a
// base64 encoder and decoder written in JavaScript. Names and words include accented
// letters. What is measured: string concatenation, slicing, searching, character access
// and the number-to-string conversions.
//
// Strings stay at most a few KiB while they are grown (some engines copy the whole
// string on every `+=`), and only short strings are indexed character by character.
// ES5 only; deterministic; prints one checksum line.

var RECORDS = 6000;
var PAGE = 2048;

function mix(h, x) {
  return (h * 31 + x) | 0;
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

var NAMES = ['Ana', 'Bruno', 'Céline', 'Dag', 'Élodie', 'Farid', 'Greta', 'Hugo', 'Inès', 'Jonas', 'Kåre', 'Lucía'];
var ITEMS = ['widget', 'gadget', 'sprocket', 'flange', 'crème brûlée', 'smörgåsbord', 'jalapeño', 'doohickey'];
var VERBS = ['ordered', 'returned', 'shipped', 'queried', 'cancelled', 'reordered'];

function padLeft(s, width, fill) {
  while (s.length < width) s = fill + s;
  return s;
}

function money(cents) {
  var whole = Math.floor(cents / 100);
  var rest = cents % 100;
  var digits = String(whole);
  var grouped = '';
  while (digits.length > 3) {
    grouped = ',' + digits.substring(digits.length - 3) + grouped;
    digits = digits.substring(0, digits.length - 3);
  }
  return digits + grouped + '.' + padLeft(String(rest), 2, '0');
}

function line(rng, i) {
  var s = padLeft(String(i), 6, '0');
  s += ' | ' + rng.pick(NAMES);
  s += ' ' + rng.pick(VERBS);
  var qty = 1 + rng.next(40);
  s += ' ' + qty + ' x ' + rng.pick(ITEMS);
  s += ' @ ' + money(rng.next(500000));
  s += ' | ref ' + (rng.next(1 << 30)).toString(36).toUpperCase();
  s += ' | flags ' + padLeft(rng.next(256).toString(2), 8, '0');
  s += ' | 0x' + padLeft(rng.next(65536).toString(16), 4, '0');
  return s;
}

function buildReport(rng, lines) {
  var pages = [];
  var page = '';
  for (var i = 0; i < RECORDS; i++) {
    var l = line(rng, i);
    lines.push(l);
    page += l + '\n';
    if (page.length >= PAGE) {
      pages.push(page);
      page = '';
    }
  }
  if (page !== '') pages.push(page);
  return pages;
}

// Character classes over a line, by code unit.
function scan(l, counts) {
  for (var i = 0; i < l.length; i++) {
    var c = l.charCodeAt(i);
    if (c >= 48 && c <= 57) counts.digits++;
    else if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122)) counts.letters++;
    else if (c === 32) counts.spaces++;
    else if (c > 127) counts.wide++;
    else counts.other++;
  }
}

function reverse(s) {
  var out = '';
  for (var i = s.length - 1; i >= 0; i--) out += s.charAt(i);
  return out;
}

// String.fromCharCode over an array, 64 codes per call (some engines limit arguments).
function fromCodes(codes) {
  var out = '';
  for (var i = 0; i < codes.length; i += 64) out += String.fromCharCode.apply(null, codes.slice(i, i + 64));
  return out;
}

function rot13(s) {
  var codes = [];
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c >= 65 && c <= 90) c = ((c - 65 + 13) % 26) + 65;
    else if (c >= 97 && c <= 122) c = ((c - 97 + 13) % 26) + 97;
    codes.push(c);
  }
  return fromCodes(codes);
}

function countWords(lines) {
  var freq = {};
  var keys = [];
  for (var i = 0; i < lines.length; i++) {
    var words = lines[i].toLowerCase().split(' ');
    for (var j = 0; j < words.length; j++) {
      var w = words[j];
      if (w.length < 3 || w.charAt(0) === '0') continue;
      var key = 'w:' + w;
      if (freq.hasOwnProperty(key)) {
        freq[key]++;
      } else {
        freq[key] = 1;
        keys.push(key);
      }
    }
  }
  keys.sort();
  var h = keys.length;
  for (i = 0; i < keys.length; i++) h = mix(h, freq[keys[i]] + keys[i].length);
  return mix(h, keys[0].charCodeAt(2) + keys[keys.length - 1].charCodeAt(2));
}

function fill(template, values) {
  var out = '';
  var at = 0;
  for (;;) {
    var open = template.indexOf('{{', at);
    if (open < 0) break;
    var close = template.indexOf('}}', open);
    out += template.substring(at, open);
    var name = template.substring(open + 2, close);
    out += values.hasOwnProperty(name) ? values[name] : '?' + name + '?';
    at = close + 2;
  }
  return out + template.substring(at);
}

var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

// Base64 of the low bytes of an ASCII string.
function toBase64(s) {
  var out = '';
  var n = s.length;
  for (var i = 0; i < n; i += 3) {
    var a = s.charCodeAt(i);
    var b = i + 1 < n ? s.charCodeAt(i + 1) : 0;
    var c = i + 2 < n ? s.charCodeAt(i + 2) : 0;
    var bits = (a << 16) | (b << 8) | c;
    out += B64.charAt(bits >> 18) + B64.charAt((bits >> 12) & 63);
    out += i + 1 < n ? B64.charAt((bits >> 6) & 63) : '=';
    out += i + 2 < n ? B64.charAt(bits & 63) : '=';
  }
  return out;
}

function fromBase64(s) {
  var codes = [];
  for (var i = 0; i < s.length; i += 4) {
    var a = B64.indexOf(s.charAt(i));
    var b = B64.indexOf(s.charAt(i + 1));
    var c = s.charAt(i + 2) === '=' ? 0 : B64.indexOf(s.charAt(i + 2));
    var d = s.charAt(i + 3) === '=' ? 0 : B64.indexOf(s.charAt(i + 3));
    var bits = (a << 18) | (b << 12) | (c << 6) | d;
    codes.push(bits >> 16);
    if (s.charAt(i + 2) !== '=') codes.push((bits >> 8) & 255);
    if (s.charAt(i + 3) !== '=') codes.push(bits & 255);
  }
  return fromCodes(codes);
}

function run() {
  var rng = new Random(8675309);
  var lines = [];
  var pages = buildReport(rng, lines);
  var report = pages.join('');
  var h = mix(report.length, pages.length);

  var counts = { digits: 0, letters: 0, spaces: 0, wide: 0, other: 0 };
  for (var i = 0; i < lines.length; i++) {
    scan(lines[i], counts);
    if (i % 3 === 0) {
      var r = reverse(lines[i]);
      h = mix(h, r.charCodeAt(0) + r.length);
    }
    if (i % 3 === 1) {
      var t = rot13(lines[i]);
      if (rot13(t) !== lines[i]) h = mix(h, -1);
      h = mix(h, t.charCodeAt(t.length - 1));
    }
  }
  h = mix(mix(mix(mix(mix(h, counts.digits), counts.letters), counts.spaces), counts.wide), counts.other);

  h = mix(h, countWords(lines));

  var template = 'Dear {{name}},\nyour order {{ref}} of {{qty}} {{item}} ({{total}}) was {{verb}}.\n{{missing}}';
  var letters = [];
  for (i = 0; i < lines.length; i += 2) {
    var cols = lines[i].split(' | ');
    var parts = cols[1].split(' ');
    var filled = fill(template, {
      name: parts[0],
      verb: parts[1],
      qty: parts[2],
      item: parts.slice(4, parts.length - 2).join(' '),
      total: parts[parts.length - 1],
      ref: cols[2].substring(4)
    });
    letters.push(i % 10 === 0 ? filled.toUpperCase() : filled);
  }
  var mail = letters.join('\n--\n');
  h = mix(h, mail.length);
  for (i = 0; i < letters.length; i += 37) h = mix(h, letters[i].length + letters[i].indexOf('was'));

  var roundTrips = 0;
  for (i = 0; i < pages.length; i += 4) {
    var plain = pages[i].replace(/[^\x00-\x7f]/g, '');
    var encoded = toBase64(plain);
    if (fromBase64(encoded) === plain) roundTrips++;
    h = mix(h, encoded.length + encoded.charCodeAt(encoded.length >> 1));
  }
  h = mix(h, roundTrips);

  var numbers = '';
  for (i = 0; i < 4000; i++) {
    var v = (i * 7919) % 1000003;
    var text = v.toString(36) + '/' + v.toString(7) + '/' + v.toString(16);
    if (parseInt(text.substring(text.lastIndexOf('/') + 1), 16) !== v) h = mix(h, -2);
    numbers += text.length > 12 ? text.substring(0, 12) : text;
    if (numbers.length > 1500) {
      h = mix(h, numbers.length + numbers.charCodeAt(77));
      numbers = '';
    }
  }
  return (h >>> 0) + ' ' + report.length;
}

print('strings ' + run());
