// Promises, jobs, async functions and generators, for await and async disposal: tables of
// programs with the console lines they print (jobs run after the script, in order) and
// how the run ends.

#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

struct Limits {
  uint64_t max_steps = 100'000'000;
  uint64_t max_allocations = 10'000'000;
};

constexpr const char* kPrelude = R"(
var log = (...a) => console.log(a.map(String).join(" "));
)";

// The console lines joined by "|", then " => " and the run's value or error.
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
    in.max_allocations = limits.max_allocations;
    in.verify_resolution = true;
    auto r = in.run(*program);
    for (size_t i = 0; i < in.console_lines.size(); ++i) {
      if (i) out += "|";
      out += std::string(in.console_lines[i]);
    }
    out += " => ";
    if (r) {
      out += "done";
    } else if (r.error().is_thrown_value() && r.error().thrown_value().is_object()) {
      // A thrown error object shows as its name and message.
      ObjId o = r.error().thrown_value().as_object();
      out += "Uncaught " + in.heap.get(o, "name").to_js_string() + ": " +
             in.heap.get(o, "message").to_js_string();
    } else {
      out += r.error().display();
    }
  });
  return out;
}

struct Case {
  const char* source;
  const char* want;
};

void check(std::initializer_list<Case> cases, Limits limits = {}) {
  for (const Case& c : cases) EXPECT_EQ(run(c.source, limits), c.want) << c.source;
}

TEST(Promises, JobOrder) {
  check({
      // Reactions and queued calls share one queue, first in, first out, after the script.
      {"Promise.resolve(1).then(v => log('then', v)); queueMicrotask(() => log('micro'));"
       " log('sync'); 0",
       "sync|then 1|micro => done"},
      {"queueMicrotask(() => log('micro')); Promise.resolve(1).then(v => log('then', v));",
       "micro|then 1 => done"},
      // Resolving with a settled promise takes three jobs before the dependants run.
      {"const q = Promise.resolve('q'); const p = new Promise(r => r(q));"
       " p.then(v => log('p', v));"
       " Promise.resolve().then(() => log(1)).then(() => log(2)).then(() => log(3));",
       "1|2|p q|3 => done"},
      // Awaits of promises and of plain values take one job each.
      {"(async () => { log('a0'); await 1; log('a1'); await Promise.resolve(2); log('a2'); })();"
       " Promise.resolve().then(() => log('t1')).then(() => log('t2')).then(() => log('t3'));"
       " log('sync');",
       "a0|sync|a1|t1|a2|t2|t3 => done"},
      // Handlers attached to a settled promise wait for the queue; attachment order holds.
      {"const p = Promise.reject(5); p.catch(e => log('c1', e)); p.then(null, e => log('c2', e));"
       " log('attached');",
       "attached|c1 5|c2 5 => done"},
      // A thenable's then runs in a job of its own.
      {"const t = { then(r) { log('then called'); r(7); } };"
       " Promise.resolve(t).then(v => log('value', v)); log('sync');",
       "sync|then called|value 7 => done"},
      // A function with a callable then is a thenable too.
      {"function f() {} f.then = r => r('from f'); Promise.resolve(f).then(v => log(v));",
       "from f => done"},
  });
}

TEST(Promises, FailuresEndTheRun) {
  check(
      {
          {"queueMicrotask(() => { throw new TypeError('boom'); }); queueMicrotask(() => "
           "log('later'));",
           " => Uncaught TypeError: boom"},
          {"(async () => { throw 'nope'; })(); log('sync');", "sync => Uncaught nope"},
          {"Promise.reject(new RangeError('r')); Promise.reject(2);", " => Uncaught RangeError: r"},
          // Handled later, but before the queue runs dry: not reported.
          {"const p = Promise.reject(3); queueMicrotask(() => p.catch(e => log('caught', e)));",
           "caught 3 => done"},
          // A rejection that a derived promise passes on is reported when nobody handles it.
          {"Promise.resolve(1).then(() => { throw 'in then'; }).then(v => log('never'));",
           " => Uncaught in then"},
          {"Promise.reject(1).catch(() => {}); Promise.resolve().finally(() => {}); log('ok');",
           "ok => done"},
          // A job queue that never empties ends at the step ceiling.
          {"function spin() { queueMicrotask(spin); } spin();",
           " => Fatal: step limit exceeded — execution aborted (possible non-terminating "
           "computation)"},
      },
      Limits{100'000, 10'000'000});
}

TEST(Promises, ConstructorCapabilityAndSpeciesErrors) {
  check({
      {"try { Promise(() => {}); } catch (e) { log(e.message); }",
       "Constructor Promise requires 'new' => done"},
      {"const o = {}; try { Promise.call(o, () => {}); } catch (e) { log(e.message); }"
       " try { Promise.prototype.then.call(o); } catch (e) { log(e.message); }",
       "Constructor Promise requires 'new'|Promise.prototype method called on a non-Promise "
       "=> done"},
      {"try { new Promise(1); } catch (e) { log(e.message); }",
       "Promise executor is not a function => done"},
      {"try { Promise.resolve.call(() => {}, 1); } catch (e) { log(e.message); }"
       " try { Promise.resolve.call(function () {}, 1); } catch (e) { log(e.message); }"
       " try { Promise.resolve.call(undefined, 1); } catch (e) { log(e.message); }",
       "Promise combinator requires a constructor receiver|Promise resolve function is not "
       "callable|Promise.resolve called on a non-object => done"},
      {"function C(ex) { ex(() => {}, undefined); ex(() => {}, () => {}); }"
       " try { Promise.resolve.call(C, 1); } catch (e) { log(e.message); }"
       " function D(ex) { ex(undefined, () => {}); ex(() => {}, () => {}); }"
       " try { Promise.resolve.call(D, 1); } catch (e) { log(e.message); }",
       "Promise resolve function already set|Promise reject function already set => done"},
      {"const p = Promise.resolve(1); p.constructor = 1;"
       " try { p.then(); } catch (e) { log(e.message); }"
       " p.constructor = { [Symbol.species]: 5 };"
       " try { p.then(); } catch (e) { log(e.message); }",
       "constructor property is not an object|Symbol.species is not a constructor => done"},
      // A subclass is constructed once per then.
      {"let count = 0; class P extends Promise { constructor(e) { super(e); count++; } }"
       " const p = P.resolve(1); log(count, p instanceof P); const q = p.then(v => v);"
       " log(count, q instanceof P); p.then().then(); log(count);",
       "1 true|2 true|4 => done"},
      {"const p = new Promise((res, rej) => { res(1); rej(2); throw 3; });"
       " p.then(v => log('kept', v));",
       "kept 1 => done"},
      {"let r; const p = new Promise(res => { r = res; }); r(p); p.catch(e => log(e.message));",
       "Chaining cycle: a promise cannot be resolved with itself => done"},
      {"const w = Promise.withResolvers(); log(Object.keys(w).join()); w.resolve(4);"
       " w.promise.then(v => log(v));",
       "promise,resolve,reject|4 => done"},
      {"try { Promise.try(5); } catch (e) { log(e.message); }"
       " Promise.try((a, b) => a + b, 2, 3).then(v => log(v));"
       " Promise.try(() => { throw 'x'; }).catch(e => log('rejected', e));",
       "Promise.try requires a callable|5|rejected x => done"},
  });
}

TEST(Promises, FinallyPassesThroughOrReplaces) {
  check({
      {"Promise.resolve(2).finally(() => 9).then(v => log('f', v));"
       " Promise.reject(3).finally(() => 9).catch(e => log('r', e));"
       " Promise.resolve(2).finally(() => { throw 4; }).catch(e => log('t', e));"
       " Promise.resolve(2).finally(() => Promise.reject(6)).catch(e => log('p', e));"
       " Promise.resolve(2).finally(5).then(v => log('n', v));",
       "t 4|n 2|f 2|r 3|p 6 => done"},
      {"try { Promise.prototype.finally.call(1); } catch (e) { log(e.message); }"
       " try { Promise.prototype.finally.call({}); } catch (e) { log(e.message); }",
       "Promise.prototype.finally called on a non-object|then is not a function => done"},
  });
}

TEST(Promises, Combinators) {
  check({
      {"const d = Promise.withResolvers();"
       " Promise.all([d.promise, 2, Promise.resolve(3)]).then(v => log(v.join()));"
       " d.resolve(1);",
       "1,2,3 => done"},
      {"Promise.allSettled([Promise.resolve(1), Promise.reject(2)]).then(rs =>"
       " rs.forEach(r => log(Object.keys(r).join(), r.status, r.value ?? r.reason)));",
       "status,value fulfilled 1|status,reason rejected 2 => done"},
      {"Promise.any([Promise.reject(1), Promise.reject(2)]).catch(e =>"
       " log(e instanceof AggregateError, e.errors.join(), Object.hasOwn(e, 'message'),"
       " Object.getOwnPropertyDescriptor(e, 'errors').enumerable));"
       " Promise.any([]).catch(e => log('empty', e.errors.length));",
       "empty 0|true 1,2 false false => done"},
      {"Promise.race([new Promise(() => {}), Promise.resolve('b')]).then(v => log(v));"
       " Promise.all([Promise.reject(1), Promise.reject(2)]).catch(e => log('all', e));",
       "b|all 1 => done"},
      {"Promise.all(5).catch(e => log(e.constructor.name));"
       " try { Promise.all.call(undefined, []); } catch (e) { log(e.message); }",
       "Promise combinator requires a constructor receiver|TypeError => done"},
      // A throwing then closes the iterator, then rejects.
      {"const it = { [Symbol.iterator]() { return this; }, next() { return { value: p, done: false "
       "}; },"
       " return() { log('closed'); return {}; } };"
       " const p = Promise.resolve(1); p.then = () => { throw 'then failed'; };"
       " Promise.all(it).catch(e => log('rejected', e));",
       "closed|rejected then failed => done"},
      {"function C(ex) { return new Promise(ex); } C.resolve = 5;"
       " Promise.all.call(C, [1]).catch(e => log(e.message));",
       "Promise.resolve is not callable => done"},
  });
  // Each element costs a step: an endless iterable ends at the ceiling.
  check({{"Promise.all({ [Symbol.iterator]() { return { next() { return { value: 1 } } } } });",
          " => Fatal: step limit exceeded — execution aborted (possible non-terminating "
          "computation)"}},
        Limits{20'000, 10'000'000});
}

TEST(AsyncFunctions, ThrowsReachCatchAndParametersReject) {
  check({
      {"async function f() { try { null.x; } catch (e) { return 'sync ' + e.constructor.name; } }"
       " f().then(v => log(v));"
       " async function g() { try { await Promise.reject('late'); } catch (e) { return 'async ' + "
       "e; } }"
       " g().then(v => log(v));",
       "sync TypeError|async late => done"},
      {"async function f(a = (() => { throw 'param'; })()) {} const p = f(); log(p instanceof "
       "Promise);"
       " p.catch(e => log('rejected', e));",
       "true|rejected param => done"},
      {"async function f({ x }) {} f(null).catch(e => log(e.constructor.name));",
       "TypeError => done"},
      {"async function f() { log('body'); return 1; } const p = f(); log('after');"
       " p.then(v => log('v', v));",
       "body|after|v 1 => done"},
      {"async function f() { for (let i = 0; i < 3; i++) { log(await i); } return 'done'; }"
       " f().then(log);",
       "0|1|2|done => done"},
      {"const o = { async m() { return this === o; } }; o.m().then(v => log(v));"
       " class A { #x = 4; async get() { await null; return this.#x; } } new A().get().then(log);",
       "true|4 => done"},
      // Function declarations of async bodies close over the class's private names too.
      {"class A { #x = 4; async m() { function h(o) { return o.#x; } return h(this); }"
       " async *g() { function h(o) { return o.#x + 1; } yield h(this); } }"
       " new A().m().then(log); new A().g().next().then(r => log(r.value));",
       "4|5 => done"},
      {"const p = Promise.resolve(1); p.constructor = function () { throw 'ctor'; };"
       " (async () => log('awaited', await p))();",
       "awaited 1 => done"},
  });
}

// Async bodies read and write their bindings by resolved position (checked against lookup
// by name): the records stay the same across every await and yield.
// The refusals of positions the stepper does not take apart name the keyword written there.
TEST(AsyncFunctions, RefusalsNameTheKeywordUsed) {
  const std::string report = " f().catch(e => log(e.name + ': ' + e.message));";
  auto row = [&](const char* body) {
    return "async function f() { " + std::string(body) + " }" + report;
  };
  const std::string statement =
      "SyntaxError: await in this statement position is not yet supported (a later increment) "
      "=> done";
  const std::string expression =
      "SyntaxError: await in this expression position is not yet supported => done";
  check({
      {row("let x = null; x ??= await 1;").c_str(),
       "SyntaxError: await in the right-hand side of a logical assignment is not yet supported (a "
       "later increment) => done"},
      {row("for (let i = await 0;;) {}").c_str(), statement.c_str()},
      {row("for (;; await 0) { break; }").c_str(), statement.c_str()},
      {row("let x; do {} while (await x);").c_str(), statement.c_str()},
      {row("with (await {}) {}").c_str(), statement.c_str()},
      {row("with ({}) { await 1; }").c_str(), statement.c_str()},
      {row("switch (1) { case await 1: }").c_str(),
       "SyntaxError: await in a `switch` case test is not yet supported (a later increment) => "
       "done"},
      {row("l: while (await 0) {}").c_str(),
       "SyntaxError: await in a loop test is not yet supported (a later increment) => done"},
      {row("String.raw`${await 1}`;").c_str(), expression.c_str()},
      // Destructuring defaults and class element keys run whole, where the `await` is met.
      {row("let x; const {a = await x} = {};").c_str(), expression.c_str()},
      {row("let x; const [a = await x] = [];").c_str(), expression.c_str()},
      {row("let a; ({a = await 1} = {});").c_str(), expression.c_str()},
      {row("for (const {a = await 1} of [{}]) {}").c_str(), expression.c_str()},
      {row("class C { [await 1]() {} }").c_str(), expression.c_str()},
      // A statement refused once is refused again from the lowering's memory, with its text.
      {"async function f() { let x; x ??= await 1; } f().catch(e => log(e.message));"
       " f().catch(e => log(e.message));",
       "await in the right-hand side of a logical assignment is not yet supported (a later "
       "increment)|await in the right-hand side of a logical assignment is not yet supported (a "
       "later increment) => done"},
      // An async generator names whichever keyword comes first.
      {"async function* g() { let x; x ??= await 1; } g().next().catch(e => log(e.message));",
       "await in the right-hand side of a logical assignment is not yet supported (a later "
       "increment) => done"},
      {"async function* g() { for (let i = 0; i < (yield 1); await 2) {} }"
       " g().next().catch(e => log(e.message));",
       "yield in this statement position is not yet supported (a later increment) => done"},
      {"async function* g() { for (let i = 0; i < (await 1); yield 2) {} }"
       " g().next().catch(e => log(e.message));",
       "await in this statement position is not yet supported (a later increment) => done"},
  });
}

TEST(AsyncFunctions, ResolvedBindingsAcrossAwaits) {
  check({
      {"async function f(a) { let x = a; var y = 0; for (let i = 0; i < 3; i++) {"
       " x += await i; y = x; } const k = () => x + y; return k(); } f(10).then(v => log(v));",
       "26 => done"},
      // Two calls of one body interleave, each with its own records.
      {"async function f(tag, n) { let s = tag; for (let i = 0; i < n; i++) { await null;"
       " s += i; } log(s); } f('a', 2); f('b', 3);",
       "a01|b012 => done"},
      {"async function f() { let a = 1; try { let b = await 2; throw a + b; } catch (e) {"
       " let c = await e; log('c', c + a); } finally { let d = await 'd'; log(d, a); } } f();",
       "c 4|d 1 => done"},
      // Assignment leaves write by position, a shadowing block by its own.
      {"async function f() { let x = 0; x = await 5; { let x = await 7; log(x); } log(x); } f();",
       "7|5 => done"},
      {"const f = async (a) => { let b = a; await null; b += a; return b; }; f(4).then(log);",
       "8 => done"},
      // for await heads with destructuring, closures per iteration, a sync source.
      {"async function* src() { yield [1, 'x']; yield [2, 'y']; }"
       " async function f() { let fs = []; let total = 0; for await (const [n, s] of src()) {"
       " total += n; fs.push(() => s + n); } for await (let v of [total]) { total += v; }"
       " log(total, fs.map(g => g()).join()); } f();",
       "6 x1,y2 => done"},
      // A lexical head that awaits: looked up by name, the body by position.
      {"async function f(a) { let s = ''; for (const k of [a, await 'b']) { s += k; await k; }"
       " log(s); } f('a');",
       "ab => done"},
      // Async generators between awaits and yields.
      {"async function* g(n) { let acc = 0; for (let i = 0; i < n; i++) { acc += await i;"
       " yield acc; } return acc; } (async () => { let out = []; for await (const v of g(4))"
       " out.push(v); log(out.join()); })();",
       "0,1,3,6 => done"},
      // A resource whose disposal reads a binding initialised after an await.
      {"async function f() { { let n; await using r = { async [Symbol.asyncDispose]() {"
       " log('disposed', n); } }; n = await 1; log('n', n); } } f();",
       "n 1|disposed 1 => done"},
  });
}

TEST(AsyncGenerators, RequestsAndStates) {
  check({
      // Queued requests are answered in order.
      {"async function* g() { yield 1; yield 2; }"
       " const it = g(); it.next().then(r => log(r.value, r.done));"
       " it.next().then(r => log(r.value, r.done)); it.next().then(r => log(r.value, r.done));",
       "1 false|2 false|undefined true => done"},
      // Yielded promises are awaited; a rejection is thrown at the yield.
      {"async function* g() { yield Promise.resolve(5); try { yield Promise.reject('no'); }"
       " catch (e) { yield 'caught ' + e; } }"
       " const it = g(); it.next().then(r => log(r.value));"
       " it.next().then(r => log(r.value));",
       "5|caught no => done"},
      // return and throw at the start, at a yield and after the end.
      {"async function* g() { try { yield 1; } finally { log('finally'); } }"
       " const a = g(); a.return(7).then(r => log('start return', r.value, r.done));"
       " const b = g(); b.throw('t').catch(e => log('start throw', e));"
       " b.next().then(r => log('after throw', r.done));"
       " const c = g(); c.next(); c.return(8).then(r => log('yield return', r.value, r.done));"
       " const d = g(); d.next(); d.throw('x').catch(e => log('yield throw', e));"
       " d.next().then(r => log('done', r.done)); d.return(9).then(r => log('end return', "
       "r.value));",
       "start throw t|after throw true|finally|start return 7 true|finally|yield throw x|done "
       "true|yield return 8 true|end return 9 => done"},
      // return(v) at the start awaits v.
      {"async function* g() {} g().return(Promise.resolve('p')).then(r => log(r.value));"
       " g().return(Promise.reject('bad')).catch(e => log('rejected', e));",
       "p|rejected bad => done"},
      // `return e` awaits e where it returns.
      {"async function* g() { try { return Promise.reject('r'); } catch (e) { yield 'caught ' + e; "
       "} }"
       " const it = g(); it.next().then(r => log(r.value, r.done));",
       "caught r false => done"},
      {"async function* g() { yield 1; } g().next.call({}).catch(e => log(e.message));",
       "AsyncGenerator.prototype method called on incompatible receiver => done"},
  });
}

TEST(AsyncGenerators, YieldStarDelegates) {
  check({
      {"async function* inner() { yield 'a'; yield 'b'; return 'r'; }"
       " async function* outer() { const v = yield* inner(); yield v; }"
       " (async () => { for await (const x of outer()) log(x); })();",
       "a|b|r => done"},
      {"async function* outer() { yield* [Promise.resolve(1), 2]; }"
       " (async () => { for await (const x of outer()) log(x); })();",
       "1|2 => done"},
      {"const inner = { [Symbol.asyncIterator]() { return this; }, n: 0,"
       " next(v) { log('next', v); return Promise.resolve({ value: this.n++, done: this.n > 2 }); "
       "},"
       " return(v) { log('return', v); return { value: v, done: true }; } };"
       " async function* outer() { yield* inner; }"
       " const it = outer(); it.next('x').then(r => log(r.value)); it.next('y').then(r => "
       "log(r.value));"
       " it.return('z').then(r => log('ret', r.value, r.done));",
       "next undefined|next y|0|1|return z|ret z true => done"},
  });
}

TEST(AsyncGenerators, YieldStarThrowToDelegateWithoutThrow) {
  check({
      // The delegate is closed first: its `return` result is awaited before the TypeError.
      {"let settle; const inner = { [Symbol.asyncIterator]() { return this; },"
       " next() { return { value: 1, done: false }; },"
       " return() { log('return called'); return new Promise(r => { settle = r; }); } };"
       " async function* outer() { yield* inner; }"
       " const it = outer(); it.next().then(() => {"
       " it.throw('x').catch(e => log('rejected', e.constructor.name, e.message));"
       " Promise.resolve().then(() => { log('settling'); settle({}); }); });",
       "return called|settling|rejected TypeError The iterator does not provide a 'throw' method"
       " => done"},
      // A rejected close is thrown at the yield*, where the body's try sees it.
      {"const inner = { [Symbol.asyncIterator]() { return this; },"
       " next() { return { value: 1, done: false }; },"
       " return() { return Promise.reject('closing failed'); } };"
       " async function* outer() { try { yield* inner; } catch (e) { log('caught', e); } }"
       " const it = outer(); it.next().then(() => it.throw('x')).then(r => log(r.done));",
       "caught closing failed|true => done"},
      // The awaited close result must be an object.
      {"const inner = { [Symbol.asyncIterator]() { return this; },"
       " next() { return { value: 1, done: false }; }, return() { return Promise.resolve(5); } };"
       " async function* outer() { yield* inner; }"
       " const it = outer(); it.next().then(() => it.throw('x')).catch(e => log(e.message));",
       "iterator return result is not an object => done"},
      // No `return` either: the TypeError alone.
      {"const inner = { [Symbol.asyncIterator]() { return this; },"
       " next() { return { value: 1, done: false }; } };"
       " async function* outer() { yield* inner; }"
       " const it = outer(); it.next().then(() => it.throw('x')).catch(e => log(e.message));",
       "The iterator does not provide a 'throw' method => done"},
      // A sync delegate is closed synchronously; its close error, or the TypeError, follows.
      {"const sync = { [Symbol.iterator]() { return this; },"
       " next() { return { value: 1, done: false }; }, return() { log('sync return'); return {}; } "
       "};"
       " async function* outer() { yield* sync; }"
       " const it = outer(); it.next().then(() => it.throw('x')).catch(e => "
       "log(e.constructor.name));",
       "sync return|TypeError => done"},
      {"const sync = { [Symbol.iterator]() { return this; },"
       " next() { return { value: 1, done: false }; }, return() { throw 'close threw'; } };"
       " async function* outer() { try { yield* sync; } catch (e) { log('caught', e); } }"
       " const it = outer(); it.next().then(() => it.throw('x')).then(r => log(r.done));",
       "caught close threw|true => done"},
  });
}

TEST(AsyncGenerators, ReturnAwaitsInsideStatementsWithoutYield) {
  check({
      // The rejection of the returned promise is thrown inside the try.
      {"async function* g() { try { return Promise.reject('r'); } catch (e) { log('caught', e);"
       " return 'after'; } }"
       " g().next().then(r => log(r.value, r.done));",
       "caught r|after true => done"},
      // finally, a for-of loop's close and a using block's disposal run after the await.
      {"const t = { then(res) { log('then'); res(3); } };"
       " async function* g() { try { return t; } finally { log('finally'); } }"
       " g().next().then(r => log(r.value, r.done));",
       "then|finally|3 true => done"},
      {"const t = { then(res) { log('then'); res(4); } };"
       " const src = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; },"
       " return() { log('closed'); return {}; } }; } };"
       " async function* g() { for (const x of src) { return t; } }"
       " g().next().then(r => log(r.value, r.done));",
       "then|closed|4 true => done"},
      {"const t = { then(res) { log('then'); res(5); } };"
       " async function* g() { { using r = { [Symbol.dispose]() { log('disposed'); } }; return t; "
       "} "
       "}"
       " g().next().then(r => log(r.value, r.done));",
       "then|disposed|5 true => done"},
      {"async function* g() { l: switch (1) { case 1: try { return Promise.reject('s'); }"
       " catch (e) { log('caught', e); break l; } } return 'end'; }"
       " g().next().then(r => log(r.value, r.done));",
       "caught s|end true => done"},
      // A bare `return;` and a return in a plain block are unchanged.
      {"async function* g(x) { if (x) { return; } else { return x + 1; } }"
       " g(0).next().then(r => log(r.value, r.done)); g(1).next().then(r => log(r.value, r.done));",
       "undefined true|1 true => done"},
  });
}

TEST(ForAwait, SourcesBreakAndClosing) {
  check({
      {"async function* g() { yield 1; yield 2; }"
       " (async () => { for await (const x of g()) log(x); log('end'); })();",
       "1|2|end => done"},
      // Sync sources: each value is awaited.
      {"(async () => { for await (const x of [Promise.resolve('a'), 'b']) log(x); })();",
       "a|b => done"},
      // break closes the iterator and awaits its return.
      {"const src = { [Symbol.asyncIterator]() { return { next() { return Promise.resolve({ value: "
       "1, done: false }); },"
       " return() { log('return'); return Promise.resolve({}); } }; } };"
       " (async () => { for await (const x of src) { log(x); break; } log('after'); })();",
       "1|return|after => done"},
      {"const src = { [Symbol.asyncIterator]() { return { next() { return Promise.resolve({ value: "
       "1, done: false }); },"
       " return() { return 5; } }; } };"
       " (async () => { try { for await (const x of src) break; } catch (e) { log(e.message); } "
       "})();",
       "iterator return result is not an object => done"},
      // A throw keeps its own error; the iterator is still closed.
      {"const src = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false "
       "}; },"
       " return() { log('closed'); throw 'from return'; } }; } };"
       " (async () => { try { for await (const x of src) throw 'body'; } catch (e) { log(e); } "
       "})();",
       "closed|body => done"},
      // A throwing source reaches the catch; its iterator is not closed.
      {"const src = { [Symbol.asyncIterator]() { return { next() { return Promise.reject('next "
       "failed'); },"
       " return() { log('never'); } }; } };"
       " (async () => { try { for await (const x of src); } catch (e) { log(e); } })();",
       "next failed => done"},
      // A rejected value of a sync source closes the sync iterator.
      {"const src = { [Symbol.iterator]() { return { next() { return { value: Promise.reject('v'), "
       "done: false }; },"
       " return() { log('sync closed'); return {}; } }; } };"
       " (async () => { try { for await (const x of src); } catch (e) { log(e); } })();",
       "sync closed|v => done"},
  });
}

TEST(AsyncDisposal, AwaitUsingAndAsyncDisposableStack) {
  check({
      {"(async () => { { await using a = { async [Symbol.asyncDispose]() { log('a'); } },"
       " b = { [Symbol.dispose]() { log('b'); } }; log('body'); } log('after'); })();",
       "body|b|a|after => done"},
      {"(async () => { const s = new AsyncDisposableStack();"
       " s.defer(async () => { log('first added'); });"
       " s.defer(() => { log('second added'); return Promise.resolve(); });"
       " await s.disposeAsync(); log(s.disposed); })();",
       "second added|first added|true => done"},
      {"(async () => { const s = new AsyncDisposableStack();"
       " s.defer(() => { throw 'one'; }); s.defer(async () => { throw 'two'; });"
       " try { await s.disposeAsync(); } catch (e) { log(e.constructor.name, e.error, "
       "e.suppressed); } })();",
       "SuppressedError one two => done"},
      {"try { AsyncDisposableStack(); } catch (e) { log(e.message); }"
       " AsyncDisposableStack.prototype.disposeAsync.call({}).catch(e => log(e.message));",
       "Constructor AsyncDisposableStack requires 'new'|receiver is not a AsyncDisposableStack "
       "=> done"},
      {"({ return() { log('ret'); return 1; } })[Symbol.asyncDispose] === undefined;"
       " const ai = Object.getPrototypeOf(Object.getPrototypeOf(async function* () {}.prototype));"
       " ai[Symbol.asyncDispose].call({ return(v) { log('return', v); return 1; } }).then(v => "
       "log('done', v));",
       "return undefined|done undefined => done"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
