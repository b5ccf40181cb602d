// result: x
// Once Array.prototype[Symbol.iterator] is replaced, for-of follows the protocol.
Array.prototype[Symbol.iterator] = function () {
  var done = false;
  return { next() { var r = { value: "x", done }; done = true; return r; } };
};
var out = "";
for (var v of [1, 2]) out += v;
out;
