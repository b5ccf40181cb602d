// result: 5 1 2 f g
let x;
({a: x = 5} = {a: undefined});
const o = {};
({p: o.a, q: o.b} = {p: 1, q: 2});
let {f = function () {}} = {};
let g;
({g = () => 1} = {});
`${x} ${o.a} ${o.b} ${f.name} ${g.name}`;
