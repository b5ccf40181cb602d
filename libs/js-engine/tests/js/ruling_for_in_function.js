// result: a,b
// for-in over a function enumerates its own enumerable properties.
function f() {}
f.a = 1;
f.b = 2;
var keys = "";
for (var k in f) keys += (keys ? "," : "") + k;
keys;
