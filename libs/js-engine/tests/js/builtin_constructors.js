// result: 12|0|false|true||object|3 false|3 1|RangeError:Invalid array length|3 true true|true|true false|5 true|TypeError:Abstract class Iterator not directly constructable|true|TypeError:BigInt is not a constructor|TypeError:Symbol is not a constructor|1|true q true|RangeError:DataView byteOffset is out of bounds|RangeError:DataView byteLength is out of bounds|TypeError:DataView constructor requires an ArrayBuffer|true|true true|RangeError:Invalid ArrayBuffer length|RangeError:Invalid index
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
function check(f) {
  try {
    return f();
  } catch (e) {
    return e.constructor.name + ':' + e.message;
  }
}
class C extends Array {}
class O extends Object {}
class N extends Number {}
class I extends Iterator {}
class MyError extends TypeError {}
class Bytes extends ArrayBuffer {}
const c = new C(3);
const n = new N(5);
const mine = new MyError('q');
const rows = [
  new Number('12').valueOf(),
  new Number().valueOf(),
  new Boolean(0n).valueOf(),
  new Boolean('x').valueOf(),
  new String().valueOf(),
  typeof new String('a'),
  `${new Array(3).length} ${0 in new Array(3)}`,
  `${new Array('3')[0]} ${new Array('3').length}`,
  check(() => new Array(2.5)),
  `${c.length} ${c instanceof C} ${c instanceof Array}`,
  new Object(1) instanceof Number,
  `${new O(1) instanceof O} ${new O(1) instanceof Number}`,
  `${n.valueOf()} ${n instanceof N}`,
  check(() => new Iterator()),
  new I() instanceof I,
  check(() => new BigInt(1)),
  check(() => new Symbol()),
  new Error('m', {cause: 1}).cause,
  `${mine instanceof TypeError} ${mine.message} ${mine instanceof MyError}`,
  check(() => new DataView(new ArrayBuffer(8), 9)),
  check(() => new DataView(new ArrayBuffer(8), 4, 5)),
  check(() => new DataView({})),
  new DataView(new ArrayBuffer(8), 8) instanceof DataView,
  `${new Bytes(4) instanceof Bytes} ${new ArrayBuffer(0, {maxByteLength: 4}) instanceof ArrayBuffer}`,
  check(() => new ArrayBuffer(2, {maxByteLength: 1})),
  check(() => new ArrayBuffer(-1)),
];
joined(rows);
