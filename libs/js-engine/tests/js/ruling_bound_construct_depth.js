// result: RangeError
// Construction through a long chain of bound functions takes one depth step per level.
function F() {}
var b = F;
for (var i = 0; i < 600; i++) b = b.bind(null);
var out;
try { new b(); } catch (e) { out = e.name; }
out;
