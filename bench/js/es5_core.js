// Core ES5 language workloads, with no built-in function at all.
//
// Seven kernels, each run for a fixed number of rounds and folded into one checksum:
// recursion (a naive Fibonacci), array loops (a sieve and a prefix-sum pass over plain
// arrays written by index), string building with + (short lines, reset often), object
// churn (small records made and dropped), closures (counters and adders made per round),
// method calls through a prototype chain, and try/catch with thrown plain objects. What
// is measured: the interpreter's calls, property access, element access, string
// concatenation and exception paths, not any library code.
//
// ES5 only; deterministic; prints one checksum line.

function mix(h, x) {
  return (h * 31 + x) | 0;
}

// ---- recursion -------------------------------------------------------------------------
function fib(n) {
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

function recursion(rounds) {
  var h = 0;
  for (var r = 0; r < rounds; r++) h = mix(h, fib(17 + (r % 3)));
  return h;
}

// ---- array loops -----------------------------------------------------------------------
function arrays(rounds) {
  var h = 0;
  var n = 6000;
  for (var r = 0; r < rounds; r++) {
    var sieve = [];
    for (var i = 0; i < n; i++) sieve[i] = 1;
    sieve[0] = 0;
    sieve[1] = 0;
    for (var p = 2; p * p < n; p++) {
      if (sieve[p]) {
        for (var m = p * p; m < n; m += p) sieve[m] = 0;
      }
    }
    var sum = 0;
    var prefix = [];
    for (var j = 0; j < n; j++) {
      sum += sieve[j];
      prefix[j] = sum;
    }
    h = mix(h, prefix[n - 1] + prefix.length + r);
  }
  return h;
}

// ---- string building -------------------------------------------------------------------
function strings(rounds) {
  var h = 0;
  var digits = "0123456789";
  for (var r = 0; r < rounds; r++) {
    var line = "";
    for (var i = 0; i < 60; i++) {
      line += digits[(i * 7 + r) % 10];
      line = line + "," + i;
      if (line.length > 200) {
        h = mix(h, line.length);
        line = "";
      }
    }
    h = mix(h, line.length);
  }
  return h;
}

// ---- object churn ----------------------------------------------------------------------
function churn(rounds) {
  var h = 0;
  var keep = null;
  for (var r = 0; r < rounds; r++) {
    for (var i = 0; i < 200; i++) {
      var o = {id: i, next: keep, weight: (i * 13 + r) % 97, tag: "n"};
      if (i % 50 === 0) keep = o;
      h = mix(h, o.weight + (o.next ? o.next.id : -1));
    }
    keep = null;
  }
  return h;
}

// ---- closures --------------------------------------------------------------------------
function makeCounter(start) {
  var n = start;
  return function () {
    n = n + 1;
    return n;
  };
}

function makeAdder(k) {
  return function (x) {
    return x + k;
  };
}

function closures(rounds) {
  var h = 0;
  for (var r = 0; r < rounds; r++) {
    var c = makeCounter(r);
    var add = makeAdder(r % 11);
    var v = 0;
    for (var i = 0; i < 100; i++) v = add(v) + c();
    h = mix(h, v);
  }
  return h;
}

// ---- method calls ----------------------------------------------------------------------
function Shape(w) {
  this.w = w;
}
Shape.prototype.area = function () {
  return this.w * this.w;
};
Shape.prototype.grow = function (d) {
  this.w += d;
  return this;
};
function Rect(w, h) {
  Shape.call(this, w);
  this.h = h;
}
Rect.prototype = new Shape(0);
Rect.prototype.area = function () {
  return this.w * this.h;
};

function methods(rounds) {
  var h = 0;
  var shapes = [new Shape(2), new Rect(3, 4), new Shape(5), new Rect(1, 7)];
  for (var r = 0; r < rounds; r++) {
    for (var i = 0; i < shapes.length; i++) {
      var s = shapes[i];
      h = mix(h, s.grow(1).area() % 1000);
      s.grow(-1);
    }
  }
  return h;
}

// ---- try/catch -------------------------------------------------------------------------
function check(v) {
  if (v % 3 === 0) throw {code: v};
  return v;
}

function exceptions(rounds) {
  var h = 0;
  for (var r = 0; r < rounds; r++) {
    try {
      h = mix(h, check(r));
    } catch (e) {
      h = mix(h, -e.code);
    } finally {
      h = mix(h, 1);
    }
  }
  return h;
}

var total = 0;
total = mix(total, recursion(30));
total = mix(total, arrays(40));
total = mix(total, strings(3000));
total = mix(total, churn(1500));
total = mix(total, closures(3000));
total = mix(total, methods(60000));
total = mix(total, exceptions(150000));
print(total);
