// result: TypeError:class extends value is not a constructor|TypeError:class extends value is not a constructor|ReferenceError:Must call super constructor in derived class before returning from derived constructor|ReferenceError:Super constructor may only be called once per derived class|TypeError:object has no private member #p|TypeError:private method #m is not writable|TypeError:private member #g has no setter|TypeError:private member #s has no getter|TypeError:the right-hand side of a private 'in' check must be an object|TypeError:private field is already defined|TypeError:private method is already defined
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
function check(f) {
  try {
    f();
    return 'no error';
  } catch (e) {
    return e.constructor.name + ':' + e.message;
  }
}
class Holder {
  #p = 1;
  #m() {}
  get #g() { return 1; }
  set #s(v) {}
  static read(o) { return o.#p; }
  static writeM(o) { o.#m = 1; }
  static writeG(o) { o.#g = 1; }
  static readS(o) { return o.#s; }
  static hasIn(v) { return #p in v; }
}
class Base { constructor(o) { return o; } }
class Stamp extends Base { #f = 1; }
class StampM extends Base { #m() {} }
const target = {};
new Stamp(target);
const targetM = {};
new StampM(targetM);
const results = [
  check(() => { class X extends null {} }),
  check(() => { class X extends {} {} }),
  check(() => { class X extends Base { constructor() {} } new X(); }),
  check(() => { class X extends Base { constructor() { super(); super(); } } new X(); }),
  check(() => Holder.read({})),
  check(() => Holder.writeM(new Holder())),
  check(() => Holder.writeG(new Holder())),
  check(() => Holder.readS(new Holder())),
  check(() => Holder.hasIn(1)),
  check(() => new Stamp(target)),
  check(() => new StampM(targetM)),
];
joined(results);
