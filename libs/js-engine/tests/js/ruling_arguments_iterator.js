// result: true,3
// The arguments object has an own Symbol.iterator equal to Array.prototype.values.
function f() {
  var n = 0;
  for (var x of arguments) n += x;
  return (arguments[Symbol.iterator] === Array.prototype.values) + "," + n;
}
f(1, 2);
