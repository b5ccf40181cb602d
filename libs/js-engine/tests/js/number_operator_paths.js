// result: 0|-1 -0 -0 0 -0 NaN NaN 2 -2147483648 2147483647 0 1 -1 0 4294967295 -2147483648 -1 1 2 1 -1 0.5 -Infinity|1 -4 -1 TypeError TypeError|7 NaN
// Every Number operator is computed once with Number operands and once with objects whose
// valueOf gives the same Numbers (the general conversion path); the two must agree on every
// pair, -0 and NaN included. The same holds for compound assignments to a local binding.
function same(a, b) {
  if (a !== a) return b !== b;
  return a === b && 1 / a === 1 / b;
}
function show(v) {
  return same(v, -0) ? "-0" : "" + v;
}
function boxed(v) {
  return {valueOf: function () { return v; }};
}
var values = [0, -0, 1, -1, 2, -3, 7, -7, 31, 32, 33, -32, 2147483647, -2147483648, 2147483648,
  -2147483649, 4294967295, 4294967296, -4294967296, 4294967297, 1.5, -1.5, 0.5, -0.5, 2.5e9,
  -2.5e9, 9007199254740991, 9007199254740993, -9007199254740993, 1e21, -1e300, 5e-324, NaN,
  Infinity, -Infinity];

function mismatches() {
  var bad = 0;
  for (var i = 0; i < values.length; i++) {
    for (var j = 0; j < values.length; j++) {
      var a = values[i];
      var b = values[j];
      var x = boxed(a);
      var y = boxed(b);
      if (!same(a + b, x + y)) bad++;
      if (!same(a - b, x - y)) bad++;
      if (!same(a * b, x * y)) bad++;
      if (!same(a / b, x / y)) bad++;
      if (!same(a % b, x % y)) bad++;
      if (!same(a & b, x & y)) bad++;
      if (!same(a | b, x | y)) bad++;
      if (!same(a ^ b, x ^ y)) bad++;
      if (!same(a << b, x << y)) bad++;
      if (!same(a >> b, x >> y)) bad++;
      if (!same(a >>> b, x >>> y)) bad++;
      if ((a == b) !== (x == b) || (a != b) !== (a != y)) bad++;
      if ((a < b) !== (x < y) || (a >= b) !== (x >= y)) bad++;
      var c = a;
      var d = x;
      c %= b;
      d %= y;
      if (!same(c, d)) bad++;
      c = a;
      d = x;
      c >>>= b;
      d >>>= y;
      if (!same(c, d)) bad++;
      c = a;
      d = x;
      c -= b;
      d -= y;
      if (!same(c, d)) bad++;
      c = a;
      c += b;
      if (!same(c, a + b)) bad++;
    }
  }
  return bad;
}

function spots() {
  var m = 2147483648;
  var n = -0;
  var out = [-7 % 2, -4 % 2, -2147483648 % -1, 0 % -3, n % 5, 5 % 0, 5 % n, m % 3, 1 << 31,
    -2147483649 | 0, NaN | 0, 1.9 | 0, -1.9 | 0, -0.5 | 0, -1 >>> 0, m | 0, -1 >> 31, 1 << 32,
    1 << -31, 4294967297 >>> 0, -2147483648 >> 31, 1.5 % 1, 1 / (-4 % 4)];
  for (var i = 0; i < out.length; i++) out[i] = show(out[i]);
  return out.join(" ");
}

function bigints() {
  var a = 7n;
  var b = -2n;
  var out = [a % b, -a >> 1n, -a % 2n];
  try {
    out.push(a >>> 0n);
  } catch (e) {
    out.push(e.constructor.name);
  }
  try {
    out.push(a % 2);
  } catch (e) {
    out.push(e.constructor.name);
  }
  return out.join(" ");
}

function conversions() {
  // The operands convert left to right, each once.
  var log = 0;
  var l = {valueOf: function () { log = log * 10 + 3; return 6; }};
  var r = {valueOf: function () { log = log * 10 + 4; return 4; }};
  var v = l % r;
  return (log === 34 ? v + 5 : -1) + " " + ({} | 0 ? "" : "" + ({} % 1));
}

mismatches() + "|" + spots() + "|" + bigints() + "|" + conversions();
