// result: x;x;Cannot convert a Symbol value to a string;Cannot convert a Symbol value to a string;12
// The error constructors convert the message with ToString, called or constructed.
let r = "";
r += Error({ toString() { return "x"; } }).message + ";";
r += new TypeError({ toString() { return "x"; } }).message + ";";
try {
  RangeError(Symbol("s"));
} catch (e) {
  r += e.message + ";";
}
try {
  SuppressedError(1, 2, Symbol());
} catch (e) {
  r += e.message + ";";
}
r += AggregateError([], 12).message;
r;
