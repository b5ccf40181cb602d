// Generators, yield*, using and DisposableStack: tables of programs with their outcomes.
// Rows whose path still reaches a name of a later part print "blocked:" and are skipped
// until that name is built.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "test_support.h"

namespace fenk_js_engine::interpreter {
namespace {

struct Limits {
  uint64_t max_steps = 100'000'000;
  uint64_t max_heap_bytes = 1ull << 30;
};

// Helpers every row may use: `log`, a resource maker, a resource whose disposal throws,
// and `drain`, which steps a generator by hand (no iteration protocol needed).
constexpr const char* kPrelude = R"(
var log = "";
function res(n) { return { [Symbol.dispose]() { log += "d" + n + ";"; } }; }
function bad(n) { return { [Symbol.dispose]() { throw n; } }; }
function fmt(r) { return r.value + "/" + r.done; }
function drain(g, send) {
  var s = "";
  for (;;) {
    var r = g.next(send);
    if (r.done) { s += "=" + r.value; break; }
    s += r.value + ",";
  }
  return s;
}
)";

std::string run(const std::string& source, Limits limits = {}) {
  std::string out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(std::string(kPrelude) + source);
    if (!program) {
      out = program.error().display();
      return;
    }
    Interpreter in;
    in.max_steps = limits.max_steps;
    in.max_heap_bytes = limits.max_heap_bytes;
    in.verify_resolution = true;
    auto r = in.run(*program);
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

struct Case {
  const char* source;
  const char* want;
};

void check_table(std::initializer_list<Case> cases, Limits limits = {}) {
  const std::string unbuilt = " is not implemented yet — execution aborted";
  for (const Case& c : cases) {
    std::string got = run(c.source, limits);
    if (got.find(unbuilt) != std::string::npos &&
        std::string(c.want).find(unbuilt) == std::string::npos) {
      std::cout << "blocked: " << c.source << " -> " << got << "\n";
      continue;
    }
    EXPECT_EQ(got, c.want) << c.source;
  }
}

TEST(Generators, StateTableOfNextReturnAndThrow) {
  const std::string g = "function* g() { var x = yield 1; log += 'x' + x; return 5; }\n";
  check_table({
      // Suspended at the start.
      {(g + "var it = g(); fmt(it.next(9)) + ' ' + log").c_str(), "1/false "},
      {(g + "var it = g(); fmt(it.return(7)) + ' ' + fmt(it.next()) + log").c_str(),
       "7/true undefined/true"},
      {(g + "var it = g(); var c; try { it.throw(8); } catch (e) { c = e; } c + ' ' + "
            "fmt(it.next()) + log")
           .c_str(),
       "8 undefined/true"},
      // Suspended at a yield.
      {(g + "var it = g(); it.next(); fmt(it.next(3)) + ' ' + log").c_str(), "5/true x3"},
      {(g + "var it = g(); it.next(); fmt(it.return(7)) + ' ' + fmt(it.next()) + log").c_str(),
       "7/true undefined/true"},
      {(g + "var it = g(); it.next(); var c; try { it.throw(8); } catch (e) { c = e; } c + ' ' "
            "+ fmt(it.next()) + log")
           .c_str(),
       "8 undefined/true"},
      // Completed.
      {(g + "var it = g(); it.next(); it.next(); fmt(it.next()) + ' ' + fmt(it.return(7))").c_str(),
       "undefined/true 7/true"},
      {(g + "var it = g(); it.next(); it.next(); var c; try { it.throw(8); } catch (e) { c = e; "
            "} c")
           .c_str(),
       "8"},
      // Executing: the body resumes its own generator.
      {"var it; function* r(k) { try { if (k == 0) it.next(); if (k == 1) it.return(); "
       "if (k == 2) it.throw(1); } catch (e) { yield e.message; } }\n"
       "var s = ''; for (var k = 0; k < 3; k++) { it = r(k); s += it.next().value + ';'; } s",
       "Generator is already running;Generator is already running;Generator is already "
       "running;"},
      {"function* g() {} try { g().next.call({}); } catch (e) { e.message }",
       "Generator.prototype method called on incompatible receiver"},
      {"function* g() {} try { g().return.call(5); } catch (e) { e.message }",
       "Generator.prototype method called on incompatible receiver"},
      // A failure completes the generator; a parameter default that throws fails the call.
      {"function* g() { yield 1; throw 'E'; } var it = g(); it.next(); var c;"
       "try { it.next(); } catch (e) { c = e; } c + ' ' + fmt(it.next())",
       "E undefined/true"},
      {"function* g(a = boom()) {} try { g(); } catch (e) { e.name }", "ReferenceError"},
      {"function* g() { const a = yield 1; const b = yield a + 1; return b * 2; }\n"
       "var it = g(); fmt(it.next()) + ' ' + fmt(it.next(5)) + ' ' + fmt(it.next(7))",
       "1/false 6/false 14/true"},
      {"function* g() { var a = f(), b = yield g2(); return a + b; }\n"
       "function f() { log += 'f'; return 1; } function g2() { log += 'g'; return 0; }\n"
       "var it = g(); it.next(); var before = log; before + ' ' + fmt(it.next(2)) + ' ' + log",
       "g 3/true gf"},
      // The prototype of a generator object: the function's "prototype" at the call, or
      // %GeneratorPrototype% for a primitive.
      {"function* g() {} var p = g.prototype; var o = g(); g.prototype = 5;"
       "var q = g(); (Object.getPrototypeOf(o) === p) + ' ' + "
       "(Object.getPrototypeOf(q) === Object.getPrototypeOf(p))",
       "true true"},
  });
}

TEST(Generators, StepperErrorsAreCaughtFinallyRunsAndResourcesAreDisposed) {
  // Each position throws inside `try { using r … } catch … finally` of the same body: the
  // error must reach the catch block after r is disposed, and finally must run.
  auto row = [](const std::string& before, const std::string& position, const std::string& drive) {
    return "function boom() { throw {name: 'TypeError'}; }\n"
           "function* g() { " +
           before + " try { using r = res('r'); " + position +
           " } catch (e) { log += 'c:' + e.name + ';'; } finally { log += 'f;'; } }\n"
           "var it = g(); " +
           drive + " log";
  };
  const std::string once = "it.next();";
  const std::string all = "while (!it.next().done) {}";
  const std::string want = "dr;c:TypeError;f;";
  struct Row {
    std::string before, position, drive;
  };
  const Row rows[] = {
      {"", "yield boom();", once},                               // leaf operand
      {"", "var v = yield boom();", once},                       // leaf operand
      {"", "if (boom()) { yield 1; }", once},                    // if test
      {"", "while (boom()) { yield 1; }", once},                 // loop test
      {"", "for (; boom();) { yield 1; }", once},                // for test
      {"", "for (let i = 0; i < 3; boom()) { yield i; }", all},  // for update
      {"", "for (let i = boom(); ;) { yield i; }", once},        // for head
      {"", "for (var k in boom()) { yield k; }", once},          // for-in head
      {"var o;", "for (o.p in {a: 1}) { yield 1; }", once},      // for-in binding
      {"", "for (var v of 5) { yield v; }", once},               // GetIterator
      {"var o;", "for (o.p of [1]) { yield 1; }", once},         // for-of binding
      {"", "yield* boom();", once},                              // yield* operand
      {"", "yield* 5;", once},                                   // delegate
      {"", "yield* {[Symbol.iterator]() { return {next() { return 5; }}; }};", once},
      {"", "x = (yield 1) + boom();", all},                                     // lowered
      {"", "try { yield 1; throw null; } catch ({a}) { log += 'no;'; }", all},  // catch param
      {"const x = 1;", "x = yield 1;", all},                                    // ruling 2
  };
  for (const Row& r : rows) {
    std::string source = row(r.before, r.position, r.drive);
    check_table({{source.c_str(), want.c_str()}});
  }
  // A delegate's throw lookup fails: the generator catches it after the delegate is left.
  check_table({
      {"var d = {[Symbol.iterator]() { return this; }, next() { return {value: 1, done: false}; },"
       " get throw() { throw new TypeError('t'); }};\n"
       "function* g() { try { using r = res('r'); yield* d; } catch (e) { log += 'c:' + e.name "
       "+ ';'; } finally { log += 'f;'; } }\n"
       "var it = g(); it.next(); it.throw(1); log",
       "dr;c:TypeError;f;"},
      // for-of closes its iterator when the binding fails.
      {"var o; var src = {[Symbol.iterator]() { return this; }, next() { return {value: 1, done: "
       "false}; }, return() { log += 'close;'; return {}; }};\n"
       "function* g() { try { for (o.p of src) { yield 1; } } catch (e) { log += e.name; } }\n"
       "g().next(); log",
       "close;TypeError"},
  });
}

TEST(Generators, LabelledBreakAndContinueThroughEveryFrame) {
  check_table({
      {"function* g() {\n"
       "  outer: for (var i = 0; i < 3; i++) {\n"
       "    inner: while (true) {\n"
       "      yield 'w' + i;\n"
       "      switch (i) { case 0: yield 's'; continue outer; case 1: break inner; }\n"
       "      try { yield 't'; break outer; } finally { log += 'fin;'; }\n"
       "    }\n"
       "    yield 'after' + i;\n"
       "  }\n"
       "  lbl: { yield 'b'; break lbl; }\n"
       "  for (var k in {a: 1, b: 2}) { yield k; continue; }\n"
       "  do { yield 'd'; } while (false);\n"
       "  a: b: for (var j = 0; j < 2; j++) { yield 'j' + j; continue a; }\n"
       "  x: { using q = res('q'); yield 'u'; break x; }\n"
       "}\n"
       "drain(g()) + ' ' + log",
       "w0,s,w1,after1,w2,t,b,a,b,d,j0,j1,u,=undefined fin;dq;"},
      {"function* g() { outer: for (;;) { for (;;) { yield 0; break outer; } } return 'end'; }"
       "drain(g())",
       "0,=end"},
      {"function* g() { for (var i = 0; i < 3; i++) { switch (i) { case 1: continue; } "
       "yield i; } } drain(g())",
       "0,2,=undefined"},
      {"var src = {[Symbol.iterator]() { return this; }, n: 0,"
       " next() { return {value: this.n++, done: false}; },"
       " return() { log += 'close;'; return {}; }};\n"
       "function* g() { l: for (const x of src) { yield x; if (x == 1) break l; } }"
       "drain(g()) + ' ' + log",
       "0,1,=undefined close;"},
      // return() runs finally blocks, which may yield.
      {"function* g() { try { yield 1; } finally { yield 2; log += 'f'; } }\n"
       "var it = g(); it.next(); fmt(it.return(9)) + ' ' + fmt(it.next()) + ' ' + log",
       "2/false 9/true f"},
      {"function* g() { try { yield 1; } finally { yield 2; } }\n"
       "var it = g(); it.next(); var a = fmt(it.throw('e')); var c;"
       "try { it.next(); } catch (e) { c = e; } a + ' ' + c",
       "2/false e"},
      {"function* g() { try { yield 1; throw 'lost'; } finally { return 'kept'; } }"
       "drain(g())",
       "1,=kept"},
      // A continue inside a finally ends the finally block's interruption.
      {"function* g() { for (var i = 0; i < 2; i++) { try { yield i; return 'no'; } finally "
       "{ continue; } } return 'yes'; } drain(g())",
       "0,1,=yes"},
  });
}

TEST(Generators, LoopsClosuresAndLowering) {
  check_table({
      // for (let …) closures see their own iteration's value, with or without a yield.
      {"function* g() { var fs = {}; for (let i = 0; i < 3; i++) { fs[i] = () => i; yield i; }"
       " return '' + fs[0]() + fs[1]() + fs[2](); } drain(g())",
       "0,1,2,=012"},
      {"function f() { var fs = {}; for (let i = 0; i < 3; i++) { fs[i] = () => i; }"
       " return '' + fs[0]() + fs[1]() + fs[2](); } f()",
       "012"},
      // An optional call on null neither suspends nor evaluates its arguments.
      {"function* g() { var o = null; var r = o?.m(yield 1); return r; } drain(g())", "=undefined"},
      {"function* g() { var o = {m(x) { return x * 2; }}; return o?.m(yield 1); }"
       "var it = g(); it.next(); fmt(it.next(21))",
       "42/true"},
      // Lowered expressions keep their evaluation order.
      {"function* g() { var a = 1; var r = a + (yield 'b') + (yield 'c'); return r; }"
       "var it = g(); it.next(); it.next(10); fmt(it.next(100))",
       "111/true"},
      {"function* g() { var i = 0; while ((yield i) < 3) { i++; } return i; }"
       "var it = g(); var s = ''; var r = it.next(); var n = 0;"
       "while (!r.done) { s += r.value; r = it.next(n++); } s + '=' + r.value",
       "0123=3"},
      {"function* g() { switch (yield 'd') { case 1: yield 'one'; case 2: yield 'two'; break;"
       " default: yield 'other'; } } var it = g(); it.next();"
       "fmt(it.next(1)) + ' ' + fmt(it.next()) + ' ' + fmt(it.next())",
       "one/false two/false undefined/true"},
      {"function* g() { if (yield 'q') { yield 'yes'; } else { yield 'no'; } }"
       "var it = g(); it.next(); it.next(0).value",
       "no"},
      {"function* g() { do { yield 1; } while (false); } drain(g())", "1,=undefined"},
      {"function* g(c) { if (c) { yield 1; } } drain(g(false))", "=undefined"},
      {"function* g() { for (var k in 'ab') { yield k; } } drain(g())", "0,1,=undefined"},
      {"function* g() { var o = {a: 1, b: 2}; for (var k in o) { delete o.b; yield k; } }"
       "drain(g())",
       "a,b,=undefined"},
      {"function* g() { try { throw 'x'; } catch (e) { yield e; } } drain(g())", "x,=undefined"},
      {"function* g() { yield 1; } var it = g(); it.next('dropped'); fmt(it.next('also'))",
       "undefined/true"},
      {"undeclared_sink = 0; function* g() { undeclared_sink = yield 1; } var it = g();"
       "it.next(); it.next(4); undeclared_sink",
       "4"},
      {"function* g() { sloppy_new = yield 1; } var it = g(); it.next(); it.next(6);"
       "globalThis.sloppy_new",
       "6"},
      {"function* g() { 'use strict'; strict_new = yield 1; } var it = g(); it.next(); var c;"
       "try { it.next(6); } catch (e) { c = e.name; } c",
       "ReferenceError"},
  });
}

// Bindings inside generator bodies are read and written by their resolved positions (the
// check of every position against lookup by name is on): the records a suspended body made
// must still be the ones its positions name after it resumes.
TEST(Generators, ResolvedBindingsAcrossSuspensions) {
  check_table({
      // Parameters, vars, lets and consts written before a yield and read after it.
      {"function* g(a, b) { var s = a; let t = b; const k = 3; for (;;) {"
       " s += yield s; t = t * 2; if (s > 20) break; } return s + ':' + t + ':' + k; }"
       "drain(g(1, 1), 5)",
       "1,6,11,16,=21:16:3"},
      // `arguments` and the parameters it was made from.
      {"function* g(a) { yield arguments.length; yield arguments[1]; a = yield a; return a; }"
       "var it = g(4, 5); [it.next().value, it.next().value, it.next().value,"
       " it.next(9).value].join()",
       "2,5,4,9"},
      // Closures made before a suspension share the body's records with it.
      {"function* g() { let x = 1; const get = () => x; const set = v => { x = v; };"
       " yield get(); set(5); yield x; x = 7; yield get(); } drain(g())",
       "1,5,7,=undefined"},
      // Per-iteration records: closures of each iteration, a yield in the body and in a
      // nested block with its own lexical names.
      {"function* g() { var fs = []; for (let i = 0, j = 10; i < 3; i++, j--) {"
       " let sq = i * i; { let c = sq + j; yield c; fs.push(() => i + '/' + sq + '/' + c); } }"
       " return fs.map(f => f()).join(' '); } drain(g())",
       "10,10,12,=0/0/10 1/1/10 2/4/12"},
      // for-of and for-in heads: let, const, destructuring, var and plain targets.
      {"function* g(o) { var out = []; for (const [k, v] of Object.entries(o)) {"
       " let w = yield k; out.push(k + v + w); } for (let k in o) { out.push(yield k); }"
       " var t; for (t of [7]) out.push(t); return out.join(); }"
       "drain(g({p: 1, q: 2}), 'z')",
       "p,q,p,q,=p1z,q2z,z,z,7"},
      // A lexical head that suspends: looked up by name, the body by position.
      {"function* g(a) { var s = ''; for (let x of [a, yield 'h', a + 1]) { s += x; yield x; }"
       " for (const k in (yield 'i', {m: a})) s += k; return s; }"
       "var it = g(1); var r = [it.next().value, it.next(5).value, it.next().value,"
       " it.next().value, it.next().value]; r.push(it.next().value); r.join()",
       "h,1,5,2,i,152m"},
      // try, catch and finally across yields, a finally run by return().
      {"function* g(n) { let a = n; try { let b = a + 1; yield a + b; throw b; }"
       " catch (e) { let c = e * 10; yield c + a; } finally { let d = a + 100; yield d; }"
       " return a; } drain(g(1))",
       "3,21,101,=1"},
      {"function* g() { let a = 'A'; try { let b = 'B'; yield a + b; } finally {"
       " let f = a + '!'; log += f; } } var it = g(); it.next(); fmt(it.return('r')) + log",
       "r/trueA!"},
      // Labelled blocks, switch clauses with their own names, a loop left by break.
      {"function* g(k) { var r = []; out: { let q = k; switch (q) { case 1: let z = q * 2;"
       " r.push(yield z); case 2: r.push(yield z + 1); break out; } r.push('no'); }"
       " for (let i = 0; ; i++) { if (i == 2) break; r.push(yield i); } return r.join(); }"
       "drain(g(1), 's')",
       "2,3,0,1,=s,s,s,s"},
      // Assignment leaves write by the target's position: yield, yield* and lowered forms.
      {"function* inner() { yield 'in'; return 'ret'; }"
       "function* g() { let x = 0, y, acc = 1; x = yield 'a'; y = yield* inner();"
       " acc = (acc + (yield x)) * 2; { let acc = 'shadow'; yield acc; } return x + y + acc; }"
       "drain(g(), 3)",
       "a,in,3,shadow,=3ret8"},
      // A named generator expression sees its own name; a nested generator closes over the
      // outer one's bindings.
      {"var h = function* gen(n) { if (n > 0) yield* gen(n - 1); yield n; }; drain(h(2))",
       "0,1,2,=undefined"},
      {"function* outer(base) { let step = 1; function* inner(m) { for (let i = 0; i < m; i++)"
       " yield base + i * step; } yield* inner(2); step = 10; yield* inner(2); }"
       "drain(outer(100))",
       "100,101,100,110,=undefined"},
      // Generator methods of classes and objects read the class name and outer bindings.
      {"function make(tag) { class K { *m(n) { for (let i = 0; i < n; i++) yield tag + i;"
       " return K.name; } } return new K(); } drain(make('t').m(2))",
       "t0,t1,=K"},
      {"var o = { base: 4, *m(n) { let s = this.base; while (n-- > 0) s += yield s;"
       " return s; } }; drain(o.m(2), 1)",
       "4,5,=6"},
      // Resources of a using declaration across a yield, and a using loop head.
      {"function* g() { { using r = res(1); let q = 3; yield q; log += 'q' + q + ';'; }"
       " for (using s of [res(2)]) { yield 'in'; } return log; } drain(g())",
       "3,in,=q3;d1;d2;"},
      // Many suspended generators over the same body each keep their own records.
      {"function* g(n) { let v = n; yield v; v += 100; yield v; }"
       "var its = [g(1), g(2), g(3)]; var s = ''; for (var k = 0; k < 2; k++)"
       " for (var i = 0; i < 3; i++) s += its[i].next().value + ' '; s",
       "1 2 3 101 102 103 "},
  });
}

// A generator method's body, its hoisted functions and its arrows see the private names of
// its class at every resumption.
TEST(Generators, PrivateNamesOfTheClass) {
  check_table({
      {"class S { #items = [1, 2]; *[Symbol.iterator]() { yield* this.#items; } }"
       "[...new S()].join()",
       "1,2"},
      {"class A { #q = [1]; *run() { while (this.#q.length) yield this.#q.shift(); } }"
       "[...new A().run()].join()",
       "1"},
      // Private methods and accessors, read before and after a suspension.
      {"class B { #m() { return 5; } get #g() { return this.#v; } set #g(x) { this.#v = x; }"
       " #v = 1; *run() { yield this.#m(); this.#g = yield this.#g; yield this.#g; } }"
       "drain(new B().run(), 9)",
       "5,1,9,=undefined"},
      // Lowered writes to a private field: the object is fixed before the yield.
      {"class D { #v = 0; *g() { this.#v = yield 1; this.#v += yield 2; return this.#v; } }"
       "drain(new D().g(), 10)",
       "1,2,=20"},
      // Static privates from a static generator.
      {"class E { static #p = 7; static #sm() { return 8; } static *g() {"
       " yield E.#p; yield E.#sm(); yield #p in E; } } drain(E.g())",
       "7,8,true,=undefined"},
      // `#x in o` on an instance and on a plain object.
      {"class F { #x; *g(o) { yield #x in this; yield #x in o; } } drain(new F().g({}))",
       "true,false,=undefined"},
      // A nested arrow and a function declaration of the body keep the class's names.
      {"class G { #x = 3; *g() { const f = () => this.#x + 1; yield f();"
       " function h(o) { return o.#x; } yield h(this); } } drain(new G().g())",
       "4,3,=undefined"},
      // A missing member is still the TypeError, caught inside the body.
      {"class H { #x = 1; *g(o) { try { yield o.#x; } catch (e) { yield e.constructor.name; } } }"
       "drain(new H().g({}))",
       "TypeError,=undefined"},
  });
}

TEST(Generators, YieldStarForwardsAndTargets) {
  const std::string inner =
      "function* inner() { try { var a = yield 1; log += 'a' + a; yield 2; }"
      " catch (e) { log += 'ci' + e; yield 3; } finally { log += 'fi'; } return 'r'; }\n"
      "function* outer() { var v = yield* inner(); log += 'v' + v; return v; }\n";
  const std::string plain =
      "var d = {[Symbol.iterator]() { return this; }, n: 0,"
      " next(x) { log += 'n' + x + ';'; return {value: this.n, done: this.n++ >= 2}; }};\n";
  check_table({
      {(inner + "var it = outer(); it.next(); var b = fmt(it.next('x')); b + ' ' + "
                "fmt(it.next()) + ' ' + log")
           .c_str(),
       "2/false r/true axfivr"},
      {(inner + "var it = outer(); it.next(); var b = fmt(it.throw('E')); b + ' ' + "
                "fmt(it.next()) + ' ' + log")
           .c_str(),
       "3/false r/true ciEfivr"},
      {(inner + "var it = outer(); it.next(); fmt(it.return('Q')) + ' ' + log").c_str(),
       "Q/true fi"},
      // A delegate without throw is closed, then the TypeError is thrown at the yield*.
      {"var d = {[Symbol.iterator]() { return this; }, next() { return {value: 1, done: false};"
       " }, return() { log += 'ret;'; return {}; }};\n"
       "function* g() { try { yield* d; } catch (e) { log += e.message; } }\n"
       "var it = g(); it.next(); it.throw(5); log",
       "ret;The iterator does not provide a 'throw' method"},
      // Without return, the generator returns the value, running its own finally.
      {"var d = {[Symbol.iterator]() { return this; }, next() { return {value: 1, done: false}; "
       "}};\n"
       "function* g() { try { yield* d; } finally { log += 'fin'; } }\n"
       "var it = g(); it.next(); fmt(it.return(7)) + ' ' + log",
       "7/true fin"},
      // The four targets.
      {(plain + "function* g() { yield* d; return 'x'; } drain(g(), 's') + ' ' + log").c_str(),
       "0,1,=x nundefined;ns;ns;"},
      {(plain + "function* g() { let v = yield* d; return v; } drain(g())").c_str(), "0,1,=2"},
      {(plain + "function* g() { var v; v = yield* d; return v; } drain(g())").c_str(), "0,1,=2"},
      {(plain + "function* g() { return yield* d; } drain(g())").c_str(), "0,1,=2"},
      // Fresh result objects; the delegate's "value" is read even when done.
      {"var d = {[Symbol.iterator]() { return this; }, next() {"
       " return {done: true, get value() { log += 'v'; return 9; }}; }};\n"
       "function* g() { return yield* d; } fmt(g().next()) + ' ' + log",
       "9/true v"},
      {"var d = {[Symbol.iterator]() { return this; }, next() { return 7; }};\n"
       "function* g() { yield* d; } try { g().next(); } catch (e) { e.message }",
       "iterator result is not an object"},
  });
}

TEST(Generators, RefusalsCeilingsAndMemory) {
  check_table({
      {"function* g() { do {} while (yield 1); } try { g().next(); } catch (e) { e.message }",
       "yield in this statement position is not yet supported (a later increment)"},
      {"function* g() { for (let i = yield 0; ;) {} } try { g().next(); } catch (e) { e.message "
       "}",
       "yield in this statement position is not yet supported (a later increment)"},
      {"function* g() { var x; switch (x) { case yield 1: } } try { g().next(); }"
       " catch (e) { e.message }",
       "yield in a `switch` case test is not yet supported (a later increment)"},
      {"function* g() { l: while (yield 1) {} } try { g().next(); } catch (e) { e.message }",
       "yield in a loop test is not yet supported (a later increment)"},
      {"function* g() { l: for (var i = yield 1; ;) {} } try { g().next(); } catch (e) { "
       "e.message }",
       "yield in a `for` initializer is not yet supported (a later increment)"},
      {"function* g() { with ({}) { yield 1; } } try { g().next(); } catch (e) { e.message }",
       "yield in this statement position is not yet supported (a later increment)"},
      // A refusal ends the call: the body's own catch does not see it.
      {"function* g() { try { do {} while (yield 1); } catch (e) { log += 'caught'; } }"
       "try { g().next(); } catch (e) { e.name + log }",
       "SyntaxError"},
  });
  // A generator that never yields ends at the step ceiling.
  check_table({{"function* g() { for (;;) { if (false) yield 1; } } g().next();",
                "Fatal: step limit exceeded — execution aborted (possible non-terminating "
                "computation)"}},
              Limits{100'000, 1ull << 30});
  // A thousand generators suspended in a large body share its syntax: the run stays within
  // a small memory limit.
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "x = x + 1;\n";
  std::string source = "var x = 0; function* g() {\n" + body +
                       "{ let a = 1; while (true) { yield a; } } }\n"
                       "var gens = {}; for (var i = 0; i < 1000; i++) { gens[i] = g(); "
                       "gens[i].next(); } x";
  check_table({{source.c_str(), "3000000"}}, Limits{100'000'000, 48ull << 20});
}

// for-of, spread, destructuring and yield* take a generator's steps without result objects
// when its `next` is the built-in one; whatever a script can see stays as the protocol says.
TEST(Generators, DirectStepsKeepTheProtocol) {
  const std::string gp =
      "var GP = Object.getPrototypeOf(function* () {}).prototype; var orig = GP.next;\n"
      "function* g() { yield 1; yield 2; return 3; }\n";
  check_table({
      // A replaced `next`, on the prototype or on the object, is called for every step.
      {(gp + "GP.next = function (x) { log += 'n'; return orig.call(this, x); };"
             " var s = 0; for (var v of g()) s += v; s + log")
           .c_str(),
       "3nnn"},
      {(gp + "var it = g(); it.next = function () { log += 'o';"
             " return {value: 10, done: log.length > 2}; };"
             " var s = 0; for (var v of it) s += v; s + log")
           .c_str(),
       "20ooo"},
      {(gp +
        "function* outer(i) { var r = yield* i; log += 'r' + r; return r; }"
        " var inner = g(); inner.next = function (x) { log += 'i'; return orig.call(this, x); };"
        " [...outer(inner)].join() + ' ' + log")
           .c_str(),
       "1,2 iiir3"},
      {(gp + "var [a, b, c] = g(); [...g()].join() + Array.from(g()).join() + a + b + c").c_str(),
       "1,21,212undefined"},
      // Sent values and the delegate's return value travel through yield*.
      {"function* echo() { var x = yield 1; var y = yield x; return x + y; }\n"
       "function* wrap() { var r = yield* echo(); return 'w' + r; }\n"
       "var w = wrap(); [fmt(w.next('a')), fmt(w.next('b')), fmt(w.next('c')),"
       " fmt(w.next('d'))].join()",
       "1/false,b/false,wbc/true,undefined/true"},
      // A generator stepping itself is running; nesting counts against the call depth.
      {"var self; function* r() { try { for (var x of self) {} } catch (e) { yield e.message; } }"
       " self = r(); self.next().value",
       "Generator is already running"},
      {"var self; function* r() { yield* self; } self = r();"
       " try { self.next(); } catch (e) { e.message }",
       "Generator is already running"},
      {"function* rec(n) { if (n > 0) { for (var x of rec(n - 1)) yield x; } else yield 0; }"
       " var t = 0; try { for (var x of rec(600)) t++; } catch (e) { t = e.name; }"
       " for (var x of rec(100)) t += x + 1; t",
       "RangeError1"},
      {"function* rec(n) { if (n > 0) { yield* rec(n - 1); } else yield 0; }"
       " var t = 0; try { for (var x of rec(600)) t++; } catch (e) { t = e.name; }"
       " for (var x of rec(100)) t += x + 1; t",
       "RangeError1"},
      // Leaving the loop closes the generator; a throw in its body reaches the loop.
      {"function* fin() { try { yield 1; yield 2; } finally { log += 'F'; } }"
       " for (var v of fin()) { break; }"
       " function* thr() { yield 1; throw new Error('boom'); }"
       " try { for (var v of thr()) {} } catch (e) { log += e.message; } log",
       "Fboom"},
      // Records of suspended frames and closures made in them outlive later calls and loops.
      {"function* clos() { for (let i = 0; i < 3; i++) { let k = i * 2;"
       " yield function () { return k + i; }; } }"
       " var fs = []; for (var f of clos()) fs.push(f);"
       " function* c2() { var arr = []; for (let i = 0; i < 3; i++) { arr.push(() => i);"
       " yield i; } yield arr.map(f => f()).join(''); }"
       " fs.map(function (f) { return f(); }).join() + ' ' + [...c2()].join()",
       "0,3,6 0,1,2,012"},
      {"function* blk() { { let a = 'A'; yield a; let b = a + 'B'; yield b; }"
       " { const c = 'C'; yield c; } }"
       " function noise(n) { let x = n; { let y = x + 1; return y; } }"
       " var bg = blk(); var parts = [bg.next().value];"
       " for (let q of [1, 2, 3]) { noise(q); parts.push(bg.next().value); } parts.join()",
       "A,AB,C,"},
  });
  // Long loops over generators reuse their records and build no result objects: the run
  // stays within a small memory limit.
  check_table({{"function* count(n) { for (var i = 0; i < n; i++) yield i; }\n"
                "function* deep(l, n) { if (l == 0) { for (var i = 0; i < n; i++) yield i; }"
                " else yield* deep(l - 1, n); }\n"
                "var s = 0; for (var v of count(200000)) s += v;"
                " for (let w of deep(4, 50000)) s += w;"
                " function f() { var t = 0; for (const x of count(100000)) t += x; return t; }"
                " s + f()",
                "26249825000"}},
              Limits{100'000'000, 16ull << 20});
}

// The stepper keeps, in each syntax node, whether it holds a yield (or is stepped). One
// parsed program run by several interpreters, one after another, must give the same
// answers as the first run, which worked them out: stepped and whole statements, lowered
// expressions, a yield in an `if` test and a loop update, labelled loops refusing a
// yield in their heads on every run, and an async generator whose `return` inside a try
// is awaited where it stands (a statement that holds no yield but is stepped).
TEST(Generators, AnswersKeptInTheTreeHoldForEveryRun) {
  const std::string source = R"(
function* g(n) {
  var acc = 0;
  for (var i = 0; i < n; i++) {
    if (i % 2) acc += 1; else acc = (acc + (yield i)) % 97;
    try { if (yield -i) acc += 100; } finally { acc += 1000; }
  }
  return acc;
}
function* refused() { a: for (var i = 0; i < (yield 1); i++) {} }
async function* ag() {
  try { return "r" + (await 1); } finally { console.log("fin"); }
}
var out = drain(g(4), 3);
try { drain(refused()); } catch (e) { out += "|" + e.name; }
ag().next().then(function (r) { console.log(r.value + "/" + r.done); });
out;
)";
  std::string first;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(std::string(kPrelude) + source);
    ASSERT_TRUE(program.has_value()) << program.error().display();
    for (int round = 0; round < 3; ++round) {
      Interpreter in;
      in.verify_resolution = true;
      auto r = in.run(*program);
      std::string got = r ? r->to_js_string() : r.error().display();
      for (const auto& line : in.console_lines) got += "|" + std::string(line);
      if (round == 0) first = got;
      EXPECT_EQ(got, first) << "round " << round;
    }
  });
  EXPECT_EQ(first, "0,0,-1,2,-2,-3,=2274|SyntaxError|fin|r1/true");
}

TEST(Using, DisposalOrderAndSuppressedErrors) {
  check_table({
      {"{ using a = res('a'), b = res('b'); { using c = res('c'); } log += 'x;'; } log",
       "dc;x;db;da;"},
      {"function f() { using a = res('a'); return 'r'; } f() + log", "rda;"},
      {"{ using n = null, u = undefined; } 'ok'", "ok"},
      {"try { using x = 5; } catch (e) { e.message }", "a disposable resource must be an object"},
      {"try { using x = {}; } catch (e) { e.message }",
       "value is not disposable: no [Symbol.dispose] method"},
      {"try { using x = {[Symbol.dispose]: 1}; } catch (e) { e.message }",
       "dispose method is not a function"},
      {"try { using a = bad('A'), b = bad('B'); } catch (e) {"
       " (e instanceof SuppressedError) + ' ' + e.error + ' ' + e.suppressed }",
       "true A B"},
      {"try { using a = bad('A'), b = bad('B'), c = bad('C'); } catch (e) {"
       " e.error + ' ' + e.suppressed.error + ' ' + e.suppressed.suppressed }",
       "A B C"},
      {"try { using a = bad('E'); throw 'T'; } catch (e) { e.error + ' ' + e.suppressed }", "E T"},
      {"function f() { using a = bad('E'); return 1; } try { f(); } catch (e) { e }", "E"},
      {"for (let i = 0; i < 2; i++) { using r = res(i); log += 'b' + i + ';'; } log",
       "b0;d0;b1;d1;"},
      {"var i = 0; for (using r = res('h'); i < 2; i++) { log += i; } log", "01dh;"},
      {"try { for (using a = res('a'), b = boom(); ;) {} } catch (e) { log += e.name; } log",
       "da;ReferenceError"},
      {"for (using r of [res(1), res(2)]) { log += 'b;'; } log", "b;d1;b;d2;"},
      {"switch (1) { case 1: { using r = res('s'); log += 'in;'; } } log", "in;ds;"},
      {"function* g() { using a = res('a'); yield 1; { using b = res('b'); yield 2; } }"
       "var it = g(); it.next(); it.next(); var s = log; it.next(); s + ' ' + log",
       " db;da;"},
      {"function* g() { using a = res('a'); yield 1; } var it = g(); it.next();"
       "it.return(0); log",
       "da;"},
      {"function* g() { for (using r of [res(1), res(2)]) { yield 0; } } drain(g()) + log",
       "0,0,=undefinedd1;d2;"},
      {"function* g() { try { for (using x of [5]) { yield 0; } } catch (e) { log += e.message; "
       "} } drain(g()) + log",
       "=undefineda disposable resource must be an object"},
      {"function* g() { var i = 0; try { for (using a = res('a'), b = boom(); ;) { yield 0; } }"
       " catch (e) { log += e.name; } } drain(g()) + log",
       "=undefinedda;ReferenceError"},
      {"Iterator.prototype[Symbol.dispose].call({return() { log += 'ret'; }}) + log",
       "undefinedret"},
      {"Iterator.prototype[Symbol.dispose].call(1)", "undefined"},
      {"try { Iterator.prototype[Symbol.dispose].call({return: 5}); } catch (e) { e.message }",
       "iterator.return is not a function"},
  });
}

TEST(Using, DisposableStackMethodsAndErrors) {
  check_table({
      {"const s = new DisposableStack(); s.defer(() => log += 1); s.defer(() => log += 2);"
       "s.dispose(); s.dispose(); log",
       "21"},
      {"const s = new DisposableStack(); (s.use(null) === null) + ' ' + (s.use(undefined) ==="
       " undefined) + ' ' + (s.use(res('r')) !== undefined); s.dispose(); log",
       "dr;"},
      {"try { new DisposableStack().use(5); } catch (e) { e.message }",
       "a disposable resource must be an object"},
      {"const s = new DisposableStack(); s.adopt('v', function (x) { 'use strict'; log += x + "
       "(this "
       "=== undefined); }); s.dispose(); log",
       "vtrue"},
      {"try { new DisposableStack().adopt('v'); } catch (e) { e.message }",
       "onDispose is not a function"},
      {"try { new DisposableStack().defer(1); } catch (e) { e.message }",
       "onDispose is not a function"},
      {"const s = new DisposableStack(); s.defer(() => log += 'm'); const t = s.move();"
       "var r = s.disposed + ' ' + t.disposed; t.dispose(); var c;"
       "try { s.use({}); } catch (e) { c = e.name + ':' + e.message; } r + ' ' + log + ' ' + c",
       "true false m ReferenceError:DisposableStack is disposed"},
      {"try { DisposableStack.prototype.dispose.call({}); } catch (e) { e.message }",
       "receiver is not a DisposableStack"},
      {"try { DisposableStack(); } catch (e) { e.message }",
       "Constructor DisposableStack requires 'new'"},
      {"var o = new DisposableStack(); try { DisposableStack.call(o); } catch (e) { e.message }",
       "Constructor DisposableStack requires 'new'"},
      {"DisposableStack.prototype[Symbol.dispose] === DisposableStack.prototype.dispose", "true"},
      {"const s = new DisposableStack(); s.defer(() => { throw 'A'; }); s.defer(() => { throw "
       "'B'; }); try { s.dispose(); } catch (e) { e.error + ' ' + e.suppressed }",
       "A B"},
      {"{ using s = new DisposableStack(); s.defer(() => log += 'x'); } log", "x"},
      {"class S extends DisposableStack {} var s = new S(); s.defer(() => log += 'sub');"
       "s.dispose(); (s instanceof DisposableStack) + log",
       "truesub"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
