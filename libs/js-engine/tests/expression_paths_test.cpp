// Block statements, which keep what their lists declare in their node, and member reads that
// skip the chain machinery.
//
// Member reads: `o.name` and `o[k]` outside optional chains,
// whose object is neither `super` nor a chain, are read straight from the expression dispatch.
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
