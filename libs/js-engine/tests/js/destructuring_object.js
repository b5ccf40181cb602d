// result: 1 5 4 true undefined
const s = Symbol('s');
let {a, b: {c = 5}, ...rest} = {a: 1, b: {}, d: 4, [s]: 6};
`${a} ${c} ${rest.d} ${rest[s] === 6} ${rest.a}`;
