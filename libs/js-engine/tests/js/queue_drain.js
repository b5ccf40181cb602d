// result: 4999950000|0|true
// max_steps: 3000000
// A queue of 100,000 elements drained with shift(): each shift costs the same whatever the
// queue holds, and unshift likewise.
const q = [];
for (let i = 0; i < 100000; i++) q.push(i);
let s = 0;
while (q.length) s += q.shift();
const r = [];
for (let i = 0; i < 1000; i++) r.unshift(i);
s + "|" + q.length + "|" + (r[0] === 999 && r[999] === 0);
