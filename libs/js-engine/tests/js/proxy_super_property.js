// result: 3 2
// console: A.m:plain A.g:plain m
// console: A.m:trapped A.g:trapped from the trap m:true,g:true,absent:true
// console: A.s:Derived A.m:derived
// console: A.s:Watched prototype:proxy,s:Watched
// console: named 2 function
// A `super` property read whose home object's prototype is a proxy goes through the proxy's
// [[Get]] with `this` as receiver: forwarded to the target without a trap, through the trap
// with one; a static method's `super` reads through a class heritage that is a proxy.
class A {
  m() { return 'A.m:' + this.tag; }
  get g() { return 'A.g:' + this.tag; }
  static s() { return 'A.s:' + this.name; }
}
class Plain {
  constructor() { this.tag = 'plain'; }
  m() { return super.m() + ' ' + super.g + ' ' + super['m'].name; }
}
Object.setPrototypeOf(Plain.prototype, new Proxy(A.prototype, {}));
console.log(new Plain().m());

const reads = [];
let made;
class Trapped {
  constructor() { this.tag = 'trapped'; }
  m() { return super.m() + ' ' + super.g + ' ' + super.absent; }
}
Object.setPrototypeOf(Trapped.prototype, new Proxy(A.prototype, {
  get(target, key, receiver) {
    reads.push(String(key) + ':' + (receiver === made));
    return key === 'absent' ? 'from the trap' : Reflect.get(target, key, receiver);
  },
}));
made = new Trapped();
console.log(made.m(), reads.join(','));

class Derived extends new Proxy(A, {}) {
  static t() { return super.s(); }
  m() { return super.m(); }
}
const d = new Derived();
d.tag = 'derived';
console.log(Derived.t(), d.m());

const staticReads = [];
const Heritage = new Proxy(A, {
  get(target, key, receiver) {
    staticReads.push(String(key) + ':' + (receiver === Heritage ? 'proxy' : receiver.name));
    return Reflect.get(target, key, receiver);
  },
});
class Watched extends Heritage { static t() { return super.s(); } }
console.log(Watched.t(), staticReads.join(','));

// A callable proxy as an ordinary prototype forwards to its target too.
const viaFunction = Object.setPrototypeOf({}, new Proxy(function named(a, b) {}, {}));
console.log(viaFunction.name, viaFunction.length, typeof viaFunction.call);
reads.length + ' ' + staticReads.length;
