// result: 0|1|50,98,99,200,400|50,98,99,200,400|0,1,2,38,39,late|48,49|true:0,1,38,39
// Iterators and walks keep their place while the holes that deletions leave are squeezed
// out: every entry added before a walk reaches it is visited, every deleted one is not.
const out = [];
const s = new Set();
for (let i = 0; i < 100; i++) s.add(i);
const it = s.values();
const fresh = s.values();
out.push(it.next().value, it.next().value);
for (let i = 0; i < 98; i++) if (i !== 50) s.delete(i);
s.add(200);
for (let i = 300; i < 340; i++) {
  s.add(i);
  s.delete(i);
}
s.add(400);
const rest = [];
for (const v of it) rest.push(v);
out.push(rest.join(","));
const all = [];
for (const v of fresh) all.push(v);
out.push(all.join(","));
// forEach whose callback churns and deletes what lies ahead.
const m = new Map();
for (let i = 0; i < 40; i++) m.set(i, "v" + i);
const seen = [];
m.forEach((value, key) => {
  seen.push(key);
  if (key === 2) {
    for (let j = 3; j < 38; j++) m.delete(j);
    for (let j = 100; j < 160; j++) {
      m.set(j, j);
      m.delete(j);
    }
    m.set("late", 1);
  }
});
out.push(seen.join(","));
// An iterator left part-way, then the collection is cleared and refilled.
const c = new Map([["a", 1], ["b", 2], ["c", 3]]);
const ci = c.keys();
ci.next();
c.clear();
for (let i = 0; i < 50; i++) c.set(i, i);
for (let i = 0; i < 48; i++) c.delete(i);
const after = [];
for (const k of ci) after.push(k);
out.push(after.join(","));
// Set methods that walk the receiver while the argument's `has` deletes from it.
const w = new Set();
for (let i = 0; i < 40; i++) w.add(i);
const asked = [];
const other = {
  size: 100,
  has(v) {
    asked.push(v);
    if (v === 1) for (let j = 2; j < 38; j++) w.delete(j);
    return true;
  },
  keys() { return [].values(); },
};
out.push(w.isSubsetOf(other) + ":" + asked.join(","));
out.join("|");
