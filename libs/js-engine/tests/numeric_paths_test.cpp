// Arithmetic over locals, literals and typed-array elements is computed in place, loop and
// `if` tests that compare Numbers are decided in place, and `o[k] op= v` and `o[k]++` read
// and write a typed array's element without a reference record. Each case runs with those
// direct paths and without them: both runs must give the expected text and charge the same
// number of steps, and under step ceilings that stop them part way both must stop at the
// same step. The cases are the ones the direct paths hand back to the general ones: keys out
// of range, not integers or not Numbers, detached and shrunk buffers (also from inside the
// right side's conversion), BigInt kinds, proxies, getters and setters on the chain, frozen
// arrays, `with`, uninitialised bindings, globals and operands that are not Numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_numeric_paths(Interpreter& in, bool on) { in.numeric_fast_paths = on; }

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_numeric_paths); }

TEST(NumericPaths, ExpressionsOverLocalsAndElements) {
  check({
      // Operators, int32 remainders (and the -0 of a negative dividend), remainders and
      // powers the general path computes, conversions of out-of-range operands.
      {"function f(a, b, c) { return [a + b * c, (a - b) / c, a % c, -a % c, 1 / (-4 % c),"
       " 5.5 % c, a ** c, (a << 30) | 0, (2 ** 32 + a) | 0, -a >>> 0, a >> 33, ~a, -(-a),"
       " +a, a ^ b & c, a < b, a >= b, a == 7, a !== 7, 2147483648 % 7,"
       " -2147483648 % -1].join(); } f(7, 3, 2)",
       "13,2,1,-1,-Infinity,1.5,49,-1073741824,7,4294967289,3,-8,7,7,5,false,true,true,false,2,0"},
      // Elements of every number kind under keys that are names, literals and sums; keys
      // out of range, negative, fractional, -0, NaN, strings and objects.
      {"function f(i) { var r = [], a = [new Int8Array([-1, -2]), new Uint8Array([1, 255]),"
       " new Uint8ClampedArray([0, 300]), new Int16Array([0, -300]), new Uint16Array([0, 65535]),"
       " new Int32Array([0, -5]), new Uint32Array([0, 4294967295]), new Float16Array([0, 1.5]),"
       " new Float32Array([0, 0.1]), new Float64Array([0, -0.1])];"
       " for (var j = 0; j < a.length; j++) { var t = a[j]; r.push(t[i + 1] * 2 + t[0]); }"
       " var t = a[1], z = -0, n = NaN, k = '1', o = { valueOf() { return 1; } };"
       " r.push(t[i + 2] + 1, t[i - 1] + 1, t[i + 0.5] + 1, t[z] + 1, t[n] + 1, t[k] + 1,"
       " t['01'] + 1, t[o] + 1, t[1] + o);"
       " return r.join(); } f(0)",
       "-5,511,510,-600,131070,-10,8589934590,3,0.20000000298023224,-0.2,NaN,NaN,NaN,2,NaN,256,"
       "NaN,NaN,256"},
      // Operands that are not Numbers: strings, booleans, undefined, objects whose valueOf
      // runs (once, in order), BigInts and a mix of BigInts and Numbers.
      {"function f() { var log = [], s = '4', b = true, u, o = { valueOf() { log.push('o');"
       " return 3; } }, x = 2, n = 5n; var r = [x + s, x * s, x + b, x + u, x * o + o, n * 2n];"
       " try { r.push(n + x); } catch (e) { r.push(e.name); } return r.join() + '|' + log; } f()",
       "24,8,3,NaN,9,10,TypeError|o,o"},
      // Typed arrays that are not read in place: BigInt kinds, proxies, a typed array whose
      // prototype chain has numeric getters (never consulted for numeric keys), plain arrays
      // with holes under a getter on Array.prototype.
      {"function f() { var t = new BigInt64Array([5n, -2n]), i = 0; var r = [t[i] + t[1]];"
       " try { r.push(t[i] + 1); } catch (e) { r.push(e.name); }"
       " var u = new Int8Array([1, 2]); var p = new Proxy(u, { get(o, k) { return 9; } });"
       " r.push(p[i] + 1);"
       " Object.defineProperty(Object.prototype, '7', { get() { return 40; },"
       " configurable: true }); r.push(u[i + 7] + 1);"
       " Object.defineProperty(Array.prototype, '3', { get() { return 10; },"
       " configurable: true }); var a = [1, 2, , ]; r.push(a[i] + a[i + 3] + a[1]);"
       " delete Object.prototype[7]; delete Array.prototype[3]; return r.join(); } f()",
       "3,TypeError,10,NaN,13"},
      // Plain arrays: present Numbers, holes, elements that are strings or accessors, keys
      // past the end, fractional and negative keys, arrays grown and shrunk between reads,
      // array-likes, frozen arrays and subclasses.
      {"function f(i) { var a = [1.5, 2, , '4', 5], r = [];"
       " Object.defineProperty(a, 4, { get() { return 50; } });"
       " r.push(a[i] + a[i + 1], a[i] * a[2], a[i + 3] * 2, a[i + 4] - 1, a[i + 9] + 1,"
       " a[i + 0.5] + 1, a[i - 1] + 1); a.length = 1; r.push(a[i] + a[1]); a[7] = 3;"
       " r.push(a[i] + a[7]); var o = { 0: 6, length: 1 }, fr = Object.freeze([8, 9]);"
       " class A extends Array {} var s = new A(); s[0] = 4; r.push(o[i] + 1, fr[i] + fr[1],"
       " s[i] * 2); return r.join(); } f(0)",
       "3.5,NaN,8,49,NaN,NaN,NaN,NaN,4.5,7,17,8"},
      // Detached and shrunk buffers, and a length-tracking view.
      {"function f() { var t = new Int32Array([1, 2]), i = 1; var r = [t[i] + 1];"
       " t.buffer.transfer(); r.push(t[i] + 1, t[0] * 2);"
       " var b = new ArrayBuffer(8, { maxByteLength: 16 }), v = new Uint16Array(b),"
       " w = new Uint16Array(b, 0, 4); v[3] = 7; r.push(v[i + 2] + w[3]); b.resize(4);"
       " r.push(v[i + 2] + 1, w[0] + 1, v[i] + 1); b.resize(16); r.push(v[7] + 1);"
       " return r.join(); } f()",
       "3,NaN,NaN,14,NaN,NaN,1,1"},
      // Bindings that are not read in place: `with`, an uninitialised `let`, globals, and a
      // name that is not defined.
      {"var g = 6; let h = 2; function f() { var r = [], x = 1;"
       " with ({ x: 10 }) { r.push(x + 1); } r.push(g * h + x);"
       " try { r.push(x + later); } catch (e) { r.push(e.name); } let later = 1;"
       " try { r.push(x + missing); } catch (e) { r.push(e.name); } return r.join(); } f()",
       "11,13,ReferenceError,ReferenceError"},
      // Trees deeper than the direct path follows, and closures reading outer records.
      {"function f(a) { var s = a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a;"
       " function g(b) { return function (c) { return a * 100 + b * 10 + c; }; }"
       " return [s, g(2)(3), (((((((((((((((((((((((((((a))))))))))))))))))))))))))) + 1].join(); }"
       " f(1)",
       "40,123,2"},
  });
}

TEST(NumericPaths, LoopAndIfTests) {
  check({
      // Numeric tests, tests of strings and objects, and a test whose element reads change
      // as the loop writes.
      {"function f() { var t = new Uint8Array(8), n = 0, s = 'a', o = { valueOf() { n += 100;"
       " return 3; } }; for (var i = 0; i < t.length; i++) t[i] = i * 40;"
       " var j = 0; while (t[j] < 200 && j < 8) j++; do { n++; } while (n < o);"
       " while (s < 'aaa') s += 'a'; if (t[1] - 40) n = -1; if (t[2] > t[1]) n += 1000;"
       " for (var k = 0; k < '3'; k++) n += 10000; return [j, n, s].join(); } f()",
       "5,31202,aaa"},
      // Tests whose arithmetic gives zeros, NaN and other Numbers, and comparisons with NaN.
      {"function f(a, b) { var r = [], z = 0, n = NaN; if (a - a) r.push(1); if (-z * a) r.push(2);"
       " if (z / z) r.push(3); if (n + a) r.push(4); if (a - b) r.push(5); if (b * 0.5) r.push(6);"
       " if (n < a || n >= a || n == n) r.push(7); if (n != n) r.push(8);"
       " for (var i = 3; i & 3; i--) r.push(i); return r.join(); } f(2, 1)",
       "5,6,8,3,2,1"},
  });
}

// Named members of locals, globals, `this` and of other named members (`o.x`, `this.x`,
// `o.a.b`) are read in place when their hints name an own data property. Every other case
// (shapes that change under the hint, getters appearing, inherited and missing keys, proxies,
// exotic and primitive bases, null on the way, values that are not Numbers) gives the general
// path's values, calls, errors and steps.
TEST(NumericPaths, NamedMemberOperands) {
  check({
      // Locals, globals, `this` in methods and constructors, chains, outer records.
      {"var g = { x: 4, in: { y: 5 } }; function P(x, y) { this.x = x; this.y = y;"
       " this.s = this.x * this.y + g.x; } P.prototype.dot = function (o) {"
       " return this.x * o.x + this.y * o.y; }; function f() { var r = 0, o = { a: { b: { c: 3 } } },"
       " p = new P(1, 2), q = new P(3, 4); for (var i = 0; i < 40; i++) {"
       " r += p.dot(q) + o.a.b.c * i - g.in.y + (q.s > p.s) + (p.x === 1) + (function () {"
       " return o.a.b.c + p.y; })(); if (o.a.b.c < i) r += 1000; } return r; } f()",
       "38860"},
      // Hints that stop holding: objects of other shapes in turn, a key deleted, a key made
      // a getter (which counts its calls), a key inherited, missing or added to the prototype.
      {"function f() { var log = 0, r = [], proto = {}, objs = [{ k: 1 }, { z: 0, k: 2 },"
       " Object.create(proto)]; var o = { k: 7, m: 1 }; for (var i = 0; i < 60; i++) {"
       " var t = objs[i % 3]; r.push(t.k * 2); if (i == 20) proto.k = 9; if (i == 30) delete o.k;"
       " if (i == 40) Object.defineProperty(o, 'k', { get() { log++; return 3; },"
       " configurable: true }); if (i == 50) { delete o.k; o.k = 5; } r.push(o.k + 1); }"
       " return [r.slice(0, 6).join(), r.slice(38, 48).join(), r.slice(80).join(), log].join('|');"
       " } f()",
       "2,8,4,8,NaN,8|4,8,NaN,8,2,8,4,8,18,8|4,4,18,4,2,4,4,4,18,4,2,4,4,4,18,4,2,4,4,4,18,6,2,6,4,6,"
       "18,6,2,6,4,6,18,6,2,6,4,6,18,6|10"},
      // Exotic and primitive bases: arrays, strings, functions, typed arrays, String and
      // Number wrappers, a proxy whose trap counts, a frozen object, the global object.
      {"var gx = 3; function f() { var n = 0, p = new Proxy({ v: 2 }, { get(t, k) { n++;"
       " return t[k]; } }), list = [[1, 2], 'abc', f, new Uint8Array(4), new String('ab'),"
       " Object(5), p, Object.freeze({ length: 6 })], r = 0;"
       " for (var i = 0; i < 32; i++) { var b = list[i % 8]; r += (b.length | 0) * 2 + p.v; }"
       " return [r, n, this.gx * 2].join(); } f()",
       "200,36,6"},
      // `this` that is no object with a table: sloppy and strict primitives, undefined; and
      // `this` of a derived constructor after super().
      {"function s() { return this.x * 2; } function t() { 'use strict'; return this.x * 2; }"
       " class A { constructor() { this.x = 4; } } class B extends A { constructor(k) {"
       " super(); this.r = this.x * 3 + k; } } Number.prototype.x = 2;"
       " var r = []; for (var i = 0; i < 30; i++) { r.push(s.call(i) + t.call(i) + t.call({ x: i })); }"
       " var u = []; for (var i = 0; i < 3; i++) u.push(new B(i).r);"
       " try { t(); } catch (e) { u.push(e.name); } [r.slice(25).join(), u.join()].join('|')",
       "58,60,62,64,66|12,13,14,TypeError"},
      // Null and undefined on the way (the TypeError of the general path), optional links,
      // calls in the chain, and `with`.
      {"function f() { var r = [], o = { a: { b: 2 } }, g = function () { return o; };"
       " for (var i = 0; i < 30; i++) { if (i == 25) o.a = null; if (i == 27) o.a = undefined;"
       " try { r.push(o.a.b * 2 + o?.a?.b + g().a.b); } catch (e) { r.push(e.name); } }"
       " with ({ o: { a: { b: 10 } } }) { r.push(o.a.b * 2); } return r.slice(23).join(); } f()",
       "8,8,TypeError,TypeError,TypeError,TypeError,TypeError,20"},
      // `length` of plain Arrays as they grow and shrink, of a subclass, a frozen array, a
      // holey one, one lengthened by assignment, and of bases that answer it otherwise
      // (strings, typed arrays, arguments, a proxy over an array, an object's own key).
      {"class L extends Array {} function f() { var a = [], r = 0, n = 0, h = [1, , 3],"
       " p = new Proxy([1, 2], { get(t, k) { n++; return t[k]; } }), list = [a, new L(3),"
       " Object.freeze([1]), h, 'abcd', new Uint8Array(5), arguments, p, { length: 7 }];"
       " for (var i = 0; i < 27; i++) { if (i == 20) h.length = 9; a.push(i);"
       " if (i % 4 == 3) a.length -= 3; var b = list[i % 9]; r += b.length * 2; }"
       " var k = 0; while (k < a.length) k++; return [r, k, n].join(); } f(1, 2)",
       "198,9,3"},
      // Values that are not Numbers: strings, booleans, objects whose valueOf runs (in
      // order), BigInts, and a key that holds a Number only for a while.
      {"function f() { var log = [], o = { s: '3', b: true, v: { valueOf() { log.push('v');"
       " return 2; } }, w: { valueOf() { log.push('w'); return 5; } }, n: 4n, k: 1 }, r = 0;"
       " for (var i = 0; i < 40; i++) { r += o.s * 2 + o.b * 3 + o.v * o.w + Number(o.n * 2n)"
       " + (o.k < 2); if (i == 10) o.k = 'x'; if (i == 20) o.k = 1; }"
       " return [r, log.length, log.slice(0, 4).join('')].join(); } f()",
       "1110,80,vwvw"},
  });
}

// The value of a named member assigned, returned or given to a `var` is read in place like a
// numeric operand; every other case gives the general path's values, calls, errors and steps.
TEST(NumericPaths, NamedMemberValues) {
  check({
      // Own keys of locals, `this` and chains, into bindings, members and returns, while
      // shapes change, getters appear (and count), keys are inherited or missing, and bases
      // are proxies, arrays, strings, null or undefined.
      {"function N(k) { this.k = k; this.l = null; } N.prototype.get = function () { return this.k; };"
       " function f() { var n = 0, r = [], p = new Proxy({ k: 'p' }, { get(t, k) { n++; return t[k]; } }),"
       " list = [new N(1), { k: 2, l: { k: 3 } }, Object.create({ k: 4 }), {}, p, [5], 'six',"
       " { get k() { n += 100; return 7; } }]; for (var i = 0; i < 32; i++) { var b = list[i % 8];"
       " var x = b.k; var y; y = b.length; var h = { v: 0 }; h.v = b.k; r.push(x, y, h.v,"
       " list[0].get()); if (i == 20) list[1].l = null; try { var z = list[1].l.k; r.push(z); }"
       " catch (e) { r.push(e.name); } } with ({ b: { k: 'w' } }) { var w = b.k; }"
       " try { var u; u = list[9].k; } catch (e) { r.push(e.name); }"
       " return [r.slice(0, 20).join(), r.slice(100, 110).join(), r.length, n, w].join('|'); } f()",
       "1,,1,1,3,2,,2,1,3,4,,4,1,3,,,,1,3|p,,p,1,TypeError,,1,,1,TypeError|161|812|w"},
  });
}

// Tests `x === null` and `x !== null` read a leaf or a named member in place, and tests
// joined by `&&` and `||` are decided operand by operand. Every operand of another kind, a
// read that runs script or fails, and `??` give the general path's values, calls, errors
// and steps.
TEST(NumericPaths, NullAndLogicalTests) {
  check({
      // Locals, globals and members holding null, undefined and falsy values, a getter (which
      // counts), a proxy (whose trap counts), a missing key, null on the way, `with`, a
      // global in its dead zone, an undeclared name, `null` on the left, and `==`.
      {"var gn = null, gu; function f() { var n = 0, r = [], vals = [null, undefined, 0, '', false,"
       " {}, NaN], o = { get g() { n++; return null; } }, p = new Proxy({ k: null }, { get(t, k) {"
       " n += 10; return t[k]; } }); for (var i = 0; i < 14; i++) { var v = vals[i % 7], w = { v: v,"
       " in: { v: v } }; r.push((v === null) + 2 * (w.v !== null) + 4 * (w.in.v === null)"
       " + 8 * (null === v) + 16 * (v == null)); if (gn === null) r.push('g'); if (gu !== null)"
       " r.push('u'); if (o.g === null) r.push('o'); if (p.k === null) r.push('p');"
       " if (w.none === null) r.push('x'); } try { if (w.none.v === null) r.push('y'); } catch (e) {"
       " r.push(e.name); } with ({ v: null }) { if (v === null) r.push('w'); }"
       " try { if (late === null) r.push('l'); } catch (e) { r.push(e.name); } let late = null;"
       " try { if (nowhere !== null) r.push('z'); } catch (e) { r.push(e.name); }"
       " return [r.slice(0, 12).join(''), r.length, n].join(); } f()",
       "29guop18guop2g,74,154"},
      // `&&` and `||` in if, while, do-while and for tests, with calls that log the order of
      // evaluation, operands of every kind (NaN, '', 0n, objects, strings), nesting, and `??`.
      {"function f() { var log = [], r = []; function t(x) { log.push(x); return x; }"
       " var vals = [0, 1, NaN, '', 'a', 0n, 2n, null, {}, undefined];"
       " for (var i = 0; i < 10; i++) { for (var j = 0; j < 10; j++) { var a = vals[i], b = vals[j];"
       " if (t(a) && t(b)) r.push(1); else r.push(0); if (a || b && !a) r.push(2);"
       " if ((a ?? b) || (b ?? a)) r.push(3); } } var k = 0; while (k < 5 || k < 9 && k !== 7) k++;"
       " do { k++; } while (k < 10 && (k & 1 || k < 12)); for (var m = 0; m < 3 && log; m++) k += m;"
       " return [r.join('').length, r.filter(x => x == 1).length, log.length, k].join(); } f()",
       "228,16,140,13"},
  });
}

TEST(NumericPaths, CompoundElementUpdates) {
  check({
      // Every operator on a typed array: wrapping, clamping, rounding to the element type;
      // an index out of range stores nothing and gives the value computed from undefined.
      {"function f() { var u = new Uint8Array([250, 7]), c = new Uint8ClampedArray([250]),"
       " g = new Float32Array([0]), i = new Int32Array([-8]), k = 0;"
       " var r = [u[k] += 10, c[k] += 10, g[k] += 0.1, i[k] >>>= 1, u[1] *= 3, u[1] -= 30,"
       " u[1] /= 2, u[1] %= 5, u[1] **= 3, u[1] <<= 4, u[1] >>= 1, u[1] &= 12, u[1] |= 3,"
       " u[1] ^= 1, u[5] += 1, u[k + 1] += 1];"
       " return r.join() + '|' + [u[0], u[1], c[0], g[0], i[0], u.length].join(); } f()",
       "260,260,0.1,2147483644,21,-9,123.5,3,27,432,88,8,11,10,NaN,11|4,11,255,"
       "0.10000000149011612,2147483644,2"},
      // The right side detaches or shrinks the buffer: the operator still gives its value,
      // and the store is dropped.
      {"function f() { var t = new Int16Array([5, 6]), log = [];"
       " var r = t[1] += { valueOf() { t.buffer.transfer(); return 1; } };"
       " var b = new ArrayBuffer(4, { maxByteLength: 4 }), v = new Uint16Array(b), w = 0;"
       " v[1] = 9; var q = v[1] -= { valueOf() { b.resize(2); return 2; } };"
       " return [r, t.length, q, v.length, v[1]].join(); } f()",
       "7,0,7,1,"},
      // BigInt kinds, string keys, key and value evaluated once and in order.
      {"function f() { var t = new BigInt64Array([5n]), u = new Int8Array([1, 2]), log = [];"
       " var r = [t[0] += 2n, t[0]]; try { t[0] += 1; } catch (e) { r.push(e.name); }"
       " r.push(u['1'] += 1, u['01'] += 1, u[(log.push('k'), 0)] += (log.push('v'), 4));"
       " return r.join() + '|' + log + '|' + u.join() + '|' + Object.keys(u); } f()",
       "7,7,TypeError,3,NaN,5|k,v|5,3|0,1,01"},
      // Plain arrays and other objects: holes under accessors on the prototype, frozen
      // arrays in sloppy and strict code, proxies, strings appended.
      {"function f() { var log = '', a = [1, , 3];"
       " Object.defineProperty(Array.prototype, '1', { get() { log += 'get,'; return 10; },"
       " set(v) { log += 'set ' + v + ','; }, configurable: true });"
       " var r = [a[1] += 5, a[0] += 1, a[2] += 'x', a.hasOwnProperty(1)];"
       " delete Array.prototype[1]; var fr = Object.freeze([1]); r.push(fr[0] += 1, fr[0]);"
       " r.push((function () { 'use strict'; try { fr[0] += 1; } catch (e) { return e.name; }"
       " })());"
       " var p = new Proxy([4], { get(o, k) { log += 'p' + String(k) + ','; return o[k]; },"
       " set(o, k, v) { log += 's' + v; o[k] = v; return true; } }); r.push(p[0] *= 2);"
       " return r.join() + '|' + log + '|' + a; } f()",
       "15,2,3x,false,2,1,TypeError,8|get,set 15,p0,s8|2,,3x"},
      // Updates: prefix and postfix, wrapping, out of range, BigInt kinds, detached buffers,
      // plain arrays through the prototype.
      {"function f() { var u = new Uint8Array([255, 0]), t = new BigInt64Array([1n]), i = 0;"
       " var r = [u[i]++, u[i], ++u[1], u[1]--, --u[1], u[7]++, ++u[7], t[0]++, ++t[0]];"
       " var d = new Int8Array([3]); d.buffer.transfer(); r.push(d[0]++, ++d[0]);"
       " var a = [1]; r.push(a[0]++, ++a[0], a[3]++, a.length); return r.join(); } f()",
       "255,0,1,1,-1,NaN,NaN,1,3,NaN,NaN,1,3,NaN,4"},
  });
}

// Within one attempt a typed array's view is found once and used for every further read of
// that array; between attempts it is found again. A compound update of a local whose right
// side was computed in place writes the binding it read; one whose right side ran script
// finds it again. An element store with placed object and key keeps them as read, whatever
// the right side then does to the bindings or the buffer.
TEST(NumericPaths, ViewsAndStoresInPlace) {
  check({
      // One array read several times, two arrays in turn, a key that is an element of
      // another array (read inside the first read), two views of one buffer, a plain Array
      // beside a typed one, keys out of range, -0 and fractional keys.
      {"function f(i) { var a = new Uint8Array([1, 2, 3, 4]), b = new Float64Array([0.5, 1.5,"
       " 2.5]), c = new Uint8Array(a.buffer, 1, 2), d = [10, 20, 30],"
       " idx = new Int32Array([2, 0, 1]), z = -0;"
       " return [a[i] + a[i + 1] + a[i + 2] + a[i + 3], a[i] * b[i + 1] + a[i + 1] * b[i + 2]"
       " + a[i + 2], a[idx[i]] + b[idx[i + 2]] + a[idx[idx[i + 1]]],"
       " a[i + 1] + c[i] + a[i + 2] + c[i + 1], c[i + 2] + a[i], a[i] + d[i + 1] + a[i + 1]"
       " + d[i], a[i + 4] + a[i], a[z] + a[i + 1], a[i + 0.5] + a[i]].join(); } f(0)",
       "10,9.5,7.5,10,NaN,33,NaN,3,NaN"},
      // A buffer shrunk and another detached between two evaluations of the same tree.
      {"function g() { var b = new ArrayBuffer(8, { maxByteLength: 8 }), v = new Uint8Array(b),"
       " s = []; for (var k = 0; k < 8; k++) v[k] = k + 1;"
       " for (var k = 0; k < 6; k++) { s.push(v[k] + v[k + 1] + v[k + 2]);"
       " if (k == 2) b.resize(5); } var t = new Int16Array([1, 2, 3]);"
       " for (var k = 0; k < 3; k++) { s.push(t[k] * 2 + t[0]);"
       " if (k == 1) t.buffer.transfer(); } return s.join(); } g()",
       "6,9,12,NaN,NaN,NaN,3,5,NaN"},
      // Compound updates of locals: a comparison on the right, operators other than `+=`,
      // a right side whose conversion writes the binding read before it, and one that
      // assigns it.
      {"function f(a, b) { var x = 1, y = 10, z = 7, w = 5, s = 'p';"
       " x += a < b; y -= a * b; z %= a + b; w **= a - 1;"
       " var o = { valueOf() { x = 100; return 1; } }; x += o * 2; var x1 = x;"
       " y += (x = 50, 1); s += a * b; var n = 2; n >>>= a - 3; var m = 9; m &= a | 4;"
       " var d = 1; d /= a - a; var e = 5; e %= a + 0.5;"
       " return [x1, x, y, z, w, s, n, m, d, e].join(); } f(2, 3)",
       "4,50,5,2,5,p6,0,0,Infinity,0"},
      // Element stores: the right side replaces the object's or the key's binding, detaches
      // the buffer or replaces a plain Array; frozen arrays in sloppy and strict code, a
      // setter, string and Number keys on objects, a proxy, keys computed in place (also
      // -1, fractional, and one whose conversion runs before the right side), clamped and
      // BigInt kinds.
      {"function f() { var t0 = new Int8Array(2), u = new Int8Array(2), t = t0, i = 0, r = [],"
       " log = []; t[i] = (t = u, 5); r.push(t0[0], u[0]); t[i] = (i = 1, 6); r.push(u[0], u[1]);"
       " var a = new Int16Array([1, 2]); r.push(a[i] = (a.buffer.transfer(), 9), a.length);"
       " var p = [1, 2], q = p; p[i] = (p = null, 7); r.push(q.join('/'));"
       " var fr = Object.freeze([1, 2]); fr[i] = 8; r.push(fr[1]);"
       " r.push((function () { 'use strict'; var k = 0; try { fr[k] = 3; } catch (e) {"
       " return e.name; } })());"
       " var s = [1], z = 0; Object.defineProperty(s, 0, { set(v) { log.push('set' + v); } });"
       " s[z] = 4; var o = {}, k = 'x'; o[k] = 1; var n = 2, h = {}; h[n] = 3; r.push(o.x, h[2]);"
       " var px = new Proxy(new Uint8Array(2), { set(o, k, v) { log.push('s' + k); o[k] = v;"
       " return true; } }); px[z] = 300; r.push(px[0]);"
       " var g = new Float32Array(3), ar = [0]; g[i + 1] = 0.1; ar[i + 1] = 4; o['a' + i] = 2;"
       " g[z - 1] = 5; g[i + 0.5] = 6;"
       " r.push(g.join('/'), ar.join('/'), o.a1, Object.keys(g).join('/'));"
       " var kk = { valueOf() { log.push('k'); return 0; } }; g[kk + 0] = (log.push('v'), 7);"
       " r.push(g[0]); var c = new Uint8ClampedArray(1), bi = new BigInt64Array(1); c[z] = 300;"
       " bi[z] = 5n; r.push(c[0], bi[0]); try { bi[z] = 1; } catch (e) { r.push(e.name); }"
       " return r.join() + '|' + log.join(); } f()",
       "5,0,6,0,9,0,1/7,2,TypeError,1,3,44,0/0/0.10000000149011612,0//4,2,0/1/2,7,255,5,"
       "TypeError|set4,s0,k,v"},
  });
}

// An expression whose attempts miss is tried again after a pause that grows with each miss
// in a row, and never again when its operands cannot be numeric by their kinds. Whether and
// when it is tried never shows: expressions that turn numeric after many misses (a filled
// array, an assigned global, arguments that change type), that stop being numeric after
// many hits, that alternate, and that can never be numeric all give the general path's
// values, conversions in order and steps.
TEST(NumericPaths, AttemptsThatMissAndHit) {
  check({
      // Strings for 5000 calls, then Numbers, then strings again, then objects whose valueOf
      // runs in order: the node misses, hits, misses and hits around its pauses.
      {"function f(a, b) { return a * 2 + b; } var r = 0, s = '', log = [];"
       " for (var i = 0; i < 5000; i++) s = f('1', 'x');"
       " for (var i = 0; i < 5000; i++) r += f(i, 1);"
       " for (var i = 0; i < 3000; i++) s += f(i, 'y').length;"
       " for (var i = 0; i < 20; i++) r += f({ valueOf() { log.push('a'); return 1; } },"
       " { valueOf() { log.push('b'); return 2; } });"
       " for (var i = 0; i < 9000; i++) r += f(i & 1 ? i : '2', 1) | 0;"
       " [r, s.length, log.length, log.slice(0, 4).join('')].join()",
       "65527080,3002,40,abab"},
      // An element read before its array is filled, then after; an array emptied again.
      {"function f() { var a = [], r = 0; for (var j = 0; j < 3; j++) {"
       " for (var i = 0; i < 6000; i++) r += a[i & 63] * 2 || 1;"
       " for (var i = 0; i < 64; i++) a[i] = i; if (j == 1) a.length = 0; } return r; } f()",
       "389326"},
      // A global read before and after it holds a Number, and a comparison whose left side
      // is a string, then a Number, in a loop test.
      {"var g; function f() { var r = 0, x = 'a'; for (var i = 0; i < 9000; i++) {"
       " if (i == 4500) g = 3; r += g * 2 | 0; } var n = 0;"
       " while (x < 5 || n < 100) { x = n; n++; } return r + n; } f()",
       "27100"},
      // Operands that can never be numeric: calls, strings, comparisons inside arithmetic,
      // `**`, `in`, instanceof, a name no scope declares, optional elements, and a tree
      // deeper than the direct path follows; and a named member, which can.
      {"function f(a) { var o = { p: 2 }, t = [3], r = 0; function g() { return 1; }"
       " for (var i = 0; i < 3000; i++) { r += (a + g()) + (a + o.p) + ((a < i) + 1)"
       " + a ** 2 + ('p' in o) + (o instanceof Object) + t?.[0] * 2 + ('x' + a).length"
       " + (a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+a); } return r; } f(1)",
       "143998"},
      // Inside `with`, then outside.
      {"function f() { var x = 1, r = 0; for (var i = 0; i < 50; i++) {"
       " with ({ x: i }) { r += x * 2; } r += x * 2; } return r; } f()",
       "2550"},
  });
}

// A step ceiling that stops a run part way stops both runs at the same step, with the same
// error: the direct paths count exactly the steps of the general ones.
TEST(NumericPaths, CeilingsStopAtTheSameStep) {
  struct Script {
    const char* source;
    const char* expected;
  };
  const Script scripts[] = {
      {"function f() { var t = new Float64Array(16), u = new Uint8Array(16), s = 0;"
       " for (var i = 0; i < 16; i++) { t[i] = i * 0.5 - 2; u[i] += i * 3; u[i] |= 1; }"
       " for (var i = 1; i < 15; i++) s += t[i - 1] * u[i + 1] - (t[i] >> 1) + (u[i] & 7);"
       " var j = 0; while (t[j] < 3 && j < 16) j++; return s + j; } f()",
       "854.5"},
      // Named members of locals, of `this` and of other members in tests and arithmetic.
      {"function N(k) { this.k = k; this.n = null; } N.prototype.w = function (o) {"
       " return this.k * 2 + o.k; }; function f() { var h = new N(0), t = h, s = 0;"
       " for (var i = 1; i < 12; i++) { t.n = new N(i); t = t.n; }"
       " for (t = h; t.n !== null; t = t.n) { if (t.k < t.n.k) s += t.w(t.n) - t.n.k; } return s; } f()",
       "110"},
      // Named members read into bindings and members.
      {"function f() { var h = { n: { n: { k: 1, n: null } } }, s = 0, t, k;"
       " for (var i = 0; i < 30; i++) { t = h.n; var m = t.n; k = m.k; h.v = t.n.k; s += k + h.v; }"
       " return s; } f()",
       "60"},
      // Elements read as whole values from a plain Array (of Numbers and of other values)
      // and a typed array.
      {"function f() { var a = [1, { k: 2 }, 'x', 4], t = new Uint8Array([5, 6, 7, 8]), s = 0, v;"
       " for (var i = 0; i < 8; i++) { v = a[i & 3]; var w = t[i & 3];"
       " s += w + (typeof v === 'number' ? v : 1); a[i & 3] = t[i & 3]; } return s; } f()",
       "85"},
      // Tests of null and of `&&` and `||`.
      {"function f() { var h = { n: { n: { n: null } } }, s = 0, t;"
       " for (var i = 0; i < 30; i++) { for (t = h; t !== null && t.n !== null; t = t.n) s++;"
       " if (h.n.n.n === null || s < 0) s += 2; } return s; } f()",
       "120"},
  };
  for (const Script& script : scripts)
    check_switched_ceilings(script.source, set_numeric_paths, script.expected, 7);
}

// The view of a typed array found by one statement is used by the next ones while its buffer
// keeps the same bytes, length and attachment: buffers grown, shrunk (below a view's offset,
// to nothing, back to the old length), detached and replaced between statements, more arrays
// in turn than the remembered views, two views of different kinds over one buffer, values
// that are no Numbers and BigInt kinds are all read and written as the general path does.
TEST(NumericPaths, ViewsKeptAcrossStatements) {
  check({
      {"function f() { var b = new ArrayBuffer(8, { maxByteLength: 16 }), t = new Uint8Array(b),"
       " w = new Uint16Array(b, 4), r = [];"
       " for (var k = 0; k < 8; k++) t[k] = k + 1;"
       " for (var round = 0; round < 6; round++) { var s = 0;"
       " for (var k = 0; k < 12; k++) { s += t[k] * 2 + (w[k & 3] | 0); t[k] = t[k] + round; }"
       " r.push(s, t.length, w.length);"
       " if (round == 0) b.resize(12); if (round == 1) b.resize(3); if (round == 2) b.resize(0);"
       " if (round == 3) b.resize(8); if (round == 4) b.resize(16); }"
       " return r.join() + '|' + t.join('/'); } f()",
       "NaN,8,2,11632,12,4,NaN,3,0,NaN,0,0,NaN,8,2,10092,16,6|9/9/9/9/9/9/9/9/5/5/5/5/0/0/0/0"},
      {"function g() { var t = new Float64Array([1.5, 2.5, 3.5]), u = new Int32Array(t.buffer, 8, 2),"
       " r = [];"
       " for (var round = 0; round < 4; round++) { var s = 0;"
       " for (var k = 0; k < 3; k++) { s += t[k] * 2 + (u[k] | 0); t[k] = s; }"
       " r.push(s, t.length, u.length);"
       " if (round == 1) t.buffer.transfer();"
       " if (round == 2) { t = new Float64Array(3); u = new Int32Array(t.buffer, 8, 2); } }"
       " t[1] = 4; Object.defineProperty(t, 2, { value: 6 }); r.push(t[1] + t[2] + u[0]);"
       " return r.join(); } g()",
       "1074003983,3,2,5433721140,3,2,NaN,0,0,0,3,2,10"},
      {"function h() { var arrs = [], i; for (i = 0; i < 7; i++) arrs.push(new Int16Array(4));"
       " var a = new Uint8Array(8), d = new Uint32Array(a.buffer), s = 0;"
       " for (var n = 0; n < 60; n++) { var x = arrs[n % 7], y = arrs[(n + 3) % 7];"
       " x[n & 3] = y[(n + 1) & 3] + n; a[n & 7] = a[(n + 3) & 7] + n * 7;"
       " d[n & 1] = d[(n + 1) & 1] + a[n & 7]; s += d[n & 1] % 1000 + x[0] - y[1]; }"
       " var all = []; for (i = 0; i < 7; i++) all.push(arrs[i].join('/'));"
       " return s + '|' + all.join() + '|' + a.join('/'); } h()",
       "32617|171/135/102/74,78/177/140/106,110/82/183/145,150/115/86/189,63/155/120/90,"
       "94/66/160/125,130/98/70/165|80/105/4/161/241/105/4/161"},
      {"function k() { var t = new Uint8Array(4), r = [], log = [];"
       " for (var i = 0; i < 4; i++) t[i] = i + 1;"
       " t[1] = '7'; r.push(t[1] * 2); t[i - 2] = { valueOf() { log.push('v'); t.buffer.transfer();"
       " return 9; } }; r.push(t.length, t[0] + 1); t[0] = 5; r.push(t[0] + 1);"
       " var big = new BigInt64Array(2); for (i = 0; i < 2; i++) { try { big[i] = i + 1; }"
       " catch (e) { r.push(e.name); } } big[0] = 3n; r.push(big[0]);"
       " return r.join() + '|' + log.join(); } k()",
       "14,0,NaN,NaN,TypeError,TypeError,3|v"},
  });
}

// An element read as a whole value (a declaration's initialiser, an assigned value, a return
// value) is taken in place from a typed array or a plain Array when present; holes (also over
// a prototype's element), accessor elements, keys out of range, not integers or not Numbers,
// proxies, `arguments`, strings, uninitialised bindings, `with` and detached buffers go to the
// general path.
TEST(NumericPaths, ElementValuesReadInPlace) {
  check({
      {"function f() { var a = [1, 'two', { n: 3 }, , null, -0, 2.5], t = new Int16Array([7, -8]),"
       " log = [], r = [], i;"
       " Object.defineProperty(a, 7, { get() { log.push('get'); return 'g'; } });"
       " Array.prototype[3] = 'proto';"
       " for (i = 0; i < 10; i++) { var x = a[i]; r.push(typeof x === 'object' && x !== null ?"
       " x.n : x); }"
       " delete Array.prototype[3];"
       " for (i = -1; i < 3; i++) { var y = t[i]; r.push(y); } var z = t[i - 2.5]; r.push(z);"
       " var k = '1', w = a[k]; r.push(w, 1 / a[i + 2]); var p = new Proxy([5], { get(o, key) {"
       " log.push('p' + String(key)); return 6; } }); var q = p[0]; r.push(q);"
       " var s = 'str', c = s[i - 1]; r.push(c);"
       " function g() { var u = arguments[1]; return u; } r.push(g(8, 9));"
       " return r.join() + '|' + log.join(); } f()",
       "1,two,3,proto,,0,2.5,g,,,,7,-8,,,two,-Infinity,6,r,9|get,p0"},
      {"function h() { var a = [3, 4], t = new Float32Array([0.5, 1.5]), r = [], v;"
       " for (var i = 0; i < 3; i++) { v = a[i]; r.push(v); v = t[i]; r.push(v); }"
       " t.buffer.transfer(); v = t[0]; r.push(v);"
       " var e = []; e[1] = a[0]; r.push(e.length, e[1]);"
       " try { var before = late[0]; } catch (x) { r.push(x.name); } let late = [1];"
       " with ({ a: [9] }) { v = a[0]; } r.push(v);"
       " function m(x) { return x[1]; } r.push(m(a), m(t), m('ab'));"
       " var fr = Object.freeze([4, 5]), cst = fr[1]; r.push(cst);"
       " return r.join(); } h()",
       "3,0.5,4,1.5,,,,2,3,ReferenceError,9,4,,b,5"},
  });
}

// A for loop's `i++` (or `--i`) of a local binding holding a Number is made in place; every
// other update goes through the general path: compound and member updates, globals, `let`
// bindings copied per iteration and captured by closures, `const`, strings, BigInts, objects
// whose conversion runs script, `with`, bindings in their dead zone.
TEST(NumericPaths, ForUpdatesInPlace) {
  check({
      {"var g; function f() { var r = [], log = [], s = 0, i, o = { n: 0 };"
       " for (i = 0; i < 5; i++) s += i; for (i = 9; i > 6; --i) s += i; r.push(s, i);"
       " for (i = 0; i < 9; i += 4) s++; for (o.n = 0; o.n < 3; o.n++) s++; r.push(s, i, o.n);"
       " for (g = 0; g < 4; g++) s++; r.push(s, g);"
       " var fs = []; for (let k = 0; k < 3; k++) fs.push(() => k); r.push(fs.map(h => h()).join('/'));"
       " try { for (const c = 0; c < 2; c++) s++; } catch (e) { r.push(e.name, s); }"
       " for (i = '1'; i < 4; i++) r.push(typeof i); for (i = 0n; i < 2n; i++) r.push(typeof i);"
       " var v = { valueOf() { log.push('v'); return 7; } }; for (i = v; i < 9; i++) s++;"
       " r.push(s, i); with ({ w: 0 }) { for (w = 0; w < 3; w++) s++; } r.push(s);"
       " try { for (i = 0; i < 2; z++) { s++; } } catch (e) { r.push(e.name, s); } let z = 0;"
       " return r.join() + '|' + log.join(); } f()",
       "34,6,40,12,3,44,4,0/1/2,TypeError,45,string,number,number,bigint,bigint,47,9,50,"
       "ReferenceError,51|v,v"},
      // Updates as statements (the general path), in loops and alone: their values complete
      // the script.
      {"var s = 0; function f() { var i = 0, j = 10, c = 'a', b = 1n;"
       " while (i < j) { i++; --j; s++; } c++; b--; i--; return [i, j, s, c, b].join(); } f()",
       "4,5,5,NaN,0"},
      {"var k = 3; k++;", "3"},
      {"function f() { var n = 4; n--; ++n; { n++; } return n; } f()", "5"},
      {"var t = 1; t--", "1"},
      {"let u = 7; --u", "6"},
      {"function g() { var x = 2; x++ } g(); var y = 8; y--; y++;", "7"},
      // Script-level bindings: a `var` mirrored on the global object, and a `let`.
      {"var q, n = 0; for (q = 0; q < 4; q++) n += globalThis.q; let L;"
       " for (L = 5; L > 2; L--) n += L * 10; [n, q, globalThis.q, L].join()",
       "126,4,4,2"},
  });
  check_switched_ceilings(
      "function f() { var s = 0, t = 0; for (var i = 0; i < 12; i++) { s += i;"
      " for (var j = 3; j > 0; j--) t += j; } return s + t; } f()",
      set_numeric_paths, "138", 5);
}

// A host that marks a buffer detached between two scripts: the view the first one used is
// not used again.
TEST(NumericPaths, ViewOfABufferDetachedByTheHost) {
  for (bool on : {true, false}) {
    std::string first;
    std::string second;
    run_on_engine_thread([&] {
      auto p1 = parser::Parser::parse_program(
          "var t = new Int32Array([5, 6, 7]); function f() { var a = t, s = 0;"
          " for (var i = 0; i < 3; i++) { s += a[i] * 2; a[i] = a[i] + 1; } return s; } f()");
      auto p2 = parser::Parser::parse_program("[f(), t.length, t[0]].join()");
      ASSERT_TRUE(p1 && p2);
      Interpreter in;
      in.numeric_fast_paths = on;
      auto r1 = in.run(*p1);
      first = r1 ? r1->to_js_string() : r1.error().display();
      auto t = in.heap.get(in.global_object, "t");
      ASSERT_TRUE(t.is_object());
      ObjId buffer = in.heap.typed_array_info(t.as_object()).buffer;
      in.heap.internal_as<object::ArrayBufferSlot>(buffer, object::InternalKind::ArrayBuffer)
          ->detached = 1;
      auto r2 = in.run(*p2);
      second = r2 ? r2->to_js_string() : r2.error().display();
    });
    EXPECT_EQ(first, "36") << on;
    EXPECT_EQ(second, "NaN,0,") << on;
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
