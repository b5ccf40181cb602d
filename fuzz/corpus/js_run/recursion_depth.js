// result: 512 RangeError Maximum call stack size exceeded 100
// Recursion reaches depth 512, then the catchable RangeError; calls work afterwards.
var depth = 0;
function down() { depth++; down(); }
var caught;
try { down(); } catch (e) { caught = e; }
function sum(n) { return n == 0 ? 0 : 1 + sum(n - 1); }
depth + " " + caught.name + " " + caught.message + " " + sum(100);
