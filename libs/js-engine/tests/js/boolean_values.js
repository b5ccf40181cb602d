// result: false;false;true;true;true;false;Boolean.prototype method called on a non-Boolean
// Boolean conversion (no script code runs) and the methods' receiver rule.
let r = "";
r += Boolean() + ";";
r += Boolean(0n) + ";";
r += Boolean("false") + ";";
r += Boolean(new Boolean(false)) + ";";
r += Boolean({ valueOf() { return false; } }) + ";";
r += new Boolean(false).toString() + ";";
try { Boolean.prototype.toString.call(1); } catch (e) { r += e.message; }
r;
