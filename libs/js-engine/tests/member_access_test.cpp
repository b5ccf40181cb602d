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

TEST(NamedMemberWrites, AppendNewKeysOnlyWhereNothingOnTheChainObjects) {
  check_writes({
      // Keys added by constructors keep their order whatever the table the constructor's
      // earlier objects sized: objects that add fewer or more keys than the last one, a
      // table past the linear limit, and a literal whose deleted key leaves a tombstone.
      {"function V(a, b, c) { this.a = a; this.b = b; if (c) { this.c = c; this.d = c; }"
       "  this.e = 0; }"
       "var vs = [new V(1, 2), new V(1, 2, 3), new V(1, 2), new V(1, 2, 3)];"
       "var log = vs.map(function (v) { return Object.keys(v).join(''); });"
       "function W() { this.p1 = 1; this.p2 = 2; this.p3 = 3; this.p4 = 4; this.p5 = 5;"
       "  this.p6 = 6; this.p7 = 7; this.p8 = 8; this.p9 = 9; this.p10 = 10; }"
       "var w = new W(); w = new W(); var sum = 0; for (var k in w) sum += w[k];"
       "log.push(Object.keys(w).length, sum, w.p9);"
       "var o = {a: 1, b: 2}; delete o.a; o.c = 3; o.d = 4; o.a = 5; o.length = 6;"
       "log.push(Object.keys(o).join(''), vs[1].c + vs[3].d);"
       "log.join();",
       "abe,abcde,abe,abcde,10,55,9,bcdalength,6", "abe,abcde,abe,abcde,10,55,9,bcdalength,6"},
      // A setter, a read-only property and a getter alone appearing on the chain after the
      // constructor has added its key many times; a frozen prototype without the key.
      {"function P() { this.x = 1; } var log = []; var a;"
       "for (var i = 0; i < 3; i++) a = new P(); log.push(a.x, a.hasOwnProperty('x'));"
       "var seen = [];"
       "Object.defineProperty(P.prototype, 'x', {set: function (v) { seen.push(v); },"
       "  get: function () { return 'g'; }, configurable: true});"
       "var b = new P(); log.push(b.x, b.hasOwnProperty('x'), seen.join());"
       "Object.defineProperty(P.prototype, 'x', {value: 'ro', writable: false,"
       "  configurable: true});"
       "try { var c = new P(); log.push(c.x, c.hasOwnProperty('x')); }"
       "catch (e) { log.push(e.constructor.name); }"
       "delete P.prototype.x; Object.freeze(P.prototype);"
       "var d = new P(); log.push(d.x, d.hasOwnProperty('x'));"
       "function Q() { this.y = 2; } new Q();"
       "Object.defineProperty(Object.prototype, 'y', {get: function () { return 'gy'; },"
       "  configurable: true});"
       "try { var q = new Q(); log.push(q.y, q.hasOwnProperty('y')); }"
       "catch (e) { log.push(e.constructor.name); }"
       "delete Object.prototype.y; var q2 = new Q(); log.push(q2.y, q2.hasOwnProperty('y'));"
       "log.join();",
       "1,true,g,false,1,ro,false,1,true,gy,false,2,true",
       "1,true,g,false,1,TypeError,1,true,TypeError,2,true"},
      // Objects that refuse new keys, and proxies as a prototype and as new.target (whose
      // "prototype" construction reads as stored data, so its trap does not run).
      {"var log = [];"
       "function N() { Object.preventExtensions(this); this.x = 1; }"
       "function S() { this.w = 0; Object.seal(this); this.x = 1; }"
       "[N, S, N].forEach(function (C) { try { var n = new C(); log.push(String(n.x),"
       "  Object.keys(n).length); } catch (e) { log.push(e.constructor.name); } });"
       "var trapped = [];"
       "function PX() { this.x = 1; this.y = 2; } new PX();"
       "Object.setPrototypeOf(PX.prototype, new Proxy({}, {set: function (t, k, v, r) {"
       "  trapped.push(k + '=' + v + (r === px)); return true; }}));"
       "var px = null; px = new PX(); log.push(Object.keys(px).length, trapped.join(' '));"
       "function U() { this.z = 1; } new U(); var setlog = [];"
       "U.prototype = new Proxy({}, {set: function (t, k, v) { setlog.push(k); return true; }});"
       "var u = new U(); log.push(Object.keys(u).length, setlog.join());"
       "function T() { this.a = 1; } new T();"
       "var NT = new Proxy(function () {}, {get: function (t, k) {"
       "  return k === 'prototype' ? {tag: 'fromproxy'} : t[k]; }});"
       "var t = Reflect.construct(T, [], NT); log.push(t.tag, t.a, Object.keys(t).join());"
       "log.join();",
       "undefined,0,undefined,1,undefined,0,0,x=1false y=2false,0,z,,1,a",
       "TypeError,TypeError,TypeError,0,x=1false y=2false,0,z,,1,a"},
      // Constructors returning objects, subclasses, fields, and receivers that are not
      // ordinary objects: the global object, functions, arrays, wrappers, typed arrays and a
      // chain longer than the walk that charges no step.
      {"var log = [];"
       "function R() { this.a = 1; return {b: 2}; } function R2() { this.a = 1; return 5; }"
       "log.push(Object.keys(new R()).join(), Object.keys(new R2()).join());"
       "class A0 { constructor() { this.a = 1; } }"
       "class B0 extends A0 { constructor() { super(); this.b = 2; } }"
       "class C0 extends B0 {} class F0 extends C0 { f = 3; constructor() { super();"
       "  this.g = 4; } }"
       "for (var i = 0; i < 2; i++) log.push(Object.keys(new C0()).join(''),"
       "  Object.keys(new F0()).join(''));"
       "this.gadd = 'g'; log.push(gadd);"
       "function fn() {} fn.extra = 'f'; var arr = [1]; arr.extra = 'a';"
       "var w = new String('ab'); w.extra = 'w'; var ta = new Uint8Array(1); ta.extra = 't';"
       "log.push(fn.extra, arr.extra, arr.length, w.extra, ta.extra);"
       "var deep = {}; for (var j = 0; j < 20; j++) deep = Object.create(deep);"
       "function add(x) { x.deepadd = 'd'; return x.deepadd; }"
       "log.push(add(deep), add(Object.create(deep)), add(Object.create(Object.create(null))));"
       "log.join();",
       "b,a,ab,abfg,ab,abfg,g,f,a,1,w,t,d,d,d", "b,a,ab,abfg,ab,abfg,g,f,a,1,w,t,d,d,d"},
  });
}

TEST(NamedMemberWrites, AppendsStopAtTheSameStepAndStorageCeilings) {
  const char* source =
      "function V(x, y, z) { this.x = x; this.y = y; this.z = z; }"
      "var keep = []; for (var i = 0; ; i++) keep.push(new V(i, {n: i}, 'k'));";
  struct Ceiling {
    uint64_t steps, allocations, heap_bytes;
    const char* text;
  };
  for (Ceiling c : {Ceiling{20'000, 10'000'000, 1ull << 30, kStepLimitText},
                    Ceiling{20'001, 10'000'000, 1ull << 30, kStepLimitText},
                    Ceiling{100'000'000, 3'001, 1ull << 30, kAllocationLimitText},
                    Ceiling{100'000'000, 10'000'000, 24ull << 20, memory::kMemoryLimitText}}) {
    auto set = [&](Interpreter& in, bool on) {
      in.plain_member_access = on;
      in.max_allocations = c.allocations;
      in.max_heap_bytes = c.heap_bytes;
    };
    SwitchedOutcome on = run_switched(source, set, true, c.steps);
    SwitchedOutcome off = run_switched(source, set, false, c.steps);
    EXPECT_NE(on.text.find(c.text), std::string::npos) << on.text;
    EXPECT_EQ(on.text, off.text) << c.steps << ' ' << c.allocations << ' ' << c.heap_bytes;
    EXPECT_EQ(on.steps, off.steps) << c.steps << ' ' << c.allocations << ' ' << c.heap_bytes;
  }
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
