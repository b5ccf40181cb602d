// result: 1,g,3|1,g,3
// The direct paths over arrays read elements with [[Get]], so getters run.
var a = [1, , 3];
Object.defineProperty(a, 1, { get() { return "g"; } });
var out = "";
for (var v of a) out += (out ? "," : "") + v;
var spread = [...a];
out + "|" + spread[0] + "," + spread[1] + "," + spread[2];
