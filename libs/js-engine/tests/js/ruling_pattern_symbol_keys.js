// result: 7 8 9
const s = Symbol('k');
const src = {[s]: 7};
let {[s]: v} = src;
let w;
({[s]: w} = {[s]: 8});
let {[Symbol.iterator]: it} = {[Symbol.iterator]: 9};
`${v} ${w} ${it}`;
