// result: 45001648500
// max_heap_bytes: 8388608
// max_allocations: 10000
// An arrow kept in a `const` and only ever called cannot outlive its block: made again in
// the next iteration it is the same closure, and the records it closed over are reused.
let s = 0;
for (let i = 0; i < 300000; i++) {
  const f = (x) => x + i;
  s += f(1);
}
function scale(k) {
  const by = (v) => v * k;
  return by(1) + by(2);
}
for (let j = 0; j < 1000; j++) s += scale(j);
s;
