// result: 1 3 2 9 9 0 2
let calls = 0;
function d() { calls++; return 9; }
let [a, , b, ...r] = [1, 2, 3, 4, 5];
let [x = d()] = [];
let [y = d()] = [undefined];
let [z = d()] = [0];
`${a} ${b} ${r.length} ${x} ${y} ${z} ${calls}`;
