// result: ab1|9|1|8|9|-3
let s = "a";
s += "b";
s += 1;
let n = 5;
n -= 2;
n **= 2;
let m = n;
m %= 4;
let k = 1;
k <<= 3;
let o = 8;
o |= 1;
let d = 7;
d -= 10;
`${s}|${n}|${m}|${k}|${o}|${d}`;
