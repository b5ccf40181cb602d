// result: A:1 B:2 base-b 6 true true static-A static-B C 5 6 9 field-after-super n
class A {
  constructor(v) { this.v = v; this.kind = new.target.name; }
  who() { return 'A:' + this.v; }
  get label() { return 'base'; }
  static s() { return 'static-A'; }
}
class B extends A {
  extra = this.v * 3;
  constructor(v) {
    super(v + 1);
  }
  who() { return 'B:' + this.v; }
  get label() { return super.label + '-b'; }
  base() { return super.who(); }
  static s() { return super.s() + ' static-B'; }
}
class C extends B {}
const a = new A(1);
const b = new B(1);
const c = new C(4);
class D extends C {
  tag = 'field-after-super';
  constructor() {
    const before = typeof this.tag;
    super(8);
    this.before = before;
  }
}
const d = new D();
const E = class extends Object { n = 'n'; };
`${a.who()} ${b.who()} ${b.label} ${b.extra} ${c instanceof A} ${C.s === B.s} ${B.s()} ${c.kind} ${c.v} ${c.extra - 9} ${d.v} ${d.tag} ${new E().n}`;
