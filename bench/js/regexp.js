// Regular-expression workload.
//
// Generates a server log (request lines with dates, levels, threads, methods, paths with
// query strings, e-mail addresses, IP addresses, hexadecimal ids, quoted messages, some
// accented words) and runs a text-processing pass over it several times: anchored parses
// with many captures, global scans with exec and match, replace with a function and with
// `$n` templates, split on a pattern, case-insensitive alternations, lookaheads,
// back-references, lazy quantifiers, and patterns built at run time with `new RegExp`.
// What is measured: the pattern compiler and matcher, and the strings and arrays their
// results produce.
//
// ES5 patterns only (no flags beyond g, i, m); deterministic; prints one checksum line.

var LINES = 2500;
var PASSES = 2;

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function hashString(h, s) {
  for (var i = 0; i < s.length; i += 3) h = mix(h, s.charCodeAt(i));
  return mix(h, s.length);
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

var LEVELS = ['INFO', 'INFO', 'INFO', 'DEBUG', 'WARN', 'ERROR'];
var METHODS = ['GET', 'GET', 'POST', 'PUT', 'DELETE', 'PATCH'];
var NAMES = ['alice', 'bob', 'carol', 'dave', 'erin', 'frank', 'grace', 'heidi', 'ivan', 'judy'];
var DOMAINS = ['example.com', 'mail.example.org', 'corp.test', 'lab.example.net'];
var RESOURCES = ['items', 'users', 'orders', 'reports', 'sessions', 'files'];
var WORDS = [
  'request', 'handled', 'the', 'cache', 'missed', 'retry', 'scheduled', 'timeout', 'after',
  'connection', 'reset', 'by', 'peer', 'café', 'résumé', 'naïve', 'upload', 'failed', 'queue',
  'drained', 'slow', 'query', 'index', 'rebuilt', 'token', 'refreshed', 'Failure', 'TIMEOUT'
];

function pad2(n) {
  return n < 10 ? '0' + n : '' + n;
}

function hex(rng, digits) {
  var s = '';
  for (var i = 0; i < digits; i++) s += '0123456789abcdef'.charAt(rng.next(16));
  return s;
}

function sentence(rng, words) {
  var out = [];
  for (var i = 0; i < words; i++) {
    var w = rng.pick(WORDS);
    out.push(w);
    // Now and then a doubled word, for the back-reference pattern.
    if (rng.next(23) === 0) out.push(w);
  }
  return out.join(' ');
}

function makeLog(rng) {
  var lines = [];
  for (var i = 0; i < LINES; i++) {
    var date = '2024-' + pad2(1 + rng.next(12)) + '-' + pad2(1 + rng.next(28));
    var time = pad2(rng.next(24)) + ':' + pad2(rng.next(60)) + ':' + pad2(rng.next(60));
    var level = rng.pick(LEVELS);
    var thread = 'worker-' + rng.next(16);
    var line = date + ' ' + time + ' ' + level + ' [' + thread + '] ';
    var kind = rng.next(4);
    if (kind < 2) {
      var user = rng.pick(NAMES);
      line += rng.pick(METHODS) + ' /api/v' + (1 + rng.next(3)) + '/' + rng.pick(RESOURCES) + '/' + rng.next(100000) +
        '?limit=' + (10 * (1 + rng.next(10))) + '&sort=' + (rng.next(2) ? 'asc' : 'desc') + '&q=' + rng.pick(WORDS) +
        ' ' + (rng.next(10) ? 200 : 500 + rng.next(4)) + ' ' + rng.next(2000) + 'ms user=' + user +
        (rng.next(3) ? '.' + rng.pick(NAMES) : '') + '@' + rng.pick(DOMAINS) +
        ' ip=' + rng.next(256) + '.' + rng.next(256) + '.' + rng.next(300) + '.' + rng.next(256);
    } else if (kind === 2) {
      line += 'job ' + hex(rng, 8) + ' "' + sentence(rng, 3 + rng.next(6)) + '" owner=' + rng.pick(NAMES) + '@' +
        rng.pick(DOMAINS) + ' tags=' + rng.pick(WORDS) + ', ' + rng.pick(WORDS) + '; ' + rng.pick(WORDS) + ' | ' + rng.pick(WORDS);
    } else {
      line += sentence(rng, 6 + rng.next(10)) + ' token=' + hex(rng, 4).toUpperCase() + hex(rng, 4) + rng.pick(NAMES) +
        ' id=' + hex(rng, 12);
    }
    lines.push(line);
  }
  return lines;
}

var HEAD = /^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) (DEBUG|INFO|WARN|ERROR) \[([\w-]+)\] (.*)$/;
var REQUEST = /^(GET|POST|PUT|DELETE|PATCH) (\/api\/v(\d)\/(\w+)\/(\d+))\?(\S*) (\d{3}) (\d+)ms\b/;
var PARAM = /([^?&=]+)=([^&]*)/g;
var EMAIL = /[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;
var IP = /\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\b/g;
var QUOTED = /"(.*?)"/g;
var TROUBLE = /\b(?:error|fail(?:ed|ure)?|timeout|reset)\b/i;
var DOUBLED = /\b(\w+) \1\b/;
var STRONG = /^(?=.*\d)(?=.*[a-z])(?=.*[A-Z])[\w]{12,}$/;
var HEXID = /\bid=([0-9a-f]{12})$/;
var FIELDS = /\s*[,;|]\s*/;
var ISO_DATE = /^(\d{4})-(\d\d)-(\d\d)/;
var MASK_USER = /(\w)[\w.+-]*@/g;
var WORD_START = /(^|\s)([a-z])/gm;

function processLine(line, st) {
  var m = HEAD.exec(line);
  if (m === null) {
    st.unparsed++;
    return;
  }
  st.h = mix(st.h, m[2] * 31 + m[3] * 24 + (m[4] | 0));
  st.levels[m[7]] = (st.levels[m[7]] || 0) + 1;
  var rest = m[9];
  var r = REQUEST.exec(rest);
  if (r !== null) {
    st.requests++;
    st.h = mix(st.h, (r[3] | 0) + r[4].length + (r[7] | 0));
    var p;
    PARAM.lastIndex = 0;
    while ((p = PARAM.exec(r[6])) !== null) st.h = hashString(st.h, p[1] + '=' + p[2]);
  }
  var ip;
  IP.lastIndex = 0;
  while ((ip = IP.exec(rest)) !== null) {
    var ok = ip[1] <= 255 && ip[2] <= 255 && ip[3] <= 255 && ip[4] <= 255;
    if (ok) st.goodIps++;
    else st.badIps++;
  }
  var q;
  QUOTED.lastIndex = 0;
  while ((q = QUOTED.exec(rest)) !== null) {
    st.h = hashString(st.h, q[1]);
    var parts = q[1].split(' ');
    st.words += parts.length;
  }
  if (TROUBLE.test(rest)) st.trouble++;
  var d = DOUBLED.exec(rest);
  if (d !== null) st.h = hashString(st.h, d[1]);
  var id = HEXID.exec(line);
  if (id !== null) st.h = mix(st.h, parseInt(id[1].substring(0, 6), 16));
  var tok = /token=(\w+)/.exec(rest);
  if (tok !== null && STRONG.test(tok[1])) st.strong++;
  var tags = /tags=(.*)$/.exec(rest);
  if (tags !== null) {
    var fields = tags[1].split(FIELDS);
    for (var i = 0; i < fields.length; i++) st.h = hashString(st.h, fields[i]);
  }
}

function Stats() {
  this.h = 0;
  this.levels = {};
  this.unparsed = 0;
  this.requests = 0;
  this.goodIps = 0;
  this.badIps = 0;
  this.words = 0;
  this.trouble = 0;
  this.strong = 0;
}

function wholeText(text, st) {
  var emails = text.match(EMAIL);
  st.h = mix(st.h, emails.length);
  for (var i = 0; i < emails.length; i += 17) st.h = hashString(st.h, emails[i]);
  var masked = text.replace(MASK_USER, function (all, first) {
    return first + '***@';
  });
  st.h = hashString(st.h, masked.substring(masked.length - 400));
  st.h = mix(st.h, masked.length);
  var european = text.replace(/^(\d{4})-(\d\d)-(\d\d)/gm, '$3.$2.$1');
  st.h = hashString(st.h, european.substring(0, 300));
  var capitals = text.replace(WORD_START, function (all, space, ch) {
    return space + ch.toUpperCase();
  });
  st.h = hashString(st.h, capitals.substring(1000, 1600));
  // Patterns built at run time, one per word, each scanned over the text.
  for (i = 0; i < WORDS.length; i += 3) {
    var re = new RegExp('\\b' + WORDS[i] + '\\b', 'g');
    var found = text.match(re);
    st.h = mix(st.h, found === null ? 0 : found.length);
  }
}

function run() {
  var rng = new Random(4242);
  var lines = makeLog(rng);
  var text = lines.join('\n');
  var st = new Stats();
  for (var pass = 0; pass < PASSES; pass++) {
    for (var i = 0; i < lines.length; i++) processLine(lines[i], st);
    wholeText(text, st);
  }
  var names = ['DEBUG', 'INFO', 'WARN', 'ERROR'];
  for (i = 0; i < names.length; i++) st.h = mix(st.h, st.levels[names[i]] || 0);
  var h = st.h;
  h = mix(h, st.unparsed);
  h = mix(h, st.requests);
  h = mix(h, st.goodIps);
  h = mix(h, st.badIps);
  h = mix(h, st.words);
  h = mix(h, st.trouble);
  h = mix(h, st.strong);
  return (h >>> 0) + ' ' + text.length;
}

print('regexp ' + run());
