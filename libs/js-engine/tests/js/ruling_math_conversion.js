// result: ab;NaN;Infinity;true;0;-0;4503599627370497;3;-2;Cannot convert a Symbol value to a number;Cannot convert a BigInt value to a number
// Math converts every argument it uses with ToNumber, in order, before computing; max and min
// convert all of them; hypot gives +Infinity for an infinite argument before NaN and scales;
// round is ECMAScript's.
let log = "";
let r = "";
const a = { valueOf() { log += "a"; return NaN; } };
const b = { valueOf() { log += "b"; return 1; } };
const m = Math.max(a, b);
r += log + ";" + m + ";";
r += Math.hypot(NaN, Infinity) + ";";
const h = Math.hypot(1e200, 1e200);
r += (h > 1.414e200 && h < 1.415e200) + ";";
r += Math.round(0.49999999999999994) + ";";
r += (Object.is(Math.round(-0.4), -0) ? "-0" : "+0") + ";";
r += Math.round(2 ** 52 + 1) + ";";
r += Math.round(2.5) + ";";
r += Math.round(-2.5) + ";";
try {
  Math.sin(Symbol());
} catch (e) {
  r += e.message + ";";
}
try {
  Math.min(1, 2n);
} catch (e) {
  r += e.message;
}
r;
