// result: 5,7,9,1|undefined
let a = null;
a ??= 5;
let b = 0;
b ||= 7;
let c = 1;
c &&= 9;
let d = 1;
d ||= (e = 2);
`${a},${b},${c},${d}|${typeof e}`;
