// result: 0,1,2|3
// Every iteration of `for (let ...)` has its own copy of the head's bindings.
var fs = [];
for (let i = 0; i < 3; i++) fs[fs.length] = function () { return i; };
var last;
for (let j = 0; j < 3; j++) { last = () => j; j += 0; }
fs[0]() + "," + fs[1]() + "," + fs[2]() + "|" + (last() + 1);
