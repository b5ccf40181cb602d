// result: Constructor Map requires 'new';Constructor Set requires 'new';Constructor Map requires 'new';Constructor Set requires 'new';1;1
// Map and Set accept only the object the construction path just made for them.
const m = new Map();
m.set(1, 2);
const s = new Set();
s.add(1);
let r = "";
try { Map(); } catch (e) { r += e.message + ";"; }
try { Set(); } catch (e) { r += e.message + ";"; }
try { Map.call(m); } catch (e) { r += e.message + ";"; }
try { Set.apply(m, []); } catch (e) { r += e.message + ";"; }
r += m.size + ";" + s.size;
r;
