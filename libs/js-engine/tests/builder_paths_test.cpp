// String `+=` on a local binding appends through the binding's resolved place,
// String.fromCharCode writes its text once into a buffer of the computed size, and
// Array.prototype.slice copies a range of present elements into a plain result directly.
// Each case runs with those direct paths and without them: both runs must give the expected
// text and charge the same number of steps, and under step ceilings that stop them part way
// both must stop at the same step. The cases are the ones the direct paths hand back to the
// general ones: other owners of the string, right sides that reassign or capture the binding,
// conversions that run script, globals, constants, `with`, uninitialised bindings, the
// unmapped arguments object, the per-string ceiling; lone surrogates and every UTF-8 width;
// holes, holes filled from the prototype, accessors on elements, species constructors
// (subclasses, frozen, short or aliased results) and array-likes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_builder_paths(Interpreter& in, bool on) { in.builder_fast_paths = on; }

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_builder_paths); }

TEST(BuilderPaths, AppendToLocalBinding) {
  check({
      // Grown in place, then read through another owner that must not see later appends.
      {"function f() { var s = ''; for (var i = 0; i < 40; i++) s += i % 10;"
       " var t = s; s += 'x'; t += 'y'; return [s.length, t.length, s.slice(-3), t.slice(-3)]"
       ".join(); } f()",
       "41,41,89x,89y"},
      // The right side reassigns the binding, or a closure does: the old text is the left.
      {"function f() { var s = 'ab'; s += (s = 'q', 'x'); var r = s;"
       " var u = 'cd'; function g() { u = 'zz'; return 'y'; } u += g(); return r + u; } f()",
       "abxcdy"},
      // The right side gives the binding the same string back.
      {"function f() { var s = 'abc'; s += (s = s, 'd'); s += s; return s; } f()", "abcdabcd"},
      // Conversions of the right side: valueOf first for objects, toString for arrays,
      // Numbers, booleans, null, undefined; a Symbol throws and leaves the binding alone.
      {"function f() { var s = 's'; s += { valueOf() { return 1; }, toString() { return 'T'; } };"
       " s += [2, 3]; s += -0; s += true; s += null; s += undefined; var log = [s];"
       " try { s += Symbol('q'); } catch (e) { log.push(e.constructor.name, s); }"
       " return log.join(); } f()",
       "s12,30truenullundefined,TypeError,s12,30truenullundefined"},
      // A left side that is no string adds as + does.
      {"function f() { var n = 1; n += 2; var m = 1; m += 'x'; var b; b += 'y'; return [n, m, b]"
       ".join(); } f()",
       "3,1x,undefinedy"},
      // Shared one-character and short strings stay as they were.
      {"function f() { var s = 'a', t = 'a', u = 'short', v = 'short'; s += 'b'; u += '!';"
       " return [s, t, u, v].join(); } f()",
       "ab,a,short!,short"},
      // Captures share equal short texts: appending to one leaves the others as they were.
      {"function f() { var m = /(ab)(ab)(é+)/.exec('ababéé'), n = /(ab)/.exec('xab');"
       " var s = m[1]; s += 'x'; var t = m[3]; t += 't'; return [s, m[1], m[2], n[1], t, m[3],"
       " m[3].length].join(); } f()",
       "abx,ab,ab,ab,éét,éé,2"},
      // Appends one after another in blocks: the value of the statement before is no owner
      // that survives, and a block's value is its last statement's.
      {"function f() { var s = ''; for (var i = 0; i < 3; i++) { s += 'a'; s += i; s += 'b'; }"
       " return s; } f()",
       "a0ba1ba2b"},
      {"{ let s = 'ab'; s += 'c'; s; s += 'd'; }", "abcd"},
      {"{ let s = 'ab'; s += 'c'; var keep = s; s += 'd'; s; keep += '!'; [keep, s].join(); }",
       "abc!,abcd"},
      // A binding of an enclosing function, and one captured by a closure that reads it later.
      {"function f() { var s = 'a'; function g() { s += 'b'; return s; } g(); g();"
       " var h = function () { return s; }; s += 'c'; return g() + h(); } f()",
       "abbcbabbcb"},
      // The arguments object is unmapped: its writes never reach the binding, nor the other way.
      {"function f(s) { arguments[0] = 'z'; s += 'x'; return s + arguments[0]; } f('a')", "axz"},
      // Globals (var, let, and the global object's property), constants and `with`.
      {"var g = 'a'; g += 'b'; let l = 'c'; l += 'd'; globalThis.g += 'e';"
       " const k = 'k'; var e; try { k += 'x'; } catch (x) { e = x.constructor.name; }"
       " var o = { w: 'w' }, w = 'outer'; with (o) { w += '!'; } [g, l, k, e, o.w, w].join()",
       "abe,cd,k,TypeError,w!,outer"},
      {"function f() { 'use strict'; const k = 'k'; try { k += 'x'; } catch (x) { return"
       " x.constructor.name + k; } } f()",
       "TypeErrork"},
      // An uninitialised binding.
      {"function f() { try { s += 'x'; } catch (e) { return e.constructor.name; } let s = 'a'; }"
       " f()",
       "ReferenceError"},
      // The per-string ceiling: the binding keeps its text when the append is refused.
      {"function f() { var s = 'x'.repeat(16777216); s += s; s += s; var n = s.length;"
       " try { s += 'y'; } catch (e) { return [n, s.length, e.constructor.name, e.message]"
       ".join(); } } f()",
       "67108864,67108864,RangeError,Invalid string length"},
  });
}

TEST(BuilderPaths, FromCharCode) {
  check({
      // Every width, lone surrogates, ToUint16's wrap, fractions, NaN, -0, strings,
      // undefined, and objects (which the engine converts without valueOf).
      {"var s = String.fromCharCode(65, 0xE9, 0x20AC, 0xD800, 0xDFFF, 65536 + 66, -1, 67.9,"
       " NaN, -0, '68', undefined, { valueOf() { return 69; } }, 1e300, -1e300);"
       " var r = [s.length]; for (var i = 0; i < s.length; i++) r.push(s.charCodeAt(i));"
       " r.join()",
       "15,65,233,8364,65533,65533,66,65535,67,0,0,68,0,0,65535,0"},
      // Results of 32 bytes and more are built in their own buffer: ASCII and not.
      {"var a = [], b = []; for (var i = 0; i < 64; i++) { a.push(48 + i % 10);"
       " b.push(i % 2 ? 0xE9 : 0x4E2D); }"
       " var x = String.fromCharCode.apply(null, a), y = String.fromCharCode.apply(null, b);"
       " [x.length, x.slice(0, 12), y.length, y.charCodeAt(63), y.indexOf('\\u00e9'),"
       " x + y === x.concat(y), String.fromCharCode() === ''].join()",
       "64,012345678901,64,233,1,true,true"},
      // A long result appended to and compared with the same text built another way.
      {"var a = []; for (var i = 0; i < 40; i++) a.push(97 + i % 26);"
       " var s = String.fromCharCode.apply(null, a); var t = '';"
       " for (i = 0; i < 40; i++) t += String.fromCharCode(97 + i % 26);"
       " s += '!'; [s === t + '!', s.length].join()",
       "true,41"},
  });
}

TEST(BuilderPaths, SliceOfPresentElements) {
  check({
      // Ranges from every kind of index.
      {"var a = [1, 'b', { c: 3 }, [4], null, undefined, 7]; [a.slice(1, 3).length,"
       " a.slice(-2).join('|'), a.slice(2)[0].c, a.slice(3, -3)[0][0], a.slice(5, 2).length,"
       " a.slice().length, a.slice(0, 100).length, a.slice('1', 2.5)[0]].join()",
       "2,|7,3,4,0,7,7,b"},
      // Holes stay holes; a hole the prototype fills reads the prototype's value.
      {"var a = [1, , 3]; var r = a.slice(0); var s = [1 in r, r.length];"
       " Array.prototype[1] = 'p'; var t = a.slice(0); delete Array.prototype[1];"
       " s.push(t[1], t.hasOwnProperty(1)); s.join()",
       "false,3,p,true"},
      // An accessor element runs its getter once, in order.
      {"var log = []; var a = [1, 2, 3]; Object.defineProperty(a, 1, { get() {"
       " log.push('get'); return 'g'; } }); var r = a.slice(0, 3); log.push(r.join());"
       " log.join()",
       "get,1,g,3"},
      // Species constructors: a subclass, a constructor that ignores the length, one that
      // returns a frozen Array, one that returns the source itself, and a plain object.
      {"class Sub extends Array {} var s = Sub.from([1, 2, 3]).slice(1);"
       " var out = [s instanceof Sub, s.length, s.join()];"
       " var a = [1, 2, 3, 4]; a.constructor = { [Symbol.species]: function () { return []; } };"
       " var b = a.slice(1); out.push(b.length, b.join());"
       " var c = [5, 6]; c.constructor = { [Symbol.species]: function (n) {"
       " return Object.freeze(new Array(n)); } };"
       " try { c.slice(0); } catch (e) { out.push(e.constructor.name); }"
       " var d = [7, 8, 9]; d.constructor = { [Symbol.species]: function () { return d; } };"
       " var e = d.slice(1); out.push(e === d, d.join());"
       " var f = [1, 2]; f.constructor = { [Symbol.species]: function () { return {}; } };"
       " var g = f.slice(0); out.push(Array.isArray(g), g[0], g[1], g.length); out.join()",
       "true,2,2,3,3,2,3,4,TypeError,true,8,9,false,1,2,2"},
      // Array-likes, strings and arguments.
      {"var o = { length: 3, 0: 'a', 2: 'c' }; var r = Array.prototype.slice.call(o);"
       " function f() { return Array.prototype.slice.call(arguments, 1); }"
       " [r.length, 1 in r, r[2], Array.prototype.slice.call('xyz', 1).join(''), f(1, 2, 3)"
       ".join()].join()",
       "3,false,c,yz,2,3"},
      // Strings held by both arrays stay shared and intact.
      {"var a = ['ab', 'cd', 'ef']; var b = a.slice(1); b[0] += '!'; a.concat(b).join()",
       "ab,cd,ef,cd!,ef"},
  });
}

TEST(BuilderPaths, StepCeilingsStopAtTheSameStep) {
  const std::string source =
      "function f() { var a = []; for (var i = 0; i < 30; i++) a.push(65 + i);"
      " var s = ''; for (i = 0; i < 30; i += 10) { s += String.fromCharCode.apply(null,"
      " a.slice(i, i + 10)); s += i; } var t = s; s += '|'; return s + t.length; } f()";
  check_switched_ceilings(source, set_builder_paths, "ABCDEFGHIJ0KLMNOPQRST10UVWXYZ[\\]^20|35");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
