// result: 10;9007199254740992;-9007199254740996;10;Cannot convert a BigInt value to a number;Cannot convert a BigInt value to a number
// Number() of a BigInt is its correctly rounded value; any other ToNumber of a BigInt throws.
let r = "";
r += Number(10n) + ";";
r += Number(2n ** 53n + 1n) + ";";
r += Number(-(2n ** 53n) - 3n) + ";";
r += new Number(10n).valueOf() + ";";
try {
  Math.abs(1n);
} catch (e) {
  r += e.message + ";";
}
try {
  +1n;
} catch (e) {
  r += e.message;
}
r;
