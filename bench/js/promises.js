// bench-skip duk: no promises or async functions (ES5 engine)
// bench-skip mujs: no promises or async functions (ES5 engine)
// Promises and jobs: 100,000 sequential awaits in one async function, Promise.all over
// 10,000 promises, a 100,000-link then chain, and a for await loop over 100,000 values of
// an async generator. What is measured: the job queue, reaction jobs, await suspension and
// resumption, the combinator's element functions and async generator requests.
//
// ES2018 async functions and generators; deterministic; prints one checksum line.

async function sequential(n) {
  var sum = 0;
  for (var i = 0; i < n; i++) sum = (sum + (await i)) % 1000003;
  return sum;
}

function all(n) {
  var list = [];
  for (var i = 0; i < n; i++) list.push(Promise.resolve(i));
  return Promise.all(list).then(function (values) {
    var s = 0;
    for (var i = 0; i < values.length; i++) s = (s + values[i] * (i % 7)) % 1000003;
    return s;
  });
}

function chain(n) {
  var p = Promise.resolve(0);
  for (var i = 0; i < n; i++) {
    p = p.then(function (v) {
      return (v * 31 + 7) % 1000003;
    });
  }
  return p;
}

async function* produce(n) {
  for (var i = 0; i < n; i++) yield i;
}

async function consume(n) {
  var s = 0;
  for await (var v of produce(n)) s = (s + v * 3) % 1000003;
  return s;
}

async function main() {
  var a = await sequential(100000);
  var b = await all(10000);
  var c = await chain(100000);
  var d = await consume(100000);
  print("checksum " + a + " " + b + " " + c + " " + d);
}

main();
