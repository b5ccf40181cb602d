// result: RangeError:Invalid string length|67108864
// Doubling a string with concat ends with the catchable RangeError before the string past
// the per-string ceiling is built.
let s = 'x'.repeat(1 << 20);
let r = '';
try {
  while (true) s = s.concat(s);
} catch (e) {
  r = e.name + ':' + e.message;
}
r + '|' + s.length;
