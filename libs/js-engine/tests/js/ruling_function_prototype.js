// result: true|true|true|true|true|true
// A function is accepted as a prototype by Object.setPrototypeOf, the __proto__ setter,
// Reflect.setPrototypeOf and a proxy's forwarded setPrototypeOf; it reads back as the
// function itself.
function Base() {}
Base.shared = 7;
function Derived() {}
Object.setPrototypeOf(Derived, Base);
var o = {};
o.__proto__ = Base;
var r = {};
var reflected = Reflect.setPrototypeOf(r, Base);
var target = {};
var p = new Proxy(target, {});
Object.setPrototypeOf(p, Base);
(Object.getPrototypeOf(Derived) === Base) + "|" +
  (Derived.shared === 7) + "|" +
  (o.__proto__ === Base) + "|" +
  (reflected && Object.getPrototypeOf(r) === Base) + "|" +
  (Object.getPrototypeOf(target) === Base) + "|" +
  (Object.getPrototypeOf(p) === Base);
