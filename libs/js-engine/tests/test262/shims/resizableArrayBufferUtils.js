// Our replacement for the suite's resizableArrayBufferUtils.js, which makes its subclasses
// with `new Function` (denied here). It defines the same names, with the subclasses
// declared directly; everything else follows the suite's file.

class MyUint8Array extends Uint8Array {}
class MyFloat32Array extends Float32Array {}
class MyBigInt64Array extends BigInt64Array {}

const builtinCtors = [
  Uint8Array,
  Int8Array,
  Uint16Array,
  Int16Array,
  Uint32Array,
  Int32Array,
  Float32Array,
  Float64Array,
  Uint8ClampedArray,
];
if (typeof Float16Array !== 'undefined') builtinCtors.push(Float16Array);
builtinCtors.push(BigUint64Array, BigInt64Array);

const floatCtors = [Float32Array, Float64Array, MyFloat32Array];
if (typeof Float16Array !== 'undefined') floatCtors.push(Float16Array);

const ctors = builtinCtors.concat(MyUint8Array, MyFloat32Array, MyBigInt64Array);

function CreateResizableArrayBuffer(byteLength, maxByteLength) {
  return new ArrayBuffer(byteLength, { maxByteLength: maxByteLength });
}

function Convert(item) {
  return typeof item == 'bigint' ? Number(item) : item;
}

function ToNumbers(array) {
  let result = [];
  for (let i = 0; i < array.length; i++) result.push(Convert(array[i]));
  return result;
}

function MayNeedBigInt(ta, n) {
  assert.sameValue(typeof n, 'number');
  if (ta instanceof BigInt64Array || ta instanceof BigUint64Array) return BigInt(n);
  return n;
}

function CreateRabForTest(ctor) {
  const rab = CreateResizableArrayBuffer(4 * ctor.BYTES_PER_ELEMENT, 8 * ctor.BYTES_PER_ELEMENT);
  const taWrite = new ctor(rab);
  for (let i = 0; i < 4; ++i) taWrite[i] = MayNeedBigInt(taWrite, 2 * i);
  return rab;
}

function CollectValuesAndResize(n, values, rab, resizeAfter, resizeTo) {
  values.push(typeof n == 'bigint' ? Number(n) : n);
  if (values.length == resizeAfter) rab.resize(resizeTo);
  return true;
}

function TestIterationAndResize(iterable, expected, rab, resizeAfter, newByteLength) {
  let values = [];
  let resized = false;
  let arrayValues = false;
  for (let value of iterable) {
    if (Array.isArray(value)) {
      arrayValues = true;
      values.push([value[0], Number(value[1])]);
    } else {
      values.push(Number(value));
    }
    if (!resized && values.length == resizeAfter) {
      rab.resize(newByteLength);
      resized = true;
    }
  }
  if (!arrayValues) {
    assert.compareArray([].concat(values), expected,
                        'TestIterationAndResize: list of iterated values');
  } else {
    for (let i = 0; i < expected.length; i++) {
      assert.compareArray(values[i], expected[i],
                          'TestIterationAndResize: list of iterated lists of values');
    }
  }
  assert(resized, 'TestIterationAndResize: resize condition should have been hit');
}
