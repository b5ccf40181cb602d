// result: 2,3,1
// Writes to the global object update `var` and function bindings, never `let`.
var v = 1;
function fn() {}
let l = 1;
globalThis.v = 2;
globalThis.fn = 3;
globalThis.l = 2;
v + "," + fn + "," + l;
