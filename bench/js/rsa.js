// RSA-style big-number arithmetic in plain JavaScript.
//
// Natural numbers are arrays of 15-bit limbs, least significant first, so every limb
// product and carry fits a 32-bit integer. The program generates RSA key pairs (random
// odd candidates, trial division by small primes, Miller-Rabin), then encrypts messages
// with the public exponent and decrypts them with the Chinese remainder theorem, all
// through Montgomery multiplication with a 4-bit exponent window. What is measured:
// integer arithmetic on array elements in tight loops.
//
// ES5 only, no BigInt; deterministic; prints one checksum line.

var PRIME_BITS = 128;
var KEY_PAIRS = 1;
var MESSAGES = 10;

var BITS = 15;
var BASE = 1 << BITS;
var MASK = BASE - 1;

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function Random(seed) {
  this.state = seed;
}

Random.prototype.next15 = function () {
  this.state = (this.state * 48271) % 2147483647;
  return this.state & MASK;
};

// ---- natural numbers -------------------------------------------------------------------

function Nat(limbs) {
  this.limbs = limbs;
  this.trim();
}

Nat.prototype.trim = function () {
  var l = this.limbs;
  while (l.length > 0 && l[l.length - 1] === 0) l.pop();
  return this;
};

Nat.small = function (v) {
  var limbs = [];
  while (v > 0) {
    limbs.push(v & MASK);
    v = Math.floor(v / BASE);
  }
  return new Nat(limbs);
};

Nat.random = function (rng, bits) {
  var n = Math.ceil(bits / BITS);
  var limbs = [];
  for (var i = 0; i < n; i++) limbs.push(rng.next15());
  var top = bits - (n - 1) * BITS;
  // Exactly `bits` long, with the two top bits set so products keep their length.
  limbs[n - 1] &= (1 << top) - 1;
  limbs[n - 1] |= 1 << (top - 1);
  if (bits > 1) {
    if (top >= 2) limbs[n - 1] |= 1 << (top - 2);
    else limbs[n - 2] |= 1 << (BITS - 1);
  }
  return new Nat(limbs);
};

Nat.prototype.isZero = function () {
  return this.limbs.length === 0;
};

Nat.prototype.isOdd = function () {
  return this.limbs.length > 0 && (this.limbs[0] & 1) === 1;
};

Nat.prototype.bitLength = function () {
  var l = this.limbs;
  if (l.length === 0) return 0;
  var top = l[l.length - 1];
  var bits = 0;
  while (top > 0) {
    top >>= 1;
    bits++;
  }
  return (l.length - 1) * BITS + bits;
};

Nat.prototype.bit = function (i) {
  var limb = (i / BITS) | 0;
  if (limb >= this.limbs.length) return 0;
  return (this.limbs[limb] >> (i % BITS)) & 1;
};

Nat.prototype.cmp = function (o) {
  var a = this.limbs;
  var b = o.limbs;
  if (a.length !== b.length) return a.length < b.length ? -1 : 1;
  for (var i = a.length - 1; i >= 0; i--) {
    if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
};

Nat.prototype.add = function (o) {
  var a = this.limbs;
  var b = o.limbs;
  var n = a.length > b.length ? a.length : b.length;
  var r = [];
  var carry = 0;
  for (var i = 0; i < n; i++) {
    var s = (i < a.length ? a[i] : 0) + (i < b.length ? b[i] : 0) + carry;
    r.push(s & MASK);
    carry = s >> BITS;
  }
  if (carry) r.push(carry);
  return new Nat(r);
};

// this - o, where o <= this.
Nat.prototype.sub = function (o) {
  var a = this.limbs;
  var b = o.limbs;
  var r = [];
  var borrow = 0;
  for (var i = 0; i < a.length; i++) {
    var s = a[i] - (i < b.length ? b[i] : 0) - borrow;
    if (s < 0) {
      s += BASE;
      borrow = 1;
    } else {
      borrow = 0;
    }
    r.push(s);
  }
  return new Nat(r);
};

Nat.prototype.mul = function (o) {
  var a = this.limbs;
  var b = o.limbs;
  var r = [];
  var i;
  for (i = 0; i < a.length + b.length; i++) r.push(0);
  for (i = 0; i < a.length; i++) {
    var ai = a[i];
    var carry = 0;
    for (var j = 0; j < b.length; j++) {
      var t = r[i + j] + ai * b[j] + carry;
      r[i + j] = t & MASK;
      carry = t >>> BITS;
    }
    r[i + b.length] = carry;
  }
  return new Nat(r);
};

Nat.prototype.shiftLeft1 = function () {
  var a = this.limbs;
  var r = [];
  var carry = 0;
  for (var i = 0; i < a.length; i++) {
    var s = (a[i] << 1) | carry;
    r.push(s & MASK);
    carry = s >> BITS;
  }
  if (carry) r.push(carry);
  return new Nat(r);
};

Nat.prototype.shiftRight = function (k) {
  var a = this.limbs;
  var whole = (k / BITS) | 0;
  var part = k % BITS;
  var r = [];
  for (var i = whole; i < a.length; i++) {
    var hi = i + 1 < a.length ? a[i + 1] : 0;
    r.push(((a[i] >> part) | (hi << (BITS - part))) & MASK);
  }
  return new Nat(r);
};

// Remainder by a divisor below 2^20; the partial remainders stay exact doubles.
Nat.prototype.modSmall = function (d) {
  var a = this.limbs;
  var r = 0;
  for (var i = a.length - 1; i >= 0; i--) r = (r * BASE + a[i]) % d;
  return r;
};

// Quotient by a divisor below 2^20 (the remainder must be zero or is dropped).
Nat.prototype.divSmall = function (d) {
  var a = this.limbs;
  var q = [];
  var r = 0;
  for (var i = a.length - 1; i >= 0; i--) {
    var cur = r * BASE + a[i];
    var digit = Math.floor(cur / d);
    q.push(digit);
    r = cur - digit * d;
  }
  q.reverse();
  return new Nat(q);
};

// this mod m, one bit at a time (used a few times per key).
Nat.prototype.mod = function (m) {
  var r = new Nat([]);
  for (var i = this.bitLength() - 1; i >= 0; i--) {
    r = r.shiftLeft1();
    if (this.bit(i)) r = r.add(Nat.ONE);
    if (r.cmp(m) >= 0) r = r.sub(m);
  }
  return r;
};

Nat.prototype.toHex = function () {
  if (this.isZero()) return '0';
  var digits = '0123456789abcdef';
  var out = '';
  for (var i = 0; i < this.bitLength(); i += 4) {
    var v = this.bit(i) | (this.bit(i + 1) << 1) | (this.bit(i + 2) << 2) | (this.bit(i + 3) << 3);
    out = digits.charAt(v) + out;
  }
  return out;
};

Nat.ONE = new Nat([1]);

// ---- Montgomery arithmetic modulo an odd m ----------------------------------------------

function Montgomery(m) {
  this.m = m.limbs;
  this.n = m.limbs.length;
  this.modulus = m;
  // -m^-1 mod 2^15 by Newton's iteration (each step doubles the correct low bits).
  var m0 = this.m[0];
  var x = m0;
  for (var i = 0; i < 4; i++) x = (x * ((2 - ((m0 * x) & MASK)) & MASK)) & MASK;
  this.mprime = (BASE - x) & MASK;
  // R^2 mod m, R = 2^(15n), by doubling.
  var r = Nat.ONE;
  for (i = 0; i < 2 * BITS * this.n; i++) {
    r = r.shiftLeft1();
    if (r.cmp(m) >= 0) r = r.sub(m);
  }
  this.r2 = this.pad(r);
  this.one = this.pad(Nat.ONE);
}

// Fixed-length limb array of a number below m.
Montgomery.prototype.pad = function (x) {
  var out = x.limbs.slice(0);
  while (out.length < this.n) out.push(0);
  return out;
};

// a * b / R mod m, for fixed-length a, b below m.
Montgomery.prototype.mul = function (a, b) {
  var m = this.m;
  var n = this.n;
  var mp = this.mprime;
  var t = [];
  var i;
  var j;
  for (i = 0; i < n + 2; i++) t.push(0);
  for (i = 0; i < n; i++) {
    var ai = a[i];
    var c = 0;
    var s;
    for (j = 0; j < n; j++) {
      s = t[j] + ai * b[j] + c;
      t[j] = s & MASK;
      c = s >>> BITS;
    }
    s = t[n] + c;
    t[n] = s & MASK;
    t[n + 1] += s >>> BITS;
    var u = (t[0] * mp) & MASK;
    c = (t[0] + u * m[0]) >>> BITS;
    for (j = 1; j < n; j++) {
      s = t[j] + u * m[j] + c;
      t[j - 1] = s & MASK;
      c = s >>> BITS;
    }
    s = t[n] + c;
    t[n - 1] = s & MASK;
    t[n] = t[n + 1] + (s >>> BITS);
    t[n + 1] = 0;
  }
  // t < 2m: subtract m once when needed.
  var ge = t[n] !== 0;
  if (!ge) {
    ge = true;
    for (i = n - 1; i >= 0; i--) {
      if (t[i] !== m[i]) {
        ge = t[i] > m[i];
        break;
      }
    }
  }
  if (ge) {
    var borrow = 0;
    for (i = 0; i < n; i++) {
      var d = t[i] - m[i] - borrow;
      if (d < 0) {
        d += BASE;
        borrow = 1;
      } else {
        borrow = 0;
      }
      t[i] = d;
    }
  }
  t.length = n;
  return t;
};

Montgomery.prototype.toMont = function (x) {
  return this.mul(this.pad(x), this.r2);
};

Montgomery.prototype.fromMont = function (a) {
  var one = [1];
  while (one.length < this.n) one.push(0);
  return new Nat(this.mul(a, one));
};

// base^e mod m in Montgomery form, with a fixed 4-bit window; base is a Nat below m.
Montgomery.prototype.powMont = function (base, e) {
  var table = [this.toMont(Nat.ONE)];
  var b = this.toMont(base);
  for (var i = 1; i < 16; i++) table.push(this.mul(table[i - 1], b));
  var acc = table[0];
  var top = e.bitLength();
  var start = Math.ceil(top / 4) * 4 - 4;
  for (var pos = start; pos >= 0; pos -= 4) {
    if (pos !== start) {
      acc = this.mul(acc, acc);
      acc = this.mul(acc, acc);
      acc = this.mul(acc, acc);
      acc = this.mul(acc, acc);
    }
    var w = e.bit(pos) | (e.bit(pos + 1) << 1) | (e.bit(pos + 2) << 2) | (e.bit(pos + 3) << 3);
    if (w !== 0) acc = this.mul(acc, table[w]);
  }
  return acc;
};

Montgomery.prototype.pow = function (base, e) {
  return this.fromMont(this.powMont(base, e));
};

function sameLimbs(a, b) {
  for (var i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

// ---- primes and keys -------------------------------------------------------------------

var SMALL_PRIMES = (function () {
  var out = [];
  var composite = [];
  for (var i = 2; i < 1500; i++) {
    if (composite[i]) continue;
    out.push(i);
    for (var j = i * i; j < 1500; j += i) composite[j] = true;
  }
  return out;
})();

function millerRabin(n, rounds, rng) {
  var mont = new Montgomery(n);
  var nMinus1 = n.sub(Nat.ONE);
  var s = 0;
  while (nMinus1.bit(s) === 0) s++;
  var d = nMinus1.shiftRight(s);
  var one = mont.toMont(Nat.ONE);
  var minusOne = mont.toMont(nMinus1);
  for (var r = 0; r < rounds; r++) {
    var a = Nat.small(2 + (rng.next15() % 30000));
    var x = mont.powMont(a, d);
    if (sameLimbs(x, one) || sameLimbs(x, minusOne)) continue;
    var witness = true;
    for (var k = 1; k < s && witness; k++) {
      x = mont.mul(x, x);
      if (sameLimbs(x, minusOne)) witness = false;
    }
    if (witness) return false;
  }
  return true;
}

function Stats() {
  this.candidates = 0;
  this.sieved = 0;
  this.tested = 0;
}

function randomPrime(rng, bits, stats) {
  for (;;) {
    var c = Nat.random(rng, bits);
    if (!c.isOdd()) c = c.add(Nat.ONE);
    stats.candidates++;
    var divisible = false;
    for (var i = 1; i < SMALL_PRIMES.length; i++) {
      if (c.modSmall(SMALL_PRIMES[i]) === 0) {
        divisible = true;
        break;
      }
    }
    if (divisible) {
      stats.sieved++;
      continue;
    }
    stats.tested++;
    if (millerRabin(c, 4, rng)) return c;
  }
}

// Modular inverse of a small a modulo a small m (extended Euclid on numbers).
function inverseSmall(a, m) {
  var t = 0;
  var newT = 1;
  var r = m;
  var newR = a % m;
  while (newR !== 0) {
    var q = Math.floor(r / newR);
    var tmp = t - q * newT;
    t = newT;
    newT = tmp;
    tmp = r - q * newR;
    r = newR;
    newR = tmp;
  }
  return t < 0 ? t + m : t;
}

function KeyPair(rng, bits, stats) {
  var e = 65537;
  for (;;) {
    var p = randomPrime(rng, bits, stats);
    var q = randomPrime(rng, bits, stats);
    if (p.cmp(q) === 0) continue;
    if (p.cmp(q) < 0) {
      var swap = p;
      p = q;
      q = swap;
    }
    var p1 = p.sub(Nat.ONE);
    var q1 = q.sub(Nat.ONE);
    var phi = p1.mul(q1);
    var phiModE = phi.modSmall(e);
    if (phiModE === 0 || p1.modSmall(e) === 0 || q1.modSmall(e) === 0) continue;
    // d = (1 + k phi) / e with k = -phi^-1 mod e.
    var k = (e - inverseSmall(phiModE, e)) % e;
    var d = phi.mul(Nat.small(k)).add(Nat.ONE).divSmall(e);
    this.n = p.mul(q);
    this.e = Nat.small(e);
    this.d = d;
    this.p = p;
    this.q = q;
    this.dp = d.mod(p1);
    this.dq = d.mod(q1);
    this.monty = new Montgomery(this.n);
    this.montp = new Montgomery(p);
    this.montq = new Montgomery(q);
    // q^-1 mod p = q^(p-2) mod p, kept in Montgomery form for the recombination.
    this.qinvMont = this.montp.toMont(this.montp.pow(q, p.sub(Nat.small(2))));
    return;
  }
}

KeyPair.prototype.encrypt = function (m) {
  return this.monty.pow(m, this.e);
};

KeyPair.prototype.decrypt = function (c) {
  var m1 = this.montp.pow(c.mod(this.p), this.dp);
  var m2 = this.montq.pow(c.mod(this.q), this.dq);
  // q < p < 2q, so m2 mod p needs at most one subtraction.
  var m2p = m2.cmp(this.p) >= 0 ? m2.sub(this.p) : m2;
  var diff = m1.cmp(m2p) >= 0 ? m1.sub(m2p) : m1.add(this.p).sub(m2p);
  var h = new Nat(this.montp.mul(this.montp.pad(diff), this.qinvMont));
  return m2.add(this.q.mul(h));
};

function run() {
  var rng = new Random(1234567);
  var stats = new Stats();
  var h = 0;
  var good = 0;
  for (var k = 0; k < KEY_PAIRS; k++) {
    var key = new KeyPair(rng, PRIME_BITS, stats);
    var hex = key.n.toHex();
    for (var i = 0; i < hex.length; i++) h = mix(h, hex.charCodeAt(i));
    for (var j = 0; j < MESSAGES; j++) {
      var msg = Nat.random(rng, 2 * PRIME_BITS - 8);
      var c = key.encrypt(msg);
      var back = key.decrypt(c);
      if (back.cmp(msg) === 0) good++;
      var cl = c.limbs;
      for (i = 0; i < cl.length; i++) h = mix(h, cl[i]);
    }
  }
  h = mix(mix(mix(h, stats.candidates), stats.sieved), stats.tested);
  return (h >>> 0) + ' ' + good;
}

print('rsa ' + run());
