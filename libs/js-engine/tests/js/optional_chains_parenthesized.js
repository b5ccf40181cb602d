// result: done
// console: (a?.b).c TypeError
// console: (a?.b)() TypeError
// console: (a?.b.c).d TypeError
// console: (a?.b())() TypeError
// console: ((a?.b)).c TypeError
// console: (a?.b)[0] TypeError
// console: (a?.b)`x` TypeError
// console: (a?.b).c = 1 TypeError
// console: delete (a?.b).c TypeError
// console: (a?.b)?.c undefined
// console: a?.b.c.d undefined
// console: (a?.b) undefined
// console: delete (a?.b) true
// console: typeof (a?.b) undefined
// console: (o?.b).c 1
// console: (o?.m)() === o true
// console: (o.n?.()).length TypeError
// console: generator TypeError
// console: generator with a value 1
// console: async TypeError
// Parentheses end an optional chain: a link inside that meets null or undefined cuts only
// the chain in the parentheses short, and the member access, call or template around them
// acts on undefined (compared with node, which prints the same lines).
const a = null;
const o = { b: { c: 1 }, m() { return this; }, n: undefined };
const tries = [
  ['(a?.b).c', () => (a?.b).c],
  ['(a?.b)()', () => (a?.b)()],
  ['(a?.b.c).d', () => (a?.b.c).d],
  ['(a?.b())()', () => (a?.b())()],
  ['((a?.b)).c', () => ((a?.b)).c],
  ['(a?.b)[0]', () => (a?.b)[0]],
  ['(a?.b)`x`', () => (a?.b)`x`],
  ['(a?.b).c = 1', () => { (a?.b).c = 1; }],
  ['delete (a?.b).c', () => delete (a?.b).c],
  ['(a?.b)?.c', () => (a?.b)?.c],
  ['a?.b.c.d', () => a?.b.c.d],
  ['(a?.b)', () => (a?.b)],
  ['delete (a?.b)', () => delete (a?.b)],
  ['typeof (a?.b)', () => typeof (a?.b)],
  ['(o?.b).c', () => (o?.b).c],
  ['(o?.m)() === o', () => (o?.m)() === o],
  ['(o.n?.()).length', () => (o.n?.()).length],
];
for (const [text, f] of tries) {
  let shown;
  try {
    shown = String(f());
  } catch (e) {
    shown = e.constructor.name;
  }
  console.log(text, shown);
}
// The same inside bodies that suspend, whose chains are taken apart around yield and await.
function* keyed(base) {
  try {
    return (base?.[yield 'key']).c;
  } catch (e) {
    return e.constructor.name;
  }
}
const first = keyed(a);
console.log('generator', first.next().value);
const second = keyed(o);
second.next();
console.log('generator with a value', second.next('b').value);
(async () => (a?.[await 'b']).c)().catch((e) => console.log('async', e.constructor.name));
'done';
