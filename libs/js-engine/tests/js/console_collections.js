// result: undefined
// console: Map(1) { 'a' => 1 } Set(1) { 1 } Uint8Array(2) [ 1, 2 ]
// console: Map(0) {} Set(0) {} Uint8Array(0) []
// console: Map(2) { { a: 1 } => [ 1, 2 ], 'k' => Set(1) { 'x' } }
// console: { m: Map(1) { 1 => Map(1) { 2 => 'three' } } }
// console: [ Float64Array(3) [ 1.5, -2, 0.25 ], BigInt64Array(2) [ 3n, -4n ] ]
// console: Int16Array(2) [ -1, 300 ] Uint8ClampedArray(2) [ 255, 0 ] Float32Array(1) [ 0.5 ]
// console: Uint8Array(2) [ 0, 0, foo: 'bar' ]
// console: Map(1) { 'a' => null, extra: true }
// console: Set(3) { 1, 3, 'four' }
// console: Uint8Array(3) [ 0, 0, 0 ]
// console: Set(5) { undefined, null, true, 10n, 'str' }
// console: Map(1) { Map(0) {} => Set(0) {} }
// console: Map(1) { 'p' => 1 }
// Maps, Sets and typed arrays print their size and contents as node prints them, then
// their own enumerable properties (compared with node, which prints the same lines).
console.log(new Map([['a', 1]]), new Set([1]), new Uint8Array([1, 2]));
console.log(new Map(), new Set(), new Uint8Array(0));
console.log(new Map([[{ a: 1 }, [1, 2]], ['k', new Set(['x'])]]));
console.log({ m: new Map([[1, new Map([[2, 'three']])]]) });
console.log([new Float64Array([1.5, -2, 0.25]), new BigInt64Array([3n, -4n])]);
console.log(new Int16Array([-1, 300]), new Uint8ClampedArray([300, -5]), new Float32Array([0.5]));
const t = new Uint8Array(2);
t.foo = 'bar';
console.log(t);
const m = new Map([['a', null]]);
m.extra = true;
console.log(m);
const s = new Set([1, 2, 3, 'four']);
s.delete(2);
console.log(s);
console.log(new Uint8Array(new ArrayBuffer(8), 2, 3));
console.log(new Set([undefined, null, true, 10n, 'str']));
console.log(new Map([[new Map(), new Set()]]));
console.log(new Proxy(new Map([['p', 1]]), {}));
