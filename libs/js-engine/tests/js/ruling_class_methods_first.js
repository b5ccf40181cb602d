// result: 1 2 3 mab
let order = '';
class A {
  static x = A.m();
  static { order += 'a'; }
  static m() { order += 'm'; return 1; }
  static #p() { return 2; }
  static y = A.#p();
  static z = this.n();
  static { order += 'b'; }
  static n() { return 3; }
}
`${A.x} ${A.y} ${A.z} ${order}`;
