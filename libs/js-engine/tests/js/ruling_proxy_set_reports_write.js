// result: true|1|false|true|'set' on proxy: trap returned falsish for property 'a'
// A [[Set]] forwarded to an ordinary target reports whether the write happened: the
// lenient assignment drops it, Reflect.set answers false, a strict assignment throws.
var frozen = Object.freeze({ a: 1 });
var p = new Proxy(frozen, {});
var lenient = (function () { p.a = 2; return true; })();
var kept = frozen.a;
var reflected = Reflect.set(p, "a", 2);
var open = Reflect.set(new Proxy({}, {}), "a", 2);
var message;
try {
  (function () { "use strict"; p.a = 3; })();
} catch (e) {
  message = e.message;
}
lenient + "|" + kept + "|" + reflected + "|" + open + "|" + message;
