// result: x;true;0;1;none|N: M;M;N;Error|;undefined|s;s2|Error.prototype 'stack' setter requires a String value
// The error constructors called as functions, cause, toString and the stack accessor.
let r = "";
const e = Error("x", { cause: 0 });
r += e.message + ";" + Error.isError(e) + ";" + e.cause + ";";
r += Error("x", Object.create({ cause: 1 })).cause + ";";
r += (Object.prototype.hasOwnProperty.call(Error("x", {}), "cause") ? "cause" : "none") + "|";
r += Error.prototype.toString.call({ name: "N", message: "M" }) + ";";
r += Error.prototype.toString.call({ name: "", message: "M" }) + ";";
r += Error.prototype.toString.call({ name: "N", message: "" }) + ";";
r += Error.prototype.toString.call({}) + "|";
r += new Error("x").stack + ";" + Object.create(Error.prototype).stack + "|";
const f = new Error("f");
f.stack = "s";
r += f.stack + ";";
f.stack = "s2";
r += f.stack + "|";
try { new Error("g").stack = 5; } catch (err) { r += err.message; }
r;
