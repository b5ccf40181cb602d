// Functional pipeline, ES5 twin of pipeline.js: the same pipelines built from function
// expressions, compose over `arguments`, apply in place of spread, a loop in place of
// Array.from and methods in place of getters.
//
// ES5 only; deterministic; prints one checksum line (the same as pipeline.js's).

function compose() {
  var fns = Array.prototype.slice.call(arguments);
  return function (x) {
    return fns.reduceRight(function (v, f) {
      return f(v);
    }, x);
  };
}
function pipe() {
  var fns = Array.prototype.slice.call(arguments);
  return function (x) {
    return fns.reduce(function (v, f) {
      return f(v);
    }, x);
  };
}
function add(a) {
  return function (b) {
    return a + b;
  };
}
function mul(a) {
  return function (b) {
    return a * b;
  };
}
function clamp(lo, hi) {
  return function (x) {
    return x < lo ? lo : x > hi ? hi : x;
  };
}
function above(t) {
  return function (x) {
    return x > t;
  };
}
function isEven(x) {
  return (x & 1) === 0;
}
function sum(xs) {
  return xs.reduce(function (a, b) {
    return a + b;
  }, 0);
}
function max() {
  return Array.prototype.reduce.call(arguments, function (a, b) {
    return b > a ? b : a;
  }, -Infinity);
}

function stats() {
  var n = 0;
  var total = 0;
  var high = -Infinity;
  return {
    push: function (x) {
      n++;
      total += x;
      if (x > high) high = x;
    },
    mean: function () {
      return n === 0 ? 0 : (total / n) | 0;
    },
    high: function () {
      return high;
    }
  };
}

var seed = 31337;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

var readings = [];
for (var i = 0; i < 4000; i++) readings.push({sensor: i % 16, value: rand(10000) - 2000, tick: i});

function makeRound(round, h) {
  var scale = compose(clamp(0, 20000), add(round), mul(3));
  var normalise = pipe(function (r) {
    return r.value;
  }, scale, function (v) {
    return v >> 2;
  });
  var values = readings.filter(function (r) {
    return r.sensor !== round % 16;
  }).map(normalise);
  var evens = values.filter(isEven);
  var big = values.filter(above(2000 + round * 10));
  var s = stats();
  big.forEach(function (v) {
    s.push(v);
  });
  var found = -1;
  for (var k = 0; k < values.length; k++) {
    if (values[k] > 4000) {
      found = values[k];
      break;
    }
  }
  var anyZero = values.some(function (v) {
    return v === 0;
  });
  var allSmall = evens.every(function (v) {
    return v < 5001;
  });
  var top = big.slice(0, 200).sort(function (a, b) {
    return b - a;
  }).slice(0, 5);
  var zeros = [];
  for (var z = 0; z < 16; z++) zeros.push(0);
  var bySensor = readings.reduce(function (acc, r) {
    acc[r.sensor] += r.value;
    return acc;
  }, zeros);
  h = (h * 31 + sum(values)) | 0;
  h = (h * 31 + evens.length + big.length * 3 + s.mean() + s.high()) | 0;
  h = (h * 31 + found + (anyZero ? 1 : 0) + (allSmall ? 2 : 0)) | 0;
  h = (h * 31 + max.apply(null, top) + top.length) | 0;
  h = (h * 31 + max.apply(null, bySensor)) | 0;
  return h;
}

var h = 0;
for (var round = 0; round < 30; round++) h = makeRound(round, h);
print('pipeline ' + h);
