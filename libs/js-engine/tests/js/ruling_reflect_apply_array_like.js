// result: 2:a,b|1:x|0:|2:p,q|3:c,d,e|0:
// Reflect.apply and Reflect.construct read an object without dense elements as an
// array-like ("length", then the indices): an arguments object works as a list.
function f() {
  var out = "";
  for (var i = 0; i < arguments.length; i++) out += (i ? "," : "") + arguments[i];
  return arguments.length + ":" + out;
}
function pass() { return Reflect.apply(f, null, arguments); }
function C() { this.v = Reflect.apply(f, null, arguments); }
pass("a", "b") + "|" +
  Reflect.apply(f, null, { length: 1, 0: "x" }) + "|" +
  Reflect.apply(f, null, { length: -5, 0: "x" }) + "|" +
  Reflect.construct(C, { length: 2, 0: "p", 1: "q" }).v + "|" +
  Reflect.apply(f, null, "cde") + "|" +
  Reflect.apply(f, null, null);
