// result: 100012500006000
// max_heap_bytes: 8388608
// max_allocations: 10000
// Calls that make no arguments object keep no argument list, and destructuring keeps no
// temporaries: calls of functions, methods and arrows, parameters taken apart, object and
// array patterns with nesting and defaults all run in the memory of one iteration.
function add(a, b, c) { return a + b + c; }
function pick({ x, y = 2 }, [p, q]) { return x + y + p + q; }
const twice = (n, m = 1) => n * 2 * m;
class V {
  constructor(x) { this.x = x; }
  plus(o, k) { return this.x + o.x + k; }
}
const point = { x: 1, nested: { z: 3 }, list: [4, 5] };
const pair = [6, 7];
const v = new V(1), w = new V(2);
let s = 0;
for (let i = 0; i < 200000; i++) {
  s += add(i, 1, 2) + pick(point, pair) + v.plus(w, i) + twice(i) + Math.max(i, 3);
  const { x, nested: { z }, list: [l0, l1], missing = 8 } = point;
  let [a, b, c = 9] = pair;
  [a, b] = pair;
  s += x + z + l0 + l1 + missing + a + b + c;
}
s * 1000;
