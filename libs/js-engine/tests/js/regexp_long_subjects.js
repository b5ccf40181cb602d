// result: 100000|a|100004
// (a)+ and the quoted-string pattern match over 100,000 characters.
let a = 'a'.repeat(100000);
let m = /(a)+/.exec(a);
let q = '"' + 'x'.repeat(50000) + '\\"' + 'y'.repeat(50000) + '"';
m[0].length + '|' + m[1] + '|' + /"(?:[^"\\]|\\.)*"/.exec(q)[0].length;
