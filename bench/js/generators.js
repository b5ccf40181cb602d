// bench-skip duk: no generators (ES5 engine)
// bench-skip mujs: no generators (ES5 engine)
// Generators: a for-of loop over a generator yielding a million values, values passed up
// through eight levels of yield*, a lowered `a + (yield b)` whose sent values feed the
// sum, and try/finally bodies closed by return() in a loop. What is measured: suspension
// and resumption of stepped bodies, iterator results, delegation and finally on return.
//
// ES2015 generators; deterministic; prints one checksum line.

function* count(n) {
  for (var i = 0; i < n; i++) yield i;
}

function* deep(level, n) {
  if (level == 0) {
    for (var i = 0; i < n; i++) yield i;
  } else {
    yield* deep(level - 1, n);
  }
}

function* lowered(n) {
  var acc = 0;
  for (var i = 0; i < n; i++) {
    acc = (acc + (yield i)) % 1000003;
  }
  return acc;
}

function* guarded() {
  try {
    yield 1;
    yield 2;
  } finally {
    closed++;
  }
}

var sum = 0;
var closed = 0;

for (var v of count(1000000)) sum = (sum + v) % 1000003;

for (var w of deep(8, 100000)) sum = (sum + w) % 1000003;

var it = lowered(300000);
var r = it.next();
while (!r.done) r = it.next(r.value * 2);
sum = (sum + r.value) % 1000003;

for (var k = 0; k < 100000; k++) {
  var g = guarded();
  g.next();
  g.return(0);
}

print(sum + closed);
