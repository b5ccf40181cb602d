// Calls of script functions that have a plan (from their third call on) enter it straight
// from the call expression when the call has at most four arguments and no spread. Each case
// runs with that direct entry and without it (every call through the general [[Call]]): both
// runs must give the expected text and charge the same number of steps. The cases repeat
// calls past the point where plans are made, and then call in every way the direct entry
// must leave to the general path or handle exactly as it does.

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

void set_direct_calls(Interpreter& in, bool on) { in.direct_calls = on; }

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_direct_calls); }

TEST(DirectCalls, ThisArgumentsAndReturns) {
  check({
      // `this` of plain and method calls, boxed in sloppy functions, left as it is in strict
      // ones, the global object for a sloppy call without a receiver; arrows keep theirs.
      {"function sloppy() { return typeof this + (this === globalThis ? ':g' : ''); }"
       "function strict() { 'use strict'; return String(this); }"
       "var o = {s: sloppy, t: strict, k: 'key'}; o[o.k] = strict; var log = [];"
       "for (var i = 0; i < 4; i++) log.push(sloppy(), o.s(), strict(), o.t(), o[o.k](),"
       "  sloppy.call(1), strict.call(1));"
       "var arrow = (function () { return () => this.k; }).call(o);"
       "for (var j = 0; j < 4; j++) log.push(arrow());"
       "log.slice(21).join();",
       "object:g,object,undefined,[object Object],[object Object],object,1,key,key,key,key"},
      // Missing and extra arguments, a repeated parameter name, four arguments and five (past
      // the stack buffer), spread, and every argument's value kept apart from the caller's.
      {"function pair(a, b) { return a + ':' + b; }"
       "function dup(a, a) { return a; }"
       "function four(a, b, c, d) { return [a, b, c, d].join('-'); }"
       "function five(a, b, c, d, e) { return [a, b, c, d, e].join('-'); }"
       "var log = [];"
       "for (var i = 0; i < 3; i++) log.push(pair(i), pair(i, 'y', 'z'), dup(1, 2), dup(3),"
       "  four(1, 2, 3, 4), five(1, 2, 3, 4, 5), pair(...['s', 't']));"
       "var s = 'str'; function grow(x) { x += '!'; return x; } grow(s); grow(s);"
       "log.push(grow(s), s); log.slice(14).join();",
       "2:undefined,2:y,2,,1-2-3-4,1-2-3-4-5,s:t,str!,str"},
      // A spread after plain arguments: every argument in order, the ones before the spread
      // once; errors before the spread and from spreading a value that is not iterable.
      {"var log = []; function note(x) { log.push(x); return x; }"
       "function all() { return Array.prototype.join.call(arguments, '+'); }"
       "function two(a, b) { return a + '/' + b; }"
       "function boom() { throw new Error('boom'); }"
       "var out = [];"
       "for (var i = 0; i < 3; i++) {"
       "  out.push(all(note('a'), ...[note('b'), 'c'], note('d')), two(note(1), ...[note(2)]),"
       "    all(...[]));"
       "  try { two(boom(), ...[note('x')]); } catch (e) { out.push(e.message); }"
       "  try { two(note('y'), ...note(5)); } catch (e) { out.push(e.constructor.name); }"
       "}"
       "out.slice(10).join() + '|' + log.slice(-7).join();",
       "a+b+c+d,1/2,,boom,TypeError|a,b,d,1,2,y,5"},
      // Bodies that end without a return, return nothing, return from inside if, try and
      // finally, loops and labelled blocks, and declare functions of their own.
      {"function none(x) { x = 1; }"
       "function bare() { return; }"
       "function branch(x) { if (x) { return 'yes'; } else return 'no'; }"
       "function fin(x) { try { if (x) throw 'e'; return 'try'; } catch (e) { return 'catch'; }"
       "  finally { if (x === 2) return 'finally'; } }"
       "function loop(n) { for (var i = 0; ; i++) { if (i === n) return i; } }"
       "function label() { out: { break out; } return 'after'; }"
       "function inner(x) { return helper(x); function helper(y) { return y * 2; } }"
       "var log = [];"
       "for (var i = 0; i < 3; i++) log.push(none(1), bare(), branch(i), fin(i), loop(i),"
       "  label(), inner(i));"
       "log.slice(14).join();",
       ",,yes,finally,2,after,4"},
      // Closures that outlive the call keep their own record.
      {"function make(x) { return function () { return x; }; }"
       "var fs = []; for (var i = 0; i < 5; i++) fs.push(make(i));"
       "fs.map(function (f) { return f(); }).join();",
       "0,1,2,3,4"},
  });
}

TEST(DirectCalls, CalleesPastThePlan) {
  check({
      // Functions that never get a plan: an arguments object, defaults, rest, patterns,
      // generators, async functions, a body with a using declaration; and class
      // constructors, which only construction enters directly.
      {"function args() { return arguments.length; }"
       "function dflt(a, b = 2) { return a + b; }"
       "function rest(a, ...r) { return r.length; }"
       "function pat({x}) { return x; }"
       "function* gen(a) { yield a; }"
       "async function as() { return 1; }"
       "var disposed = 0;"
       "function scoped(n) { using r = {[Symbol.dispose]() { disposed++; }}; return n; }"
       "class C { constructor(v) { this.v = v; } }"
       "var log = [];"
       "for (var i = 0; i < 3; i++) {"
       "  log.push(args(1, 2), dflt(1), rest(1, 2, 3), pat({x: 'x'}), gen(i).next().value,"
       "    typeof as(), scoped(i), new C(i).v);"
       "  try { C(1); } catch (e) { log.push(e.constructor.name); }"
       "}"
       "log.push(disposed); log.slice(18).join();",
       "2,3,2,x,2,object,2,2,TypeError,3"},
      // new.target is undefined in a call and the function in a construction, before and
      // after the plan is made.
      {"function t() { return new.target === undefined ? 'call' : 'new'; }"
       "function T() { this.t = new.target === T; }"
       "var log = [];"
       "for (var i = 0; i < 3; i++) log.push(t(), new T().t, t(), Reflect.construct(T, []).t);"
       "log.slice(8).join();",
       "call,true,call,true"},
      // Constructions: arguments on the stack and past it, spread, a constructor returning
      // an object or a primitive, one that throws, arrows refused, bound constructors.
      {"function P(a, b) { this.s = a + '' + b; }"
       "function R(x) { this.v = 1; if (x) return {v: 'obj'}; return 7; }"
       "function E(x) { throw new Error('e' + x); }"
       "function F(a, b, c, d, e) { this.s = [a, b, c, d, e].join(''); }"
       "var Arrow = () => 1; var BP = P.bind(null, 'b');"
       "var log = [];"
       "for (var i = 0; i < 3; i++) {"
       "  log.push(new P(i).s, new P(i, 2, 3).s, new P(...[i, 'sp']).s, new R(0).v, new R(1).v,"
       "    new F(1, 2, 3, 4, 5).s, new BP(i).s, new P(i) instanceof P);"
       "  try { new E(i); } catch (e) { log.push(e.message); }"
       "  try { new Arrow(i); } catch (e) { log.push(e.constructor.name); }"
       "}"
       "log.slice(20).join();",
       "2undefined,22,2sp,1,obj,12345,b2,true,e2,TypeError"},
      // Planned closures called by natives and by the engine: comparators, callbacks, apply
      // with many arguments, getters and setters, valueOf and toString.
      {"function cmp(a, b) { return a - b; } function twice(x) { return x * 2; }"
       "function sum(a, b, c, d, e, f) { return a + b + c + d + e + f; }"
       "var o = {get g() { return this.k; }, set s(v) { this.k = v; }, k: 0,"
       "  valueOf: function () { return 40; }, toString: function () { return 'str'; }};"
       "var log = [];"
       "for (var i = 0; i < 3; i++) {"
       "  o.s = i; log.push([3, 1, 2].sort(cmp).join(''), [1, 2].map(twice).join(''),"
       "    sum.apply(null, [1, 2, 3, 4, 5, i]), o.g, o + 2, String(o));"
       "}"
       "log.slice(12).join();",
       "123,24,17,2,42,str"},
      // Callees that are no closures or change under a call site: natives, bound functions,
      // callable proxies, a binding replaced after its plan, getters giving the method.
      {"function f(x) { return 'f' + x; }"
       "var b = f.bind(null, 'b'); var p = new Proxy(f, {apply: function (t, th, a) {"
       "  return 'p' + a[0]; }});"
       "var o = {get g() { return f; }};"
       "var log = [];"
       "for (var i = 0; i < 3; i++) log.push(f(i), b(), p(i), o.g(i), Math.max(i, 1));"
       "f = function (x) { return 'new' + x; }; log.push(f(9));"
       "log.slice(10).join();",
       "f2,fb,p2,f2,2,new9"},
      // Optional calls and errors: a nullish callee cut short, a callee that is no function,
      // errors thrown in arguments and in the body, caught by the caller.
      {"function id(x) { return x; } function boom(x) { throw new Error('b' + x); }"
       "var o = {id: id, none: null}; var log = [];"
       "for (var i = 0; i < 3; i++) {"
       "  log.push(o.none?.(i), o.id?.(i), o.missing?.x(i));"
       "  try { o.nothing(i); } catch (e) { log.push(e.message); }"
       "  try { id(boom(i)); } catch (e) { log.push(e.message); }"
       "  try { id(1, boom(i)); } catch (e) { log.push(e.message); }"
       "}"
       "log.slice(12).join();",
       ",2,,nothing is not a function (got undefined),b2,b2"},
  });
}

// A record filled from the plan starts as the first calls' records did: lexical bindings in
// their dead zone, constants refusing stores, vars undefined, hoisted functions fresh,
// parameters given, missing or repeated, and strings held in them let go with the record.
TEST(DirectCalls, PlannedRecordsStartAsTheFirstCallsDid) {
  check({
      {"function f(a, b) { var log = [];"
       "  try { log.push(t); } catch (e) { log.push(e.name); }"
       "  let t = a + 's'; const c = b;"
       "  try { c = 1; } catch (e) { log.push(e.name); }"
       "  log.push(t, c, typeof g, v, g === last); last = g; var v = 'v'; function g() {}"
       "  return log.join('/'); }"
       "function rep(x, x) { var y; return String(x) + y; }"
       "var last; var out = [];"
       "for (var i = 0; i < 5; i++) out.push(f(i, 'b' + i), f('p' + i), rep('a' + i, 'z' + i));"
       "out.slice(0, 3).concat(out.slice(12)).join();",
       "ReferenceError/TypeError/0s/b0/function//false,"
       "ReferenceError/TypeError/p0s//function//false,z0undefined,"
       "ReferenceError/TypeError/4s/b4/function//false,"
       "ReferenceError/TypeError/p4s//function//false,z4undefined"},
  });
}

// The call depth ceiling trips at the same depth, and the run goes on after it; the step
// ceiling stops a loop of calls at the same step.
const std::vector<SwitchedCase> kCallCeilings = {
    {"var depth = 0; function down(n) { depth = n; return down(n + 1); }"
     "function probe() { try { down(0); } catch (e) { return e.constructor.name + depth; } }"
     "[probe(), probe(), probe()].join();",
     "RangeError510,RangeError510,RangeError510"},
    {"function add(a, b) { return a + b; } var s = 0;"
     "for (var i = 0; ; i++) s = add(s, i);",
     "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)", 5000},
};

TEST(DirectCalls, CeilingsHoldAsOnTheGeneralPath) {
  check(kCallCeilings);
  check({
      {"function id(x) { return x; } function twice(x) { return id(id(x)); }"
       "for (var i = 0; ; i++) twice(i);",
       "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)",
       777},
  });
}

void set_thisless_records(Interpreter& in, bool on) { in.thisless_records = on; }

void check_thisless(const std::vector<SwitchedCase>& cases) {
  check_switched(cases, set_thisless_records);
}

// A planned function whose body can never read its `this`, new.target or home object gets a
// record without them (and a sloppy `this` is not converted); every way a body can read them
// keeps them: directly, in arrows at any depth (run at once or later), arrow defaults,
// patterns, templates, switch tests, catch and loop heads, `with`, computed keys, super in
// methods and in their arrows, classes (heritage, computed keys) and eval.
TEST(ThislessRecords, BodiesThatReadThisKeepIt) {
  check_thisless({
      {"function viaArrow() { return (() => this.k)(); }"
       "function later() { return () => (() => typeof this + ':' + (this === globalThis))(); }"
       "function inDefault() { var f = (x = this.k) => x; return f(); }"
       "function newTarget() { return (() => new.target === undefined ? 'call' : 'new')(); }"
       "function Ctor() { var f = () => new.target === Ctor; this.nt = f(); }"
       "var o = {k: 'ok', viaArrow: viaArrow, inDefault: inDefault}; var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  var a = later.call(i);"
       "  log.push(o.viaArrow(), viaArrow.call({k: i}), a(), o.inDefault(), newTarget(),"
       "    new Ctor().nt);"
       "}"
       "log.slice(18).join();",
       "ok,3,object:false,ok,call,true"},
      {"class A { hi() { return 'A'; } get k() { return 'ak'; } }"
       "class B extends A {"
       "  hi() { return super.hi() + '!'; }"
       "  viaArrow() { return (() => super.hi() + '?')(); }"
       "  prop() { return super.k; }"
       "  plain(x) { return x + 1; }"
       "}"
       "function classes() {"
       "  class C extends this.B { [this.key]() { return 'm'; } }"
       "  var D = class { static [this.key] = 1; };"
       "  return new C().x + typeof C.prototype[this.key] + D[this.key];"
       "}"
       "function codegen() {"
       "  try { return eval('this'); } catch (e) { return e.constructor.name; } }"
       "var env = {B: class { constructor() { this.x = 'bx'; } }, key: 'kk', classes, codegen};"
       "var b = new B(); var log = [];"
       "for (var i = 0; i < 4; i++)"
       "  log.push(b.hi(), b.viaArrow(), b.prop(), b.plain(i), env.classes(), env.codegen());"
       "log.slice(18).join();",
       "A!,A?,ak,4,bxfunction1,TypeError"},
      {"function pattern(o) { var {a = this.k} = o; return a; }"
       "function arrayPattern(arr) { var [x = this.k] = arr; return x; }"
       "function tmpl() { return `t${this.k}`; }"
       "function tagged() { return String.raw`r${this.k}`; }"
       "function inSwitch(x) { switch (x) { case this.k: return 'hit'; default: return 'miss'; } }"
       "function inCatch() { try { throw {}; } catch ({m = this.k}) { return m; } }"
       "function inForOf() { var s = ''; for (var {v = this.k} of [{}, {v: 1}]) s += v; return s; }"
       "function inWith() { with ({}) { return this.k; } }"
       "function inObjectKey() { return Object.keys({[this.k]: 1})[0]; }"
       "var o = {k: 'K', pattern, arrayPattern, tmpl, tagged, inSwitch, inCatch, inForOf, inWith,"
       "  inObjectKey};"
       "var log = [];"
       "for (var i = 0; i < 4; i++)"
       "  log.push(o.pattern({}), o.arrayPattern([]), o.tmpl(), o.tagged(), o.inSwitch('K'),"
       "    o.inCatch(), o.inForOf(), o.inWith(), o.inObjectKey());"
       "log.slice(27).join();",
       "K,K,tK,rK,hit,K,K1,K,K"},
  });
}

// Bodies that cannot read `this`: called with primitive, nullish and object receivers, bound,
// by natives, as getters and as constructors (the object made is still the result); nested
// functions keep their own `this`, and strict bodies see theirs unconverted.
TEST(ThislessRecords, BodiesWithoutThisBehaveAlike) {
  check_thisless({
      {"function noThis(a, b) { return a + b; }"
       "function outer() { function inner() { return typeof this; }"
       "  return inner.call('s') + inner(); }"
       "function ownThis() { return function () { return (() => this.k)(); }.call({k: 'in'}); }"
       "function N(x) { var y = x; }"
       "function R(x) { return {r: x}; }"
       "var counted = 0; var o = {get g() { return counted++; }, m: noThis}; var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  log.push(noThis.call(5, i, 1), noThis.call(null, 1, 1), o.m(1, 2), outer(), ownThis(),"
       "    new N(i) instanceof N, new R(i).r, o.g, [1, 2].map(noThis.bind('x', 10)).join(':'));"
       "}"
       "log.slice(27).join();",
       "4,2,3,objectobject,in,true,3,3,11:12"},
      {"'use strict';"
       "function strictNo(x) { return x * 2; }"
       "function strictArrow() { return (() => this)(); }"
       "function strictOwn() { return typeof this; }"
       "var log = [];"
       "for (var i = 0; i < 4; i++)"
       "  log.push(strictNo.call(3, i), strictArrow.call(7), strictArrow(), strictOwn.call('s'),"
       "    strictOwn());"
       "log.slice(15).join();",
       "6,7,,string,undefined"},
  });
  check_thisless(kCallCeilings);
}

void set_planned_constructors(Interpreter& in, bool on) { in.planned_constructors = on; }

void check_constructors(const std::vector<SwitchedCase>& cases) {
  check_switched(cases, set_planned_constructors);
}

// Class constructors get a plan like other functions (from their third construction on): each
// case constructs past that point with plans for them and without (every record built by the
// general path), for the same text and steps.
TEST(PlannedConstructors, BaseClasses) {
  check_constructors({
      // Fields, public and private, set before the body runs; a body reading `this`, one that
      // does not, an empty and an implicit one; static state; new.target, Reflect.construct
      // with another new.target, a returned object and a returned primitive.
      {"class P { a = 1; #b = 2; constructor(x, y) { this.s = x + ':' + y + ':' + this.a; }"
       "  get b() { return this.#b; } }"
       "class Q { constructor(x) { Q.count = (Q.count || 0) + x; } }"
       "class E { constructor() {} } class I { f = 'i'; }"
       "class T { constructor() { this.nt = new.target === T ? 'T' : typeof new.target; } }"
       "class R { constructor(x) { this.v = 1; if (x) return {v: 'obj'}; return 7; } }"
       "function Other() {} Other.prototype.tag = 'other';"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  var p = new P(i); log.push(p.s, p.b, new P(i, 'y', 'z').s, new Q(i) instanceof Q,"
       "    Q.count, new E() instanceof E, new I().f, new T().nt, Reflect.construct(T, [], "
       "Other).nt,"
       "    Reflect.construct(T, [], Other).tag, new R(0).v, new R(1).v);"
       "}"
       "log.slice(36).join();",
       "3:undefined:1,2,3:y:1,true,6,true,i,T,function,other,1,obj"},
      // Errors: a class constructor called without new, a body that throws, caught by the
      // caller; private names of one class refused on another's objects.
      {"class C { constructor(v) { if (v === 2) throw new Error('c' + v); this.v = v; } }"
       "class D { #p = 1; static has(o) { return #p in o; } constructor() { this.ok = D.has(this); "
       "} }"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  try { C(i); } catch (e) { log.push(e.constructor.name); }"
       "  try { log.push(new C(i).v); } catch (e) { log.push(e.message); }"
       "  log.push(new D().ok, D.has(new C(0)));"
       "}"
       "log.join();",
       "TypeError,0,true,false,TypeError,1,true,false,TypeError,c2,true,false,TypeError,3,true,"
       "false"},
  });
}

TEST(PlannedConstructors, DerivedClasses) {
  check_constructors({
      // super with arguments, `this` and fields after it, super through an arrow, a derived
      // class without a constructor, three levels, and super.method in the constructor.
      {"class A { x = 'ax'; constructor(a) { this.a = a; } m() { return 'Am'; } }"
       "class B extends A { y = 'by'; constructor(a, b) { super(a + 1); this.b = b + this.x; } }"
       "class C extends B { constructor() { const go = () => super(1, 'c'); go();"
       "  this.c = super.m() + this.y; } }"
       "class D extends A {}"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  var b = new B(i, 'k'), c = new C(), d = new D(i);"
       "  log.push(b.a, b.b, b.y, c.a, c.b, c.c, d.a, d.x, c instanceof A);"
       "}"
       "log.slice(27).join();",
       "4,kax,by,2,cax,Amby,3,ax,true"},
      // A derived constructor that never calls super, calls it twice, returns an object
      // instead, or returns a primitive after super; an arrow that calls super after its
      // constructor returned.
      {"class A { constructor() { this.n = (this.n || 0) + 1; } }"
       "class None extends A { constructor() { } }"
       "class Twice extends A { constructor() { super(); super(); } }"
       "class Obj extends A { constructor() { return {obj: 1}; } }"
       "class Prim extends A { constructor() { super(); return 5; } }"
       "var keep; class Late extends A { constructor() { super(); keep = () => super(); } }"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  try { new None(); } catch (e) { log.push(e.constructor.name); }"
       "  try { new Twice(); } catch (e) { log.push(e.constructor.name); }"
       "  log.push(new Obj().obj, new Prim().n, new Late().n);"
       "  try { keep(); } catch (e) { log.push(e.constructor.name); }"
       "}"
       "log.slice(18).join();",
       "ReferenceError,ReferenceError,1,1,1,ReferenceError"},
  });
}

// The step ceiling stops a loop of constructions at the same step.
TEST(PlannedConstructors, CeilingsHoldAsOnTheGeneralPath) {
  check_switched_ceilings(
      "class A { #v; constructor(v) { this.#v = v; } } class B extends A { w = 1;"
      "  constructor(v) { super(v * 2); } }"
      "var s = 0; for (var i = 0; i < 30; i++) { new A(i); new B(i); } s;",
      set_planned_constructors, "0", -60);
  check_constructors({
      {"class A { constructor(n) { this.n = n; } } for (var i = 0; ; i++) new A(i);",
       "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)",
       3001},
  });
}

void set_planned_parameters(Interpreter& in, bool on) { in.planned_parameters = on; }

void check_parameters(const std::vector<SwitchedCase>& cases) {
  check_switched(cases, set_planned_parameters);
}

// Functions whose parameters have literal defaults, patterns or a rest element get a plan: a
// call fills the simple parameters before the first such one from the plan and binds the rest
// as the full path does. Each case calls past the plan with it and without.
TEST(PlannedParameters, DefaultsPatternsAndRest) {
  check_parameters({
      // Literal defaults for missing and undefined arguments, a null one kept; rest arrays
      // empty and long, fresh on every call; simple parameters before and after.
      {"function pad(s, w, fill = ' ', neg = -1, t = `x`, o = {}, a = []) {"
       "  return [s, w, fill, neg, t, typeof o, a.length].join('|'); }"
       "const rest = (first, ...others) => first + ':' + others.length + ':' + others.join('');"
       "function keep(...r) { r.push('k'); return r; }"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  log.push(pad(i), pad(i, 2, undefined, null), pad(i, 2, '0', 5, 'y'), rest(i),"
       "    rest(i, 'a', 'b', 'c', 'd', 'e'), keep(i).join(), keep() === keep());"
       "}"
       "log.slice(21).join(' ');",
       "3|| |-1|x|object|0 3|2| ||x|object|0 3|2|0|5|y|object|0 3:0: 3:5:abcde 3,k false"},
      // Object and array patterns with literal defaults, nested, in arrows and methods; a
      // getter run by the pattern; null and undefined refused with the same error.
      {"const cell = ({item, qty = 1, cents: c = 0}) => item + 'x' + qty + '@' + c;"
       "const pair = ([a, b = 'B'], {n: {m = 'M'} = {}} = {}) => a + b + m;"
       "var o = {m({x, y} = {x: 'dx', y: 'dy'}) { return x + y; }};"
       "var gets = 0; var src = {get item() { gets++; return 'g'; }};"
       "var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  log.push(cell({item: i}), cell({item: 'z', qty: 3, cents: 9}), cell(src), pair([i]),"
       "    pair(['a', 'b'], {n: {m: 'm'}}), o.m(), o.m({x: 1, y: 2}));"
       "  try { cell(null); } catch (e) { log.push(e.message); }"
       "  try { pair(); } catch (e) { log.push(e.constructor.name); }"
       "}"
       "log.slice(27).join(' ') + ' ' + gets;",
       "3x1@0 zx3@9 gx1@0 3BM abm dxdy 3 cannot destructure 'null' or 'undefined' TypeError 4"},
      // Bodies that declare the parameters' names again, closures over parameters made on
      // each call, a hoisted function of a parameter's name, defaults that are no literal
      // (never planned), and an arguments object beside defaults.
      {"function again(a, b = 2) { var b; var c = a + b; return c; }"
       "function close(x, ...r) { return () => x + r.length; }"
       "function shadow(a, ...g) { function g() { return 'fn'; } return typeof g; }"
       "function live(a, b = a + 1) { return b; }"
       "function args(a, b = 1) { return arguments.length + b; }"
       "var fs = []; var log = [];"
       "for (var i = 0; i < 4; i++) {"
       "  fs.push(close(i, 1, 2));"
       "  log.push(again(i), shadow(i), live(i), args(i), args(i, 5));"
       "}"
       "log.slice(15).join() + '|' + fs.map(function (f) { return f(); }).join();",
       "5,function,4,2,7|2,3,4,5"},
  });
}

// The step ceiling stops a loop of such calls at the same step.
TEST(PlannedParameters, CeilingsHoldAsOnTheGeneralPath) {
  check_switched_ceilings(
      "const f = ({a, b = 2}, ...r) => a + b + r.length; function g(x, y = 3) { return x * y; }"
      "var s = 0; for (var i = 0; i < 20; i++) s += f({a: i}, 1, 2) + g(i); s;",
      set_planned_parameters, "840", -60);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
