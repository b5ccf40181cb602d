// result: plus;template;assign;
// A string above 67,108,864 bytes is refused before it is built (+, += and templates).
let s = "x";
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
s += s;
let r = "";
try { s + "y"; } catch (e) { r += "plus;"; }
try { `${s}${"y"}`; } catch (e) { r += "template;"; }
try { s += s; } catch (e) { r += "assign;"; }
r;
