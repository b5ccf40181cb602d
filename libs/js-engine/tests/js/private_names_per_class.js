// result: 0,1,2,3 false,false,true inner:1 TypeError TypeError
// One private name in the source is a new name each time its class is evaluated, and an
// inner class's name hides an outer one of the same text only inside the inner class.
function make() {
  return class {
    #v;
    constructor(v) { this.#v = v; }
    read() { return this.#v; }
    static owns(o) { return #v in o; }
  };
}
const classes = [make(), make(), make(), make()];
const objects = classes.map((C, i) => new C(i));
const reads = objects.map((o, i) => classes[i].prototype.read.call(o)).join();
const owns = [classes[0].owns(objects[1]), classes[1].owns(objects[0]), classes[2].owns(objects[2])].join();
class Outer {
  #x = 'outer';
  #n = 1;
  probe() {
    const self = this;
    class Inner {
      #x = 'inner';
      both() { return this.#x + ':' + self.#n; }
      mine(o) { return o.#x; }
    }
    const inner = new Inner();
    let refused = '';
    try { inner.mine(self); } catch (e) { refused = e.constructor.name; }
    return [inner.both(), refused];
  }
}
const [both, refused] = new Outer().probe();
let crossed = '';
try { classes[0].prototype.read.call(objects[3]); } catch (e) { crossed = e.constructor.name; }
`${reads} ${owns} ${both} ${refused} ${crossed}`;
