// Built-in functions called from call expressions run without the general [[Call]] dispatch;
// `o.length` of a string or a plain Array in arithmetic is read in place; Array.prototype.push
// appends in place; ArraySpeciesCreate of a plain Array whose species is %Array% creates the
// Array directly. Each case runs with those direct paths and without them: both runs must give
// the expected text and charge the same number of steps, and under step ceilings that stop
// them part way both must stop at the same step. The cases are the ones the direct paths hand
// back to the general ones: replaced built-ins, getters, proxies and bound functions as
// callees, natives that throw, the call-depth limit; String wrappers, typed arrays, array-likes,
// dead zones, null and undefined under `.length`; frozen, sealed, non-extensible arrays, a
// read-only length, index setters on the prototype, lengths at 2^32-1 and array-likes under
// push; subclasses, replaced species and constructors, own properties, proxies on the
// prototype chain and the depth limit under species creation.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_native_paths(Interpreter& in, bool on) { in.native_fast_paths = on; }

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_native_paths); }

TEST(NativePaths, CallsOfBuiltins) {
  check({
      // Methods of primitives and of namespaces, with and without arguments.
      {"var s = 'héllo'; [s.charCodeAt(1), s.indexOf('l'), s.toUpperCase(), Math.max(1, 5, 3),"
       " Math.floor(-2.5), (255).toString(16), [3, 1, 2].sort().join('')].join()",
       "233,2,HÉLLO,5,-3,ff,123"},
      // A replaced built-in runs the script function; a getter supplies the method.
      {"var log = []; String.prototype.charAt = function (i) { log.push(i); return 'z'; };"
       " Object.defineProperty(Math, 'abs', { get() { log.push('get'); return Math.sign; } });"
       " log.push('x'.charAt(3), Math.abs(-4)); log.join()",
       "3,get,z,-1"},
      // Proxies and bound functions around natives take their own paths.
      {"var log = []; var p = new Proxy(Math.max, { apply(t, self, args) {"
       " log.push(args.length); return t.apply(self, args) * 10; } });"
       " var b = Math.min.bind(null, 7); log.push(p(1, 2), b(9), b(3, 1)); log.join()",
       "2,20,7,1"},
      // Natives that throw, and constructors that require new.
      {"var out = []; try { null.x; } catch (e) { out.push(e.constructor.name); }"
       " try { Array.prototype.push.call(Object.freeze([]), 1); } catch (e) {"
       " out.push(e.constructor.name); } try { Map(); } catch (e) { out.push(e.message); }"
       " try { 'a'.repeat(-1); } catch (e) { out.push(e.constructor.name); } out.join()",
       "TypeError,TypeError,Constructor Map requires 'new',RangeError"},
      // Each native call is one level deeper: recursion through a native hits the limit.
      {"var n = 0; function f() { n++; return Reflect.apply(f, null, []); }"
       " try { f(); } catch (e) { n + ' ' + e.constructor.name }",
       "256 RangeError"},
      // A non-callable callee and `this` as the natives see it.
      {"var out = []; try { 'a'.nope(); } catch (e) { out.push(e.message); }"
       " out.push(Object.prototype.toString.call(null), [].concat.call(1, 2).length);"
       " out.join()",
       "nope is not a function (got undefined),[object Null],2"},
  });
}

TEST(NativePaths, LengthInArithmetic) {
  check({
      // Strings (scalar values) and plain Arrays, local and global, in loops.
      {"var g = 'ab'; var ga = [1, 2, 3]; function f() { var s = 'héllo', a = [], n = 0;"
       " for (var i = 0; i < s.length; i++) a.push(i); while (a.length > 2) { a.pop(); n++; }"
       " return [n, a.length * 2, s.length - 1, g.length + ga.length, -ga.length].join(); } f()",
       "3,4,4,5,-3"},
      // Holes, set lengths and subclasses.
      {"var a = [1, , 3]; var b = []; b.length = 7; class A extends Array {} var c = new A(4);"
       " [a.length + 0, b.length + 0, c.length + 0].join()",
       "3,7,4"},
      // String wrappers, typed arrays, array-likes, arguments and functions.
      {"function f() { return arguments.length + 0; } var w = new String('abc');"
       " var t = new Uint8Array(5); var o = { length: '2' }; var fn = function (a, b) {};"
       " [w.length + 0, t.length + 0, o.length + 0, f(1, 2), fn.length + 0].join()",
       "3,5,20,2,2"},
      // A proxy of an Array and a getter on a plain object run their code.
      {"var log = []; var p = new Proxy([1, 2], { get(t, k) { log.push(String(k));"
       " return t[k]; } }); var o = { get length() { log.push('o'); return 9; } };"
       " log.push(p.length + 1, o.length + 1); log.join()",
       "length,o,3,10"},
      // undefined, null, numbers and dead zones throw or read as the general path does.
      {"var out = []; var u, z = null; try { u.length + 1; } catch (e) { out.push(e.message); }"
       " try { z.length > 0; } catch (e) { out.push(e.constructor.name); }"
       " var n = 5; out.push(n.length + 1);"
       " try { (function () { x.length < 1; let x = 'a'; })(); } catch (e) {"
       " out.push(e.constructor.name); } out.join('|')",
       "Cannot read properties of undefined (reading 'length')|TypeError|NaN|ReferenceError"},
      // Lengths of members of `this` and of other members.
      {"function Q() { this.items = [1, 2, 3]; this.name = 'abcd'; } Q.prototype.f = function () {"
       " return this.items.length * 10 + this.name.length; }; var q = new Q();"
       " var o = { a: { b: 'xyz', c: { length: 5 } } }; [q.f(), q.f(), o.a.b.length + 1,"
       " o.a.length > 0, o.a.c.length - 1].join()",
       "34,34,4,false,4"},
      // A binding that changes kind between evaluations of the same expression.
      {"function f(v) { return v.length * 2; } [f('abc'), f([1]), f({ length: 4 }),"
       " f(new String('ab')), f('')].join()",
       "6,2,8,4,0"},
  });
}

TEST(NativePaths, Push) {
  check({
      // Plain arrays grow; the result is the new length.
      {"var a = []; var r = []; for (var i = 0; i < 40; i++) r.push(a.push(i, 'x'));"
       " [a.length, r[0], r[39], a[79], a.push()].join()",
       "80,2,80,x,80"},
      // Frozen, sealed and non-extensible arrays, and a read-only length.
      {"var out = []; var cases = [Object.freeze([1]), Object.seal([1]),"
       " Object.preventExtensions([1])]; var ro = [1]; Object.defineProperty(ro, 'length',"
       " { writable: false }); cases.push(ro); for (var i = 0; i < cases.length; i++) {"
       " try { cases[i].push(2); out.push('ok'); } catch (e) { out.push(e.constructor.name); }"
       " out.push(cases[i].length); } out.join()",
       "TypeError,1,TypeError,1,TypeError,1,TypeError,1"},
      // An index setter on the prototype chain sees the write.
      {"var log = []; Object.defineProperty(Object.prototype, '2', { set(v) {"
       " log.push('set ' + v); }, configurable: true }); var a = [0, 1]; a.push('p');"
       " delete Object.prototype[2]; log.push(a.length, 2 in a); log.join()",
       "set p,3,false"},
      // Proxies, array-likes, subclasses and the largest lengths.
      {"var log = []; var p = new Proxy([], { set(t, k, v) { log.push(String(k));"
       " t[k] = v; return true; } }); p.push('a'); var o = { length: 2 };"
       " Array.prototype.push.call(o, 'b'); class A extends Array {} var s = new A();"
       " s.push(1, 2); var big = { length: 4294967295 }; Array.prototype.push.call(big, 'x', 'y');"
       " try { Array.prototype.push.call({ length: 2 ** 53 - 1 }, 1); } catch (e) {"
       " log.push(e.constructor.name); }"
       " log.push(o.length, o[2], s.length, s instanceof A, big.length, big[4294967296]);"
       " log.join()",
       "0,length,TypeError,3,b,2,true,4294967297,y"},
  });
}

TEST(NativePaths, SpeciesCreation) {
  check({
      // Plain arrays through every species user.
      {"var a = [1, 2, 3, 4]; [a.slice(1).join(''), a.map(function (x) { return x * 2; })"
       ".join(''), a.filter(function (x) { return x & 1; }).join(''), a.concat([5]).length,"
       " a.splice(1, 2).join(''), a.join(''), Object.getPrototypeOf(a.slice()) ==="
       " Array.prototype].join()",
       "234,2468,13,5,23,14,true"},
      // Subclasses, own constructors, a replaced Array.prototype.constructor and species.
      {"class A extends Array {} var out = [A.from([1, 2]).slice(0) instanceof A];"
       " var own = [1, 2]; own.constructor = undefined; out.push(own.slice(0).length);"
       " var tagged = [1, 2]; tagged.tag = 1; out.push(tagged.slice(0).length);"
       " var saved = Array.prototype.constructor; Array.prototype.constructor = A;"
       " out.push([3].slice(0) instanceof A); Array.prototype.constructor = saved;"
       " var desc = Object.getOwnPropertyDescriptor(Array, Symbol.species);"
       " Object.defineProperty(Array, Symbol.species, { get() { return A; },"
       " configurable: true }); out.push([4].slice(0) instanceof A);"
       " Object.defineProperty(Array, Symbol.species, { get() { return undefined; },"
       " configurable: true }); out.push([5].slice(0) instanceof A);"
       " Object.defineProperty(Array, Symbol.species, desc);"
       " out.push([6].slice(0) instanceof A); out.join()",
       "true,2,2,true,true,false,false"},
      // A proxy on the prototype chain, and a proxy as the source.
      {"var log = []; var p = new Proxy([1, 2], {}); log.push(p.slice(1).join(''));"
       " var saved = Object.getPrototypeOf(Array.prototype);"
       " Object.setPrototypeOf(Array.prototype, new Proxy(saved, { get(t, k, r) {"
       " log.push(typeof k === 'symbol' ? 'sym' : k); return Reflect.get(t, k, r); } }));"
       " log.push([7, 8].slice(1).join('')); Object.setPrototypeOf(Array.prototype, saved);"
       " log.join()",
       "2,8"},
      // Lengths above the limit throw the RangeError of ArrayCreate.
      {"var out = []; var a = [1]; try { a.map.call({ length: 2 ** 32 }, function () {}); }"
       " catch (e) { out.push(e.constructor.name); } out.push(a.slice(0, 1).length);"
       " out.join()",
       "RangeError,1"},
      // Species creation deep in a recursion stops at the depth limit.
      {"var n = 0; function f() { n++; return [1].map(f); }"
       " try { f(); } catch (e) { n + ' ' + e.constructor.name }",
       "256 RangeError"},
  });
}

TEST(NativePaths, StepCeilingsStopAtTheSameStep) {
  const std::string source =
      "function f() { var a = [], s = 'abcdef'; for (var i = 0; i < s.length; i++)"
      " a.push(s.charCodeAt(i), i); var b = a.slice(2).map(function (x) { return x + 1; });"
      " return b.length * 2 + Math.max(b[0], b[1]) + String(a.length - 1); } f()";
  check_switched_ceilings(source, set_native_paths, "11911");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
