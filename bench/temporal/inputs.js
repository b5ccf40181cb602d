// The inputs every implementation of the Temporal kernel benchmark uses, generated the same
// way in each (plain integer formulas, so no implementation depends on another's output).
// Loaded by node (polyfill_bench.cjs) and by duk (date_bench.js, concatenated at run time).
var BENCH_N = 100000;

function pad(n, width) {
  var s = String(n);
  while (s.length < width) s = '0' + s;
  return s;
}

function benchDateA(i) {
  return { year: 1900 + (i * 37) % 250, month: 1 + (i * 7) % 12, day: 1 + (i * 13) % 28 };
}

function benchDateB(i) {
  return { year: 1900 + (i * 53) % 250, month: 1 + (i * 5) % 12, day: 1 + (i * 17) % 28 };
}

function benchAddDuration(i) {
  return { years: i % 5, months: (i * 3) % 17, days: (i * 11) % 40 };
}

function benchRoundDuration(i) {
  return { years: i % 3, months: (i * 5) % 13, days: (i * 7) % 30, hours: (i * 11) % 24 };
}

function benchIsoText(i) {
  var a = benchDateA(i);
  return pad(a.year, 4) + '-' + pad(a.month, 2) + '-' + pad(a.day, 2) + 'T' +
      pad((i * 7) % 24, 2) + ':' + pad((i * 11) % 60, 2) + ':' + pad((i * 13) % 60, 2) + '.' +
      pad((i * 7919) % 1000000000, 9);
}

function benchDateText(i) {
  var a = benchDateA(i);
  return pad(a.year, 4) + '-' + pad(a.month, 2) + '-' + pad(a.day, 2) + 'T' +
      pad((i * 7) % 24, 2) + ':' + pad((i * 11) % 60, 2) + ':' + pad((i * 13) % 60, 2) + '.' +
      pad((i * 31) % 1000, 3) + 'Z';
}

// A 32-bit rolling hash of texts, so every implementation's output can be compared.
function benchHash(h, s) {
  for (var k = 0; k < s.length; k++) h = (Math.imul(h, 31) + s.charCodeAt(k)) >>> 0;
  return h;
}

// Runs fn (which does BENCH_N operations and returns a checksum) `runs` times and reports the
// best time in nanoseconds per operation.
function benchTime(now, name, runs, fn) {
  var best = Infinity, sum = 0;
  for (var r = 0; r < runs; r++) {
    var t0 = now();
    sum = fn();
    var t1 = now();
    if (t1 - t0 < best) best = t1 - t0;
  }
  print(JSON.stringify({ name: name, ns_per_op: best * 1e6 / BENCH_N, checksum: sum }));
}

if (typeof module !== 'undefined') {
  module.exports = { BENCH_N, benchDateA, benchDateB, benchAddDuration, benchRoundDuration,
                     benchIsoText, benchDateText, benchHash, benchTime };
}
