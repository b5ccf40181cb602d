// result: 3 3
// console: 7 1 A.m true true A:Written
// console: 5 2 3 true A:Default
// console: 1 true 3 true true
// console: A(1,2) for ViaTrap; A(3) for ViaTrapDefault; A(1,2) for Grandchild
// console: true true
// console: true yes
// console: TypeError 'construct' on proxy: trap must return an object
// console: TypeError Cannot perform 'construct' on a proxy that has been revoked
// A class whose heritage is a proxy constructs through it: `super()` (written or default) is
// the proxy's [[Construct]] with the derived class as new.target, forwarded to the target
// without a trap and through the trap with one; whatever object the trap gives is `this`.
const calls = [];
class A {
  constructor(x) { this.a = x; calls.push('A:' + new.target.name); }
  m() { return 'A.m'; }
}
class Written extends new Proxy(A, {}) {
  constructor() { super(7); this.w = 1; }
}
const w = new Written();
console.log(w.a, w.w, w.m(), w instanceof Written, w instanceof A, calls.pop());

class Default extends new Proxy(A, {}) { field = 2; #own = 3; own() { return this.#own; } }
const d = new Default(5);
console.log(d.a, d.field, d.own(), Object.getPrototypeOf(d) === Default.prototype, calls.pop());

const traps = [];
const Trapped = new Proxy(A, {
  construct(target, args, newTarget) {
    traps.push(target.name + '(' + args.join(',') + ') for ' + newTarget.name);
    return Reflect.construct(target, args, newTarget);
  },
});
class ViaTrap extends Trapped { constructor() { super(1, 2); } }
class ViaTrapDefault extends Trapped {}
class Grandchild extends ViaTrap {}
const t = new ViaTrap();
const td = new ViaTrapDefault(3);
const g = new Grandchild();
console.log(t.a, t instanceof ViaTrap, td.a, td instanceof ViaTrapDefault, g instanceof Grandchild);
console.log(traps.join('; '));

const other = { other: true };
class Replaced extends new Proxy(A, { construct() { return other; } }) {
  constructor() { super(); this.seen = this === other; }
}
console.log(new Replaced() === other, other.seen);

const fn = function () {};
class AFunction extends new Proxy(A, { construct() { return fn; } }) { tagged = 'yes'; }
console.log(new AFunction() === fn, fn.tagged);

try {
  new (class extends new Proxy(A, { construct() { return 1; } }) {})();
} catch (e) {
  console.log(e.constructor.name, e.message);
}
const { proxy, revoke } = Proxy.revocable(A, {});
class Revoked extends proxy {}
revoke();
try {
  new Revoked();
} catch (e) {
  console.log(e.constructor.name, e.message);
}
calls.length + ' ' + traps.length;
