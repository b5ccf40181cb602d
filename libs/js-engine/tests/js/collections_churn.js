// result: 1000|0|0|false|false|2
// max_steps: 40000000
// A million additions and deletions on a Set and on a Map, asking every thousand turns for
// the first key, which comes after every key deleted so far: deleted entries never lengthen
// a lookup or a walk, so the run stays within a ceiling that a walk over the holes left
// behind (one step each) would pass many times over.
const s = new Set();
const m = new Map();
let r = "";
let firsts = 0;
for (let i = 0; i < 1e6; i++) {
  s.add(i);
  m.set(i, i);
  if (i % 1000 === 0) {
    if (s.values().next().value === i && m.keys().next().value === i) firsts++;
  }
  s.delete(i);
  m.delete(i);
}
r += firsts + "|" + s.size + "|" + m.size + "|" + s.has(999999) + "|" + m.has(0);
s.add("a");
m.set("b", 1);
let walked = 0;
for (const k of s) walked++;
for (const [k, v] of m) walked++;
r += "|" + walked;
r;
