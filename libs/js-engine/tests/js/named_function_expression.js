// result: 120,true,true
// A named function expression sees its own name; a sloppy write to the name is ignored.
var fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); };
var same = function g() { g = 1; return g; };
var strictWrite = function h() { "use strict"; try { h = 1; } catch (e) { return e.name == "TypeError"; } };
fact(5) + "," + (same() === same) + "," + strictWrite();
