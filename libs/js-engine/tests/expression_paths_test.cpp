// Block statements, which keep what their lists declare in their node, member reads that skip
// the chain machinery, and plain stores that skip the general assignment.
//
// Member reads: `o.name` and `o[k]` outside optional chains,
// whose object is neither `super` nor a chain, are read straight from the expression dispatch,
// and a call's callee `o.name` is read by the call itself, `o` becoming its this value.
// The same read written with `?.` on an object that is not nullish takes the chain machinery
// and must give the same value, with the same steps, and stop at the same point under every
// step ceiling. In each case `@` marks the members compared: `.` or `[` in the direct form,
// `?.` or `?.[` in the chain form.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "switched_runs.h"
#include "tree_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_nothing(Interpreter&, bool) {}

std::string form(const char* source, bool direct) {
  std::string out;
  for (const char* p = source; *p != '\0'; ++p) {
    if (*p != '@') {
      out += *p;
      continue;
    }
    if (p[1] == '[') {
      out += direct ? "[" : "?.[";
      ++p;
    } else {
      out += direct ? "." : "?.";
    }
  }
  return out;
}

void check_forms(const std::vector<SwitchedCase>& cases) {
  for (const SwitchedCase& c : cases) {
    std::string direct_source = form(c.source, true);
    std::string chain_source = form(c.source, false);
    SwitchedOutcome direct = run_switched(direct_source, set_nothing, true);
    SwitchedOutcome chain = run_switched(chain_source, set_nothing, true);
    EXPECT_EQ(direct.text, c.expected) << direct_source;
    EXPECT_EQ(chain.text, c.expected) << chain_source;
    EXPECT_EQ(direct.steps, chain.steps) << direct_source;
    uint64_t stride = direct.steps / 150 + 1;
    for (uint64_t limit = 1; limit < direct.steps; limit += stride) {
      SwitchedOutcome a = run_switched(direct_source, set_nothing, true, limit);
      SwitchedOutcome b = run_switched(chain_source, set_nothing, true, limit);
      ASSERT_EQ(a.text, b.text) << direct_source << " under " << limit << " steps";
      ASSERT_EQ(a.steps, b.steps) << direct_source << " under " << limit << " steps";
    }
  }
}

TEST(DirectNamedReads, GiveWhatTheChainGives) {
  check_forms({
      // Own, inherited and missing keys; accessors own and inherited, a setter alone, a
      // getter that throws; a proxy's trap.
      {"var calls = 0; var proto = {inh: 'i', get acc() { calls++; return this.own; }};"
       "var o = Object.create(proto); o.own = 'o';"
       "Object.defineProperty(o, 'wo', {set: function (v) {}});"
       "var bad = {get x() { throw new RangeError('no'); }};"
       "var p = new Proxy({}, {get: function (t, k) { return 'trap:' + String(k); }});"
       "var log = [];"
       "for (var i = 0; i < 3; i++) log.push(o@own, o@inh, o@acc, o@missing, o@wo, p@name);"
       "try { bad@x; } catch (e) { log.push(e.name); }"
       "log.push(calls); log.join();",
       "o,i,o,,,trap:name,o,i,o,,,trap:name,o,i,o,,,trap:name,RangeError,3"},
      // Primitives and exotic objects: strings, numbers, booleans, symbols, functions,
      // arrays, typed arrays, arguments, String wrappers, frozen objects, the global object.
      {"function f(a, b) { return arguments@length; }"
       "var s = 'h\\u00e9llo'; var n = 255; var t = new Uint8Array(4); var arr = [1, 2, 3];"
       "var fz = Object.freeze({k: 'fz'}); var w = new String('abc'); var sym = Symbol('d');"
       "var g = globalThis; var top = 'T'; var yes = true;"
       "[s@length, typeof s@charAt, n@toString(16), typeof yes@valueOf, sym@description,"
       " f@name, f@length, typeof f@prototype, arr@length, t@length, f(1, 2, 3), w@length,"
       " fz@k, g@top, typeof g@Math].join();",
       "5,function,ff,function,d,f,2,object,3,4,3,3,fz,T,object"},
      // `this` as the object, in methods, constructors, strict and sloppy functions.
      {"function C() { this.v = 1; } C.prototype.get = function () { return this@v; };"
       "function sloppy() { return this@top2; } var top2 = 'g';"
       "function strict() { 'use strict'; return this@length; }"
       "var c = new C(); [c.get(), sloppy(), strict.call('abc'), C.prototype.get.call({v: 7})]"
       ".join();",
       "1,g,3,7"},
      // Objects read through `with`, from a binding in its dead zone, from a missing
      // binding, and replaced while the read is under way by a getter.
      {"var log = []; var o = {x: 1}; var holder = {o: {x: 'with'}};"
       "with (holder) { log.push(o@x); }"
       "try { (function () { var r = late@x; let late = {x: 2}; return r; })(); }"
       "catch (e) { log.push(e.name); }"
       "try { nowhere@x; } catch (e) { log.push(e.name); }"
       "var q = {get x() { o = {x: 'new'}; return 'old'; }}; o = q;"
       "log.push(o@x, o@x); log.join();",
       "with,ReferenceError,ReferenceError,old,new"},
      // A key shadowed, deleted and moved on the prototype chain between reads of one member.
      {"var base = {k: 'base'}; var mid = Object.create(base); var o = Object.create(mid);"
       "function r() { return o@k; } var log = [r(), r()];"
       "mid.k = 'mid'; log.push(r()); o.k = 'own'; log.push(r()); delete o.k; delete mid.k;"
       "log.push(r()); Object.defineProperty(base, 'k', {get: function () { return 'acc'; }});"
       "log.push(r()); Object.setPrototypeOf(mid, null); log.push(r()); log.join();",
       "base,base,mid,own,base,acc,"},
  });
}

TEST(DirectMethodCalls, GiveWhatTheChainGives) {
  check_forms({
      // Methods own, inherited and found through getters; `this` as the object; leaf
      // bindings local, captured and global; a getter that replaces the binding while the
      // call is under way; a method that throws.
      {"var calls = 0; var proto = {m: function (a) { return 'p' + a + this.k; },"
       " get g() { calls++; return function () { return 'g' + this.k; }; }};"
       "var o = Object.create(proto); o.k = 1; o.own = function () { return 'own' + this.k; };"
       "var G = {k: 'G', m: function () { return 'gm' + this.k; }};"
       "var bad = {m: function () { throw new RangeError('no'); }};"
       "var swap = {get m() { swap = {m: function () { return 'new'; }};"
       " return function () { return 'old' + (this === swap); }; }};"
       "function C() { this.k = 'c'; } C.prototype.m = function () { return this@own2(); };"
       "C.prototype.own2 = function () { return 'c2' + this.k; };"
       "function f() { var l = o; var log = [];"
       " for (var i = 0; i < 3; i++) log.push(l@m(i), l@own(), o@g(), G@m(), new C()@m());"
       " log.push((function () { return l@m('x'); })(), swap@m(), swap@m());"
       " try { bad@m(); } catch (e) { log.push(e.name); } return log.join(); }"
       "f() + ',' + calls;",
       "p01,own1,g1,gmG,c2c,p11,own1,g1,gmG,c2c,p21,own1,g1,gmG,c2c,px1,oldfalse,new,"
       "RangeError,3"},
      // Primitive objects, functions, arrays, proxies, frozen objects, replaced built-ins
      // and the global object.
      {"var s = 'abc'; var n = 255; var yes = true; var sym = Symbol('d'); var arr = [3, 1, 2];"
       "var fz = Object.freeze({m: function () { return 'fz'; }});"
       "var p = new Proxy({}, {get: function (t, k) { return function () { return 'trap:' + k; }; }});"
       "function fn(a) { return a; } var saved = Array.prototype.join;"
       "Array.prototype.join = function () { return 'joined'; }; var g = globalThis;"
       "var log = [s@charAt(1), n@toString(16), yes@valueOf(), sym@toString(), fn@call(null, 'c'),"
       " arr@join(), fz@m(), p@anything(), typeof g@parseInt];"
       "Array.prototype.join = saved; log.push(arr@join('-')); log.join();",
       "b,ff,true,Symbol(d),c,joined,fz,trap:anything,function,3-1-2"},
      // Objects read through `with`, from a binding in its dead zone and from a missing
      // binding; a callee that is no function; `super` stays with the chain.
      {"var log = []; var o = {m: function () { return 'o'; }};"
       "var holder = {o: {m: function () { return 'with' + (this === holder.o); }}};"
       "with (holder) { log.push(o@m()); }"
       "try { (function () { var r = late@m(); let late = o; return r; })(); }"
       "catch (e) { log.push(e.name); }"
       "try { nowhere@m(); } catch (e) { log.push(e.name); }"
       "try { o@missing(); } catch (e) { log.push(e.name + ':' + e.message); }"
       "var q = {m: 5}; try { q@m(); } catch (e) { log.push(e.name); } log.join();",
       "withtrue,ReferenceError,ReferenceError,TypeError:missing is not a function (got undefined),"
       "TypeError"},
  });
}

TEST(DirectElementReads, GiveWhatTheChainGives) {
  check_forms({
      // Present elements, holes with and without an inherited index, keys that are no
      // index, keys that are no Number, locals and globals.
      {"var G = [4, , 6]; var gi = 2; function f() { var a = [10, , 30]; var i = 1;"
       " var log = [a@[0], a@[i], a@[i + 1], a@[3], a@[-1], a@[1.5], a@[-0], a@['2'], a@[NaN],"
       " a@[4294967295], G@[gi], G@[1]]; Array.prototype[1] = 'p'; log.push(a@[i], G@[1]);"
       " delete Array.prototype[1]; a[-1] = 'neg'; a[1.5] = 'frac'; log.push(a@[-1], a@[1.5]);"
       " return log.join(); } f();",
       "10,,30,,,,10,30,,,6,,p,p,neg,frac"},
      // A key whose evaluation replaces the binding or changes the array: the object was
      // read first; a key whose conversion runs script.
      {"function f() { var a = [1, 2]; var b = a; var log = [a@[(a = [7, 8], 1)]];"
       " log.push(b@[(b.length = 0, 0)]); var c = [1, 2, 3]; log.push(c@[(c.pop(), c.pop(), 1)]);"
       " var k = {toString: function () { c.push('t'); return '1'; }}; log.push(c@[k]);"
       " return log.join(); } f();",
       "2,,,t"},
      // Accessor and read-only elements, frozen and sparse arrays, proxies, typed arrays,
      // objects with index keys, strings, arguments, a changing global.
      {"var H = [1]; function f(x) { var a = [1, 2];"
       " Object.defineProperty(a, '1', {get: function () { return 'g'; }});"
       " var p = new Proxy([1], {get: function (t, k) { return 'trap' + String(k); }});"
       " var t = new Int16Array([3]); var o = {0: 'o', 1.5: 'of'}; var s = 'str'; var k = 0;"
       " var fz = Object.freeze([9]); var big = []; big[100] = 'b'; var log = [];"
       " for (var r = 0; r < 2; r++) log.push(a@[k + 1], p@[k], t@[k], o@[k], o@[1.5], s@[k],"
       "   arguments@[k], fz@[k], big@[100], H@[k]), H = r ? H : 'hi';"
       " return log.join(); } f('arg');",
       "g,trap0,3,o,of,s,arg,9,b,1,g,trap0,3,o,of,s,arg,9,b,h"},
      // Objects read through `with`, in their dead zone, missing, and bases that are no
      // objects (the error or the primitive's element).
      {"var log = []; var a = [1]; with ({a: ['w']}) { log.push(a@[0]); }"
       "try { (function () { var r = late@[0]; let late = [2]; return r; })(); }"
       "catch (e) { log.push(e.name); }"
       "try { nowhere@[0]; } catch (e) { log.push(e.name); }"
       "var n = 5; var u; log.push(n@[0], typeof n@['toFixed']);"
       "try { u[0]; } catch (e) { log.push(e.name); } log.join();",
       "w,ReferenceError,ReferenceError,,function,TypeError"},
  });
}

// Plain stores `o.name = v` and `name = v` go from the expression dispatch to functions of
// their own, where an object that is `this` or a leaf binding is read in place. With
// resolution checks on, leaf bindings take the general identifier reads and writes, and with
// plain member access off every named store takes [[Set]]: both runs must give the expected
// text in sloppy and strict code, with the same steps, and stop at the same point under every
// sampled step ceiling.
void set_store_paths(Interpreter& in, bool on) {
  in.verify_resolution = !on;
  in.plain_member_access = on;
}

struct StoreCase {
  std::string body;
  const char* sloppy;
  const char* strict;  // null: the case has no strict form (`with`)
};

void check_stores(const std::vector<StoreCase>& cases) {
  for (const StoreCase& c : cases) {
    for (bool strict : {false, true}) {
      if (strict && c.strict == nullptr) continue;
      std::string source = (strict ? "'use strict';" : "") + c.body;
      const char* expected = strict ? c.strict : c.sloppy;
      check_switched_ceilings(source, set_store_paths, expected, -150);
    }
  }
}

TEST(DirectStores, NamedStoresToLeafObjectsOfEveryKind) {
  check_stores({
      // One store site given ordinary objects, arrays, typed arrays, frozen, sealed and
      // non-extensible objects, read-only and accessor properties own and inherited, proxies
      // whose trap stores or refuses, wrappers, functions, primitives and the global object.
      {"function put(o, v) { try { o.x = v; return String(o.x); }"
       "  catch (e) { return e.name; } }"
       "var log = [];"
       "var plain = {x: 0}; var arr = [1, 2]; var ta = new Uint8Array(2);"
       "var fz = Object.freeze({x: 'fz'}); var sealed = Object.seal({y: 1});"
       "var ne = Object.preventExtensions({});"
       "var ro = Object.defineProperty({}, 'x', {value: 'ro', writable: false});"
       "var seen = []; var acc = {get x() { return 'acc'; }, set x(v) { seen.push(v); }};"
       "var inh = Object.create(acc); var getonly = {get x() { return 'g'; }};"
       "var roinh = Object.create(ro);"
       "var px = new Proxy({}, {set: function (t, k, v) { t[k] = 'p' + v; return true; }});"
       "var refuse = new Proxy({}, {set: function () { return false; }});"
       "var w = new String('ab'); function fn() {}"
       "[plain, plain, arr, ta, fz, sealed, ne, ro, acc, inh, getonly, roinh, px, refuse, w,"
       " fn, 'str', 5, true, Symbol.iterator, 10n, null, undefined, plain, globalThis]"
       ".forEach(function (o, i) { log.push(put(o, i)); });"
       "log.push(seen.join(' '), Object.keys(plain).join(), Object.keys(ne).length, x);"
       "log.join();",
       "0,1,2,3,fz,undefined,undefined,ro,acc,acc,g,ro,p12,undefined,14,15,undefined,"
       "undefined,undefined,undefined,undefined,TypeError,TypeError,23,24,8 9,x,0,24",
       "0,1,2,3,TypeError,TypeError,TypeError,TypeError,acc,acc,TypeError,TypeError,p12,"
       "TypeError,14,15,undefined,undefined,undefined,undefined,undefined,TypeError,TypeError,"
       "23,24,8 9,x,0,24"},
      // Lengths: arrays (shrinking, growing, invalid, converted), typed arrays, wrappers,
      // functions, frozen arrays, arguments, plain objects and Array subclasses.
      {"function len(o, v) { try { o.length = v; return String(o.length); }"
       "  catch (e) { return e.name; } }"
       "var a = [1, 2, 3]; var ta = new Int8Array(3); var w = new String('abc');"
       "function f(p, q) {} var frozenArr = Object.freeze([1, 2]);"
       "var args = (function () { return arguments; })(1, 2, 3);"
       "var sub = new (class extends Array {})(); sub.push(1, 2);"
       "var log = [len(a, 1), len(a, 5), len(a, -1), len(a, '2'), len(ta, 1), len(w, 1),"
       " len(f, 0), len(frozenArr, 0), len(args, 0), len({length: 2}, 7), len(sub, 0),"
       " a.length];"
       "log.join();",
       "1,5,RangeError,2,3,3,2,2,0,7,0,2",
       "1,5,RangeError,2,TypeError,TypeError,TypeError,TypeError,0,7,0,2"},
      // Objects held by globals (var, let, const, and a global object property that goes
      // away), closures, bindings in their dead zone and missing ones; a value that replaces
      // the object's binding, makes the property read-only or an accessor, or deletes it and
      // closes the object; one site given objects whose kind changes.
      {"var log = [];"
       "var g = {x: 0}; let gl = {x: 0}; const gc = {x: 0};"
       "function viaGlobals(v) { g.x = v; gl.x = v; gc.x = v; return g.x + gl.x + gc.x; }"
       "log.push(viaGlobals(1), viaGlobals(2));"
       "function closure() { var c = {x: 0}; return function (v) { c.x = v; return c.x; }; }"
       "var cl = closure(); log.push(cl(3), cl(4));"
       "try { (function () { late.x = 1; let late = {}; })(); } catch (e) { log.push(e.name); }"
       "try { nowhere.x = 1; } catch (e) { log.push(e.name); }"
       "globalThis.gp = {x: 0}; function setgp(v) { gp.x = v; return gp.x; }"
       "log.push(setgp(1), setgp(2)); delete globalThis.gp;"
       "try { setgp(3); } catch (e) { log.push(e.name); }"
       "var p = {x: 0}; var oldp = p; p.x = (p = {x: 'n'}, 'first'); log.push(oldp.x, p.x);"
       "function late2(o) {"
       "  try { o.x = (Object.defineProperty(o, 'x', {writable: false}), 'late'); }"
       "  catch (e) { log.push(e.name); } return o.x; }"
       "var q = {x: 0}; q.x = 1; log.push(late2(q));"
       "function gone(o) {"
       "  try { o.x = (delete o.x, Object.preventExtensions(o), 1); }"
       "  catch (e) { log.push(e.name); } return String(o.x); }"
       "var r = {x: 0}; r.x = 1; log.push(gone(r));"
       "function toAcc(o) { o.x = (Object.defineProperty(o, 'x', {"
       "  get: function () { return 'ga'; }, set: function (v) { log.push('set' + v); }}),"
       "  'v'); return o.x; }"
       "var s = {x: 0}; s.x = 1; log.push(toAcc(s));"
       "function kinds(o) { o.k = 1; return Object.keys(o).length; }"
       "var shifting = {k: 0}; log.push(kinds(shifting));"
       "shifting = [0]; log.push(kinds(shifting));"
       "shifting = new Float64Array(1); log.push(kinds(shifting));"
       "shifting = Object.freeze({k: 0});"
       "try { log.push(kinds(shifting)); } catch (e) { log.push(e.name); }"
       "log.join();",
       "3,6,3,4,ReferenceError,ReferenceError,1,2,ReferenceError,first,n,1,undefined,setv,ga,"
       "1,2,2,1",
       "3,6,3,4,ReferenceError,ReferenceError,1,2,ReferenceError,first,n,TypeError,1,TypeError,"
       "undefined,setv,ga,1,2,2,TypeError"},
      // Objects reached through `with` scopes, which may stop holding the name.
      {"var log = []; var g = {x: 0}; var gv = 0;"
       "var holder = {g: {x: 'w'}, wv: 0};"
       "function inWith() { with (holder) { g.x = 'with'; wv = 'w'; gv = 'g'; } }"
       "inWith(); inWith(); log.push(holder.g.x, g.x, holder.wv, gv);"
       "var scope = {}; with (scope) { var dv = {x: 0}; dv.x = 'in'; } log.push(dv.x);"
       "var flip = {o: {x: 0}}; var o = {x: 'outer'};"
       "function sw() { with (flip) { o.x = 'hit'; } } sw(); delete flip.o; sw();"
       "log.push(o.x);"
       "log.join();",
       "with,0,w,g,in,hit", nullptr},
  });
}

TEST(DirectStores, ThisStoresAndBindingStores) {
  check_stores({
      // `this` in constructors, sloppy and strict functions (undefined, primitive, frozen
      // receivers), arrows, derived constructors before super(), fields, a frozen `this`, a
      // setter on the constructor's prototype, and the script's own `this`.
      {"var log = [];"
       "function C(v) { this.a = v; this.b = v + 1; this.a = this.b; }"
       "var c1 = new C(1); var c2 = new C(5); log.push(c1.a, c2.a, Object.keys(c2).join(''));"
       "function sloppyThis(v) { this.topx = v; return typeof topx; }"
       "try { log.push(sloppyThis('T')); } catch (e) { log.push(e.name); }"
       "function strictThis(v) { 'use strict'; try { this.x = v; return 'stored'; }"
       "  catch (e) { return e.name; } }"
       "log.push(strictThis(1), strictThis.call('abc', 2), strictThis.call({}, 3),"
       "  strictThis.call(Object.freeze({x: 0}), 4));"
       "function boxed() { try { this.len = 1; } catch (e) { return e.name; }"
       "  return typeof this; }"
       "log.push(boxed.call('s'));"
       "var obj = {m: function () { var arrow = () => { this.viaArrow = 'a'; }; arrow();"
       "  return this.viaArrow; }};"
       "log.push(obj.m());"
       "class A { constructor() { this.fromA = 1; } }"
       "class B extends A { constructor() {"
       "  try { this.early = 1; } catch (e) { log.push(e.name); } super(); this.late = 2; } }"
       "var b = new B(); log.push(Object.keys(b).join());"
       "class F { f = 1; constructor() { this.g = this.f + 1; } } log.push(new F().g);"
       "function Frozen() { Object.freeze(this);"
       "  try { this.z = 1; } catch (e) { log.push(e.name); } }"
       "log.push(new Frozen().constructor === Frozen);"
       "function P() { this.y = 1; }"
       "P.prototype = Object.create(null, {y: {set: function (v) { log.push('proto-set' + v); }}});"
       "new P();"
       "this.topThis = 'tt'; log.push(typeof topThis);"
       "log.join();",
       "2,6,ab,string,TypeError,stored,stored,TypeError,object,a,early,fromA,late,2,true,"
       "proto-set1,string",
       "2,6,ab,TypeError,TypeError,stored,stored,TypeError,string,a,early,fromA,late,2,"
       "TypeError,true,proto-set1,string"},
      // Binding stores: locals, globals (var, let, const, read-only and accessor properties
      // of the global object), undeclared names, dead zones, a named function expression's
      // own name, closures, per-iteration bindings, and names given to anonymous functions.
      {"var log = [];"
       "var gv = 0; let gl = 0; const gc = 0;"
       "function f() { var lv = 0; lv = 1; gv = 2; gl = 3;"
       "  try { gc = 4; } catch (e) { log.push(e.name); } return lv + gv + gl; }"
       "log.push(f(), f());"
       "try { undeclared = 5; log.push(undeclared); } catch (e) { log.push(e.name); }"
       "try { (function () { tdz = 1; let tdz; })(); } catch (e) { log.push(e.name); }"
       "var nf = function named() { try { named = 1; } catch (e) { return e.name; }"
       "  return typeof named; };"
       "log.push(nf());"
       "var anon; anon = function () {}; var arrow; arrow = () => 1; var cls; cls = class {};"
       "log.push(anon.name, arrow.name, cls.name);"
       "Object.defineProperty(globalThis, 'rog', {value: 1, writable: false});"
       "try { rog = 2; } catch (e) { log.push(e.name); } log.push(rog);"
       "var seen; Object.defineProperty(globalThis, 'accg', {set: function (v) { seen = v; },"
       "  configurable: true}); accg = 'set'; log.push(seen);"
       "function inner() { var v = 0; function w() { v = 'closure'; } w(); return v; }"
       "log.push(inner());"
       "for (let i = 0; i < 2; i++) { let k; k = i; log.push(k); }"
       "log.join();",
       "TypeError,TypeError,6,6,5,ReferenceError,function,anon,arrow,cls,1,set,closure,0,1",
       "TypeError,TypeError,6,6,ReferenceError,ReferenceError,TypeError,anon,arrow,cls,"
       "TypeError,1,set,closure,0,1"},
  });
}

// A block is entered many times and by several interpreters: each entry of a block that
// declares lexical names gets fresh bindings, a block that declares none shares its
// surroundings, and `using` resources are disposed at every exit.
TEST(BlockStatements, DeclareWhatTheirListsDeclareOnEveryEntry) {
  const char* blocks =
      "var log = []; var fs = [];"
      "for (var i = 0; i < 3; i++) { let j = i; fs.push(function () { return j; }); }"
      "for (var i = 0; i < 2; i++) { var v = i; fs.push(function () { return v; }); }"
      "for (var i = 0; i < 2; i++) {"
      "  class K { static n = i; } fs.push(function () { return K.n; }); }"
      "for (var i = 0; i < 2; i++) { function g() { return i; } fs.push(g); }"
      "for (var i = 0; i < 2; i++) {"
      "  using r = {[Symbol.dispose]() { log.push('d' + i); }}; log.push('u' + i); }"
      "for (var i = 0; i < 2; i++) { { const c = i * 10; log.push(c); } }"
      "try { { log.push(typeof tdz); let tdz = 1; } } catch (e) { log.push(e.name); }"
      "log.push(fs.map(function (f) { return f(); }).join('')); log.join();";
  EXPECT_EQ(run_fresh(blocks), "u0,d0,u1,d1,0,10,ReferenceError,012110122");
  std::vector<std::string> runs = run_tree_alternating("let a = 1; { let b = 2; }", blocks);
  ASSERT_EQ(runs.size(), 3u);
  for (const std::string& r : runs) EXPECT_EQ(r, "u0,d0,u1,d1,0,10,ReferenceError,012110122");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
