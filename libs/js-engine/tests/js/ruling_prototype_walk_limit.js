// result: Cyclic __proto__ value not allowed|cyclic __proto__ value, or a non-extensible object|Cyclic __proto__ value not allowed|ok
// A prototype change whose cycle check would have to walk more than 100,000 objects is
// refused, so no cycle can slip past the check.
var bottom = {};
var top = bottom;
for (var i = 0; i < 100000; i++) top = { __proto__: top };
var out = "";
try { Object.setPrototypeOf(bottom, top); out += "set|"; } catch (e) { out += e.message + "|"; }
try { bottom.__proto__ = top; out += "set|"; } catch (e) { out += e.message + "|"; }
// Long but acyclic: still refused, because the check cannot reach its end.
try { Object.setPrototypeOf({}, top); out += "set|"; } catch (e) { out += e.message + "|"; }
// A chain of 99,999 objects (Object.prototype included) is checked to its end and
// accepted.
var shorter = bottom;
for (var j = 0; j < 99997; j++) shorter = { __proto__: shorter };
Object.setPrototypeOf({}, shorter);
out += "ok";
out;
