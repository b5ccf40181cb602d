// result: 3,4 7 14 P0 true false 10 20 #sum|function|sum 2 Point
class Point {
  #x;
  #y = 0;
  static count = 0;
  static #made = 0;
  constructor(x, y) {
    this.#x = x;
    this.#y = y;
    Point.count++;
    Point.#made++;
  }
  get x() { return this.#x; }
  set x(v) { this.#x = v; }
  #sum() { return this.#x + this.#y; }
  get #double() { return this.#sum() * 2; }
  set #both(v) { this.#x = v; this.#y = v; }
  sum() { return this.#sum(); }
  double() { return this.#double; }
  fill(v) { this.#both = v; return this; }
  toString() { return this.#x + ',' + this.#y; }
  static made() { return Point.#made; }
  static names(o) { return o.#sum.name + '|' + typeof o.#sum + '|' + o.sum.name; }
  static has(o) { return #x in o; }
  static { this.tag = 'P' + this.count; }
}
const p = new Point(3, 4);
const q = new Point(1, 2);
const names = Point.names(p);
let keys = 0;
for (const k in p) keys++;
for (const k in Point.prototype) keys++;
`${p} ${p.sum()} ${p.double()} ${Point.tag} ${Point.has(p)} ${Point.has({})} ${q.fill(10).x} ${(q.x = 20, q.x)} ${names} ${Point.made() + keys} ${Point.name}`;
