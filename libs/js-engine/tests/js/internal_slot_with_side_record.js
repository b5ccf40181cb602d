// result: a,2,1,7,2,true,true,true|x,1,3,true|TypeError|2,true,6
// Objects with an internal slot that also gain a side record (private fields of a subclass
// of a built-in, freezing, elements written on a wrapper) keep their slot: the built-in
// methods still find their data, and a slot of another kind is still refused.
class M extends Map {
  #x = 1;
  getX() { return this.#x; }
}
const m = new M([[1, "a"]]);
m.set(2, "b");
class D extends Date {
  #y = 2;
  y() { return this.#y; }
}
const d = new D(7);
Object.freeze(m);
let r = [m.get(1), m.size, m.getX(), d.getTime(), d.y(), Object.isFrozen(m), m instanceof Map,
  Map.prototype.has.call(m, 2)].join();
const s = new String("x");
s[3] = "late";
Object.seal(s);
r += "|" + [s.valueOf(), s.length, s[3].length - 1, Object.isSealed(s)].join();
try {
  Date.prototype.getTime.call(m);
  r += "|none";
} catch (e) {
  r += "|" + e.constructor.name;
}
class U extends Uint8Array {
  #z = 6;
  z() { return this.#z; }
}
const u = new U(2);
u[1] = 9;
Object.preventExtensions(u);
r += "|" + [u.length, !Object.isExtensible(u), u.z()].join();
r;
