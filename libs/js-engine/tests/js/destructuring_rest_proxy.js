// result: a,b,s|1|x:3|ownKeys,getOwnPropertyDescriptor b,get b,getOwnPropertyDescriptor hidden,getOwnPropertyDescriptor s,get s
// Object rest from a proxy asks its traps: the keys once, then each remaining key's
// descriptor, and the value of each enumerable one, in the order the keys came.
const s = Symbol('s');
const log = [];
const target = {a: 1, b: 2, [s]: 3};
Object.defineProperty(target, 'hidden', {value: 4, enumerable: false});
const p = new Proxy(target, {
  ownKeys(t) { log.push('ownKeys'); return Reflect.ownKeys(t); },
  getOwnPropertyDescriptor(t, k) {
    log.push('getOwnPropertyDescriptor ' + String(k).replace('Symbol(s)', 's'));
    return Reflect.getOwnPropertyDescriptor(t, k);
  },
  get(t, k, r) { log.push('get ' + String(k).replace('Symbol(s)', 's')); return Reflect.get(t, k, r); },
});
const {a, ...rest} = p;
log.splice(0, log.indexOf('ownKeys'));
const keys = Object.keys(rest).concat(Object.getOwnPropertySymbols(rest).map(k => k.description));
`${['a', ...keys].join()}|${a}|x:${rest[s]}|${log.join()}`;
