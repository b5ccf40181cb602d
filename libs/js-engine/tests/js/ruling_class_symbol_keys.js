// result: 1 2 T [Symbol.iterator] 3 4
const k = Symbol('k');
class A {
  [Symbol.iterator]() { return 1; }
  static [k] = 2;
  get [Symbol.toStringTag]() { return 'T'; }
  [k] = 3;
  static [Symbol.for('m')]() { return 4; }
}
const a = new A();
`${a[Symbol.iterator]()} ${A[k]} ${a[Symbol.toStringTag]} ${A.prototype[Symbol.iterator].name} ${a[k]} ${A[Symbol.for('m')]()}`;
