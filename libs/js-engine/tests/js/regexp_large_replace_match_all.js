// result: 10500000|3500000
// replace and matchAll over a 10 MB string stay within the default ceilings.
let s = 'ab '.repeat(3500000);
let n = 0;
for (let m of s.matchAll(/a/g)) n++;
s.replace(/b/g, 'c').length + '|' + n;
