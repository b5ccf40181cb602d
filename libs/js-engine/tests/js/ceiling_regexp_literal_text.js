// error: Fatal: regular expression step limit exceeded (possible catastrophic backtracking)
// console: true 0
// console: -1
// max_steps: 1000000
// Every code point a literal run compares costs a step, whichever native runs the pattern:
// one attempt over a 4,097-character literal is cheap, but trying it at each of four
// million positions is not.
const literal = 'x'.repeat(1 << 12) + 'y';
const re = new RegExp(literal);
console.log(re.test('x'.repeat(1 << 12) + 'y'), ('x'.repeat(1 << 12) + 'yz').search(literal));
console.log('z'.repeat(1 << 12).search(literal));
'x'.repeat(1 << 22).match(literal);
