// Functional pipeline of arrows (modern form; pipeline.es5.js is its ES5 twin).
//
// Runs a batch of readings through pipelines built from small arrow functions: curried
// predicates and mappers, a compose helper over rest parameters, map, filter, reduce,
// some, every and find with arrows, sort with an arrow comparator, and closures that keep
// running statistics. What is measured: arrow creation and calls, closures over const
// bindings, rest parameters and spread arguments, and the callback methods of Array.
//
// ES2015 (arrows, rest and spread, const); deterministic; prints one checksum line (the
// same as the ES5 twin's).
// bench-skip duk: no arrow functions or rest parameters
// bench-skip mujs: no arrow functions or rest parameters

const compose = (...fns) => (x) => fns.reduceRight((v, f) => f(v), x);
const pipe = (...fns) => (x) => fns.reduce((v, f) => f(v), x);
const add = (a) => (b) => a + b;
const mul = (a) => (b) => a * b;
const clamp = (lo, hi) => (x) => (x < lo ? lo : x > hi ? hi : x);
const above = (t) => (x) => x > t;
const isEven = (x) => (x & 1) === 0;
const sum = (xs) => xs.reduce((a, b) => a + b, 0);
const max = (...xs) => xs.reduce((a, b) => (b > a ? b : a), -Infinity);

function stats() {
  let n = 0;
  let total = 0;
  let high = -Infinity;
  return {
    push: (x) => {
      n++;
      total += x;
      if (x > high) high = x;
    },
    get mean() {
      return n === 0 ? 0 : (total / n) | 0;
    },
    get high() {
      return high;
    },
  };
}

let seed = 31337;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};

const readings = Array.from({length: 4000}, (_, i) => ({sensor: i % 16, value: rand(10000) - 2000, tick: i}));

let h = 0;
for (let round = 0; round < 30; round++) {
  const scale = compose(clamp(0, 20000), add(round), mul(3));
  const normalise = pipe((r) => r.value, scale, (v) => v >> 2);
  const values = readings.filter((r) => r.sensor !== round % 16).map(normalise);
  const evens = values.filter(isEven);
  const big = values.filter(above(2000 + round * 10));
  const s = stats();
  big.forEach((v) => s.push(v));
  const firstBig = values.find((v) => v > 4000) ?? -1;
  const anyZero = values.some((v) => v === 0);
  const allSmall = evens.every((v) => v < 5001);
  const top = big.slice(0, 200).sort((a, b) => b - a).slice(0, 5);
  const bySensor = readings.reduce((acc, {sensor, value}) => {
    acc[sensor] += value;
    return acc;
  }, new Array(16).fill(0));
  h = (h * 31 + sum(values)) | 0;
  h = (h * 31 + evens.length + big.length * 3 + s.mean + s.high) | 0;
  h = (h * 31 + firstBig + (anyZero ? 1 : 0) + (allSmall ? 2 : 0)) | 0;
  h = (h * 31 + max(...top) + top.length) | 0;
  h = (h * 31 + max(...bySensor)) | 0;
}
print(`pipeline ${h}`);
