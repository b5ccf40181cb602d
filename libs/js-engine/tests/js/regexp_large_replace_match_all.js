// result: 10000000|1000000|aBc
// replace and matchAll over a 10 MB string stay within the default ceilings.
let s = 'abcdefghi '.repeat(1000000);
let n = 0;
for (let m of s.matchAll(/a/g)) n++;
let t = s.replace(/b/g, 'B');
t.length + '|' + n + '|' + t.slice(0, 3);
