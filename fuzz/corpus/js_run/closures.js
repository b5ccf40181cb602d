// result: 3,13,2
// Closures keep their own environment; counters made by one factory are independent.
function counter(start) {
  var n = start;
  return { inc: function () { return ++n; }, get: () => n };
}
var a = counter(0), b = counter(10);
a.inc(); a.inc(); a.inc();
b.inc(); b.inc(); b.inc();
function adders() {
  var fs = [];
  for (var i = 0; i < 3; i++) fs[i] = (function (k) { return function () { return k; }; })(i);
  return fs;
}
a.get() + "," + b.get() + "," + adders()[2]();
