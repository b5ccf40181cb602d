// result: 749250000000|600000|300000
// max_heap_bytes: 16777216
// max_allocations: 30000
// for-of, spread and destructuring over arrays, strings, Maps and Sets take their values
// without result objects, array patterns without iterator objects and entries without
// their arrays, so loops that keep nothing do not grow: the Map and the array made here
// are all that stays.
const pairs = [];
for (let i = 0; i < 1000; i++) pairs.push([i, i * 2]);
const m = new Map(pairs);
const set = new Set(["a", "b"]);
let s = 0, n = 0, len = 0;
for (let r = 0; r < 300; r++) {
  for (const [k, v] of pairs) s += k + v;
  for (const [k, v] of m) s += k + v;
  for (const [k, v] of m.entries()) s += k - v;
  for (const [i, [k]] of pairs.entries()) n += i === k ? 1 : 0;
  const [a, b] = set;
  let [c, d] = "xy";
  [c, d] = [d, c];
  len += [...set].length + (a + b + c + d).length / 4 - 2;
}
s * 1000 + "|" + n * 2 + "|" + len * 1000;
