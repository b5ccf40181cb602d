// result: ReferenceError:Super constructor may only be called once per derived class|ReferenceError:Super constructor may only be called once per derived class|c 1 true
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
class A { constructor() { this.made = (this.made || 0) + 1; } }
let escaped;
class B extends A {
  constructor() {
    escaped = () => super();
    super();
  }
}
new B();
const out = [];
try {
  escaped();
} catch (e) {
  out[out.length] = e.constructor.name + ':' + e.message;
}
class C extends A {
  constructor() {
    try {
      escaped();
    } catch (e) {
      out[out.length] = e.constructor.name + ':' + e.message;
    }
    super();
    this.name = 'c';
  }
}
const c = new C();
out[out.length] = `${c.name} ${c.made} ${c instanceof C}`;
joined(out);
