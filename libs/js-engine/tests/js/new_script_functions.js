// result: 1,2,true,true,object,false,false,false,bound target
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
function P(x) { this.x = x; }
P.prototype.get = function () { return this.x; };
var p = new P(1);
function Q() { return { y: 2 }; }
function R() { return 5; }
function T() { T.seen = new.target === T; }
// A function that a constructor returns is ignored, as a primitive is: the new object is the
// result.
function made() {}
function S() { return made; }
class Base { constructor() { return made; } }
class Derived extends Base {}
var out = [p.get(), new Q().y, p instanceof P, (new T(), T.seen), typeof new R(),
           new S() === made, new Base() === made, new Derived() === made];
try { new (() => 0)(); } catch (e) { out[out.length] = e.message == "expression is not a constructor" ? "bound target" : e.message; }
join(out, ",");
