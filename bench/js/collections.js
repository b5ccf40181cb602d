// bench-skip duk: no Map or Set
// bench-skip mujs: no Map or Set
// Map and Set: 200,000 keys (numbers and strings, half each) set, read, deleted and
// re-added, in a Map and in a Set; sizes and read values feed the checksum. What is
// measured: the keyed collections' storage and lookups. ES2015 (Map, Set, let);
// deterministic; prints one checksum line.

var N = 200000;

function key(i) {
  return i % 2 === 0 ? i * 7 : "k" + i;
}

var keys = [];
for (var i = 0; i < N; i++) keys.push(key(i));

var h = 0;
function mix(x) {
  h = (h * 31 + x) | 0;
}

var m = new Map();
for (var i = 0; i < N; i++) m.set(keys[i], i);
mix(m.size);
for (var i = 0; i < N; i++) mix(m.get(keys[i]));
for (var i = 0; i < N; i += 2) m.delete(keys[i]);
mix(m.size);
for (var i = 0; i < N; i += 2) m.set(keys[i], i + 1);
mix(m.size);
for (var i = 0; i < N; i++) mix(m.has(keys[i]) ? m.get(keys[i]) : -1);

var s = new Set();
for (var i = 0; i < N; i++) s.add(keys[i]);
mix(s.size);
for (var i = 0; i < N; i++) mix(s.has(keys[i]) ? 1 : 0);
for (var i = 1; i < N; i += 2) s.delete(keys[i]);
mix(s.size);
for (var i = 1; i < N; i += 2) s.add(keys[i]);
mix(s.size);
for (var i = 0; i < N; i++) mix(s.has(keys[i]) ? i & 255 : 0);

print("collections " + h);
