// result: 2 true 1 0
const s = Symbol('s');
const hidden = Symbol('h');
const src = {a: 1, b: 2, [s]: 3};
Object.defineProperty(src, hidden, {value: 4, enumerable: false});
let {a, ...rest} = src;
function f() {}
f.x = 1;
let {...fr} = f;
let {...sr} = 'ab';
let n = 0;
for (let k in sr) n++;
`${rest.b} ${rest[s] === 3 && !(hidden in rest) && !('a' in rest)} ${fr.x} ${n}`;
