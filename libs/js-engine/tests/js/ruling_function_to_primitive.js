// result: 7,7,T,true
// A function converts to a primitive through its own methods, like any object.
function f() {}
f.valueOf = function () { return 7; };
f.toString = function () { return "T"; };
var seen;
function g() {}
g[Symbol.toPrimitive] = function (hint) { seen = hint; return 1; };
(+f) + "," + (f + "") + "," + `${f}` + "," + (g * 2 == 2 && seen == "number");
