// bench-skip duk: no generators or iterator helpers (ES5 engine)
// bench-skip mujs: no generators or iterator helpers (ES5 engine)
// bench-note node: Node 20 has no iterator helpers: it runs the same pipelines written as generator functions
// bench-skip quickjs: its helpers stop this pipeline with "TypeError: not a function"
// Iterator helpers: a lazy pipeline of map, filter, flatMap and take over 1,000,000 values
// collected by toArray, and a zip of three sources of 100,000 values each. Nothing a run
// allocates is freed before it ends, so the filter keeps one value in ten and the zip is
// shorter: the whole program stays within the default memory ceiling. Engines without
// Iterator.prototype.map run the same pipelines as generator functions, so the checksum is
// the same either way. What is measured: one helper step per value and stage (the
// underlying next call, the callback, the result object) and the zip's lock-step.
//
// ES2015 generators (fallback only); deterministic; prints one checksum line.

var N = 1000000;
var Z = 100000;

// A hand-written source, the same for every engine.
function source(n, step) {
  var i = 0;
  var it = {
    next: function () {
      if (i >= n) return { value: undefined, done: true };
      var v = i * step;
      i++;
      return { value: v, done: false };
    }
  };
  if (typeof Iterator === "function") Object.setPrototypeOf(it, Iterator.prototype);
  return it;
}

var helpers = typeof Iterator === "function" && typeof Iterator.prototype.map === "function";

function* gmap(it, f) {
  for (;;) {
    var r = it.next();
    if (r.done) return;
    yield f(r.value);
  }
}
function* gfilter(it, f) {
  for (;;) {
    var r = it.next();
    if (r.done) return;
    if (f(r.value)) yield r.value;
  }
}
function* gflat(it, f) {
  for (;;) {
    var r = it.next();
    if (r.done) return;
    yield* f(r.value);
  }
}
function* gtake(it, n) {
  while (n-- > 0) {
    var r = it.next();
    if (r.done) return;
    yield r.value;
  }
}
function gtoArray(it) {
  var out = [];
  for (;;) {
    var r = it.next();
    if (r.done) return out;
    out.push(r.value);
  }
}
function* gzip(a, b, c) {
  for (;;) {
    var x = a.next(), y = b.next(), z = c.next();
    if (x.done || y.done || z.done) return;
    yield [x.value, y.value, z.value];
  }
}

var triple = function (x) { return x * 3; };
var tenth = function (x) { return x % 10 === 0; };
var pair = function (x) { return [x, x + 1]; };

var values;
if (helpers) {
  values = source(N, 1).map(triple).filter(tenth).flatMap(pair).take(150000).toArray();
} else {
  values = gtoArray(gtake(gflat(gfilter(gmap(source(N, 1), triple), tenth), pair), 150000));
}
var sum = 0;
for (var k = 0; k < values.length; k++) sum = (sum + values[k]) % 1000003;

var zipped;
if (helpers) {
  zipped = Iterator.zip([source(Z, 1), source(Z, 2), source(Z, 3)]);
} else {
  zipped = gzip(source(Z, 1), source(Z, 2), source(Z, 3));
}
var zsum = 0;
for (;;) {
  var r = zipped.next();
  if (r.done) break;
  var t = r.value;
  zsum = (zsum + t[0] + 2 * t[1] + t[2]) % 1000003;
}

print(values.length + " " + sum + " " + zsum);
