// result: 124999750000
// max_heap_bytes: 8388608
// The record of a `for (let …)` iteration and of its body block serve the next iteration
// when nothing kept them, so a long loop runs in the memory of a short one.
let s = 0;
for (let i = 0; i < 500000; i++) {
  const x = i * 2;
  s += x / 2;
}
s;
