// result: x 0 1 TypeError:Cannot redefine property: length
let setterCalls = 0;
class Named { static name = 'x'; }
class WithSetter { set f(v) { setterCalls++; } }
class Field extends WithSetter { f = 1; }
const o = new Field();
class ArrayBase { constructor() { return []; } }
class Length extends ArrayBase { length = 5; }
let message;
try {
  new Length();
} catch (e) {
  message = e.constructor.name + ':' + e.message;
}
`${Named.name} ${setterCalls} ${o.f} ${message}`;
