// Named member reads and writes (`o.name`, `o.name = v`, `o.name += v`, `o.name()`) go straight
// to property tables where nothing but a table can answer, remembering per member where the key
// was found. Each case runs with those direct accesses and without them (every access through
// the general [[Get]] and [[Set]]): both runs must give the expected text and charge the same
// number of steps. The cases change objects under members that have already been read: getters,
// proxies on the chain, frozen objects, shadowing, deletion, prototype changes, exotic objects.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "switched_runs.h"
#include "tree_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_plain_access(Interpreter& in, bool on) { in.plain_member_access = on; }

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_plain_access); }

TEST(NamedMemberReads, FollowTablesAsTheyChange) {
  check({
      // One member reading objects of different layouts, small and indexed tables, own and
      // inherited keys at several depths, and a missing key.
      {"function get(o) { return o.b; }"
       "var big = {c: 0, d: 0, e: 0, f: 0, g: 0, h: 0, i: 0, j: 0, b: 5};"
       "var objs = [{a: 1, b: 2}, {b: 3, a: 4}, big, Object.create({b: 6}),"
       "  Object.create(Object.create({x: 0, b: 7})), {a: 1}, Object.create(null)];"
       "var log = [];"
       "for (var r = 0; r < 2; r++) for (var i = 0; i < objs.length; i++) log.push(get(objs[i]));"
       "log.join();",
       "2,3,5,6,7,,,2,3,5,6,7,,"},
      // Shadowing added later, deletion, prototype changes, a key added to Object.prototype.
      {"function P() {} P.prototype.m = function () { return 'p'; };"
       "function Q() {} Q.prototype.m = function () { return 'q'; };"
       "var o = new P(); var log = [];"
       "for (var i = 0; i < 3; i++) log.push(o.m());"
       "o.m = function () { return 'own'; }; log.push(o.m());"
       "delete o.m; log.push(o.m());"
       "Object.setPrototypeOf(o, Q.prototype); log.push(o.m());"
       "Object.setPrototypeOf(o, P.prototype); P.prototype.m = function () { return 'p2'; };"
       "log.push(o.m());"
       "delete P.prototype.m; log.push(typeof o.m);"
       "Object.prototype.m = function () { return 'obj'; }; log.push(o.m());"
       "delete Object.prototype.m; log.push(typeof o.m);"
       "log.join();",
       "p,p,p,own,p,q,p2,undefined,obj,undefined"},
      // Slots that move: earlier keys deleted until the table compacts, then the key itself
      // deleted and added again.
      {"var t = {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, z: 'z'};"
       "function getz(x) { return x.z; } var log = [getz(t), getz(t)];"
       "delete t.a; delete t.b; delete t.c; delete t.d; delete t.e; delete t.f; log.push(getz(t));"
       "delete t.z; log.push(getz(t)); t.z = 'z2'; log.push(getz(t));"
       "var small = {y: 1, z: 'small'}; delete small.y; log.push(getz(small));"
       "log.join();",
       "z,z,z,,z2,small"},
      // Getters replacing data properties that were read before, on the object and on its
      // prototype; a getter sees the original receiver.
      {"function get(o) { return o.v; }"
       "var o = {v: 1}; var log = [get(o), get(o)];"
       "Object.defineProperty(o, 'v', {get: function () { return 'g' + (this === o); },"
       "  configurable: true});"
       "log.push(get(o));"
       "var p = {v: 'data'}; var c = Object.create(p); c.tag = 'T'; log.push(get(c), get(c));"
       "Object.defineProperty(p, 'v', {get: function () { return this.tag; }});"
       "log.push(get(c));"
       "Object.defineProperty(o, 'v', {get: undefined}); log.push(get(o));"
       "log.join();",
       "1,1,gtrue,data,data,T,"},
      // Proxies: as the receiver, inserted into a chain that was read before, and further
      // down a chain behind the key.
      {"function get(o) { return o.m; }"
       "var base = {m: 'base'}; var o = Object.create(base); var log = [get(o), get(o)];"
       "Object.setPrototypeOf(o, new Proxy(base, {get: function (t, k, r) {"
       "  return 'trap:' + String(k) + (r === o); }}));"
       "log.push(get(o)); Object.setPrototypeOf(o, base); log.push(get(o));"
       "var mid = Object.create(new Proxy({}, {get: function () { return 'deep'; }}));"
       "mid.m = 'mid'; var o2 = Object.create(mid); log.push(get(o2), get(o2));"
       "delete mid.m; log.push(get(o2));"
       "log.push(get(new Proxy({m: 1}, {get: function () { return 'rcv'; }})));"
       "log.join();",
       "base,base,trap:mtrue,base,mid,mid,deep,rcv"},
      // Names that exotic objects answer outside their tables.
      {"function len(o) { return o.length; } function inf(o) { return o.Infinity; }"
       "Object.prototype.Infinity = 'proto';"
       "var arr = [1, 2, 3];"
       "var log = [len(arr), len(arr), len(Object.create(arr)), len('abcd'), len('abcd'),"
       "  len(new String('xy')), len(new Uint8Array(5)),"
       "  len({length: 'own'}), len(Object.create({length: 'inh'}))];"
       "arr.length = 1; log.push(len(arr), len(Object.create(arr)));"
       "log.push(inf({}), inf(new Uint8Array(1)), inf(Object.create(new Uint8Array(1))), inf([]));"
       "(function () { log.push(len(arguments)); arguments.length = 9; log.push(len(arguments));"
       "})(1, 2);"
       "var m = new Map(); m.length = 'map'; log.push(len(m));"
       "log.join();",
       "3,3,3,4,4,2,5,own,inh,1,1,proto,,,proto,2,9,map"},
      // Functions and primitives: own and inherited members of functions, a callable proxy,
      // String.prototype members replaced after use, numbers and booleans.
      {"function nm(o) { return o.name; } function len(o) { return o.length; }"
       "function f(a, b) {} f.own = 'own'; var log = [];"
       "for (var i = 0; i < 2; i++) log.push(len(f), nm(f), f.own, typeof f.prototype, typeof "
       "f.call);"
       "log.push(nm(new Proxy(f, {get: function () { return 'trap'; }})));"
       "String.prototype.shout = function () { return this + '!'; };"
       "log.push('hi'.shout(), 'hi'.shout());"
       "String.prototype.shout = function () { return 'replaced'; }; log.push('hi'.shout());"
       "Object.defineProperty(String.prototype, 'shout', {get: function () {"
       "  return function () { return 'getter'; }; }});"
       "log.push('hi'.shout(), (5).toFixed(1), true.toString());"
       "log.join();",
       "2,f,own,object,function,2,f,own,object,function,trap,hi!,hi!,replaced,getter,5.0,true"},
      // A chain longer than the direct walk follows: the general walk charges its links.
      {"var o = {deep: 'bottom'}; for (var i = 0; i < 40; i++) o = Object.create(o);"
       "function get(x) { return x.deep; } get(o) + get(o) + get(o);",
       "bottombottombottom"},
      // Reads that throw: null and undefined bases, a getter that throws.
      {"function get(o) { return o.v; } var log = [];"
       "try { get(null); } catch (e) { log.push(e.constructor.name); }"
       "try { get(undefined); } catch (e) { log.push(e.constructor.name); }"
       "var o = {}; Object.defineProperty(o, 'v', {get: function () { throw 'thrown'; }});"
       "try { get(o); } catch (e) { log.push(e); }"
       "log.join();",
       "TypeError,TypeError,thrown"},
  });
}

constexpr const char* kSet =
    "function set(o, v) { try { o.x = v; return String(o.x); } catch (e) {"
    "  return e.constructor.name; } }";

// Each write case runs as sloppy and as strict code, where a refused write throws.
struct WriteCase {
  std::string body;
  const char* sloppy;
  const char* strict;
};

void check_writes(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    std::string strict = "'use strict';" + c.body;
    check({{c.body.c_str(), c.sloppy}, {strict.c_str(), c.strict}});
  }
}

TEST(NamedMemberWrites, ReplaceOnlyWritableOwnDataInPlace) {
  check_writes({
      // Own writable properties written before the objects are frozen, sealed or made
      // non-extensible, or their properties read-only or accessors; read-only and accessor
      // properties inherited.
      {std::string(kSet) +
           "var o = {x: 0}; var log = [set(o, 1), set(o, 2)];"
           "Object.freeze(o); log.push(set(o, 3));"
           "var s = {x: 0}; set(s, 1); Object.seal(s); log.push(set(s, 4));"
           "var ne = {x: 0}; set(ne, 1); Object.preventExtensions(ne); log.push(set(ne, 5));"
           "var ro = {x: 0}; set(ro, 1);"
           "Object.defineProperty(ro, 'x', {writable: false}); log.push(set(ro, 6));"
           "var seen = 'none'; var acc = {x: 0}; set(acc, 1);"
           "Object.defineProperty(acc, 'x', {get: function () { return 'get:' + seen; },"
           "  set: function (v) { seen = v; }}); log.push(set(acc, 7));"
           "Object.defineProperty(acc, 'x', {set: undefined}); log.push(set(acc, 8));"
           "var inh = Object.create(Object.freeze({x: 'fp'})); log.push(set(inh, 9),"
           "  Object.keys(inh).length);"
           "var inh2 = Object.create({x: 'p'}); log.push(set(inh2, 10), Object.keys(inh2).length);"
           "log.join();",
       "1,2,2,4,5,1,get:7,get:7,fp,0,10,1",
       "1,2,TypeError,4,5,TypeError,get:7,TypeError,TypeError,0,10,1"},
      // Compound assignments and updates.
      {"function bump(o) { try { o.n += 2; o.n++; ++o.n; o.n *= 2; return String(o.n); }"
       "  catch (e) { return e.constructor.name; } }"
       "var o = {n: 1}; var log = [bump(o), bump(o)];"
       "log.push(bump(Object.freeze({n: 1})));"
       "var g = {get n() { return 10; }, set n(v) { this.seen = v; }}; log.push(bump(g), g.seen);"
       "log.push(bump(Object.create({n: 1})));"
       "log.join();",
       "10,28,1,10,20,10", "10,28,TypeError,10,20,10"},
      // Updates of values that are not Numbers, and of `this` members in methods.
      {"function upd(o) { try { var a = o.n++; var b = ++o.n; var c = o.n--; var d = --o.n;"
       "  return [a, b, c, d, o.n].join(' '); } catch (e) { return e.constructor.name; } }"
       "var log = [upd({n: 1}), upd({n: '5'}), upd({n: 10n}), upd({}),"
       "  upd({n: {valueOf: function () { return 7; }}}), upd(Object.freeze({n: 1}))];"
       "function C() { this.k = 0; } C.prototype.step = function () { this.k++; return this.k; };"
       "var c = new C(); c.step(); log.push(c.step());"
       "try { log.push(Object.freeze(new C()).step()); } catch (e) { log.push(e.constructor.name); "
       "}"
       "log.join('|');",
       "1 3 3 1 1|5 7 7 5 5|10 12 12 10 10|NaN NaN NaN NaN NaN|7 9 9 7 7|1 2 1 0 1|2|0",
       "1 3 3 1 1|5 7 7 5 5|10 12 12 10 10|NaN NaN NaN NaN NaN|7 9 9 7 7|TypeError|2|TypeError"},
      // Exotic receivers: arrays, typed arrays, String wrappers, the global object (whose
      // properties are also global bindings), functions, proxies, arguments objects.
      {std::string(kSet) +
           "var log = [];"
           "var arr = [1, 2, 3]; arr.x = 0; log.push(set(arr, 'a'), set(arr, 'b'));"
           "var len = [1, 2, 3]; len.length = 1; log.push(len.length);"
           "var ta = new Uint8Array(2); ta.x = 0; log.push(set(ta, 't'));"
           "var w = new String('ab'); w.x = 0; log.push(set(w, 'w'));"
           "try { w.length = 5; } catch (e) { log.push(e.constructor.name); } log.push(w.length);"
           "var gx = 1; function wg(o) { o.gx = 'g'; } wg(this); log.push(gx, this.gx);"
           "function fn() {} fn.x = 0; log.push(set(fn, 'f'));"
           "var target = {x: 0}; var px = new Proxy(target, {set: function (t, k, v) {"
           "  t[k] = 'via-' + v; return true; }}); log.push(set(px, 'p'));"
           "(function (a) { arguments.x = 0; log.push(set(arguments, 'args')); })(1);"
           "log.join();",
       "a,b,1,t,w,2,g,g,f,via-p,args", "a,b,1,t,w,TypeError,2,g,g,f,via-p,args"},
  });
}

TEST(NamedMemberAccess, OneTreeInInterpretersWithDifferentTables) {
  // In B the key `zq` has another atom, and the objects hold it at other positions.
  auto out = run_tree_alternating(
      "var k = {zq: 0, k1: 1}; var j = {k2: 2, k3: 3, zq: 4};",
      "function get(x) { return x.zq; } function set(x, v) { x.zq = v; }"
      "var o = typeof k === 'object' ? {k1: 1, zq: 'a'} : {zq: 'a'};"
      "var log = [get(o)]; set(o, 'b'); log.push(get(o));"
      "var p = Object.create(o); log.push(get(p)); set(p, 'own'); log.push(get(p), get(o));"
      "log.join();");
  EXPECT_EQ(out, (std::vector<std::string>{"a,b,b,own,b", "a,b,b,own,b", "a,b,b,own,b"}));
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
