// result: true,false
// The iterator of the arguments object is its own, non-enumerable property.
function f() {
  var keys = "";
  for (var k in arguments) keys += k;
  return (arguments[Symbol.iterator] === Array.prototype.values) + "," + (keys == "01" ? false : true);
}
f(1, 2);
