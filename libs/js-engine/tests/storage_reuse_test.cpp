// Storage that no script value can reach again is reused instead of kept: the record of a
// `for (let …)` iteration that nothing retained serves the next iteration in place of a
// copy; the built-in array, String, Map and Set iterators give for-of, spread and
// destructuring their values without result objects; array patterns over values whose
// iterator is the built-in array iterator keep its cursor without making it, and take the
// entries of built-in iterators without making their arrays. Each case runs with the
// shortcut and without it: both runs must give the expected text and charge the same number
// of steps, and under step ceilings that stop them part way both must stop at the same step.
// The cases are the ones where something could still see the storage (closures made in the
// head, the test, the update or the body, generators suspended in the body, classes,
// replaced iteration methods, `return` on the iterator's chain, getters, proxies, the depth
// limit), which must keep or make it exactly as the general path does.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

void set_record_reuse(Interpreter& in, bool on) { in.reuse_records = on; }
void set_iteration_paths(Interpreter& in, bool on) { in.iteration_fast_paths = on; }

TEST(RecordReuse, IterationsThatSomethingSawKeepTheirRecords) {
  check_switched(
      {
          // Closures made in some iterations only, in a nested block, in a class.
          {"var fs = []; for (let i = 0; i < 6; i++) { if (i % 2) fs.push(() => i); }"
           " for (let j = 0; j < 3; j++) { let k = j * 10; fs.push(function () { return k + j; }); "
           "}"
           " for (let c = 0; c < 2; c++) { class C { m() { return c; } } fs.push(() => new "
           "C().m()); }"
           " fs.map(f => f()).join()",
           "1,3,5,0,11,22,0,1"},
          // A closure made in the head sees the first record; closures made in the test and
          // the update see the iteration's own.
          {"var out = [], fs = []; for (let i = 0, f = () => i; i < 3; i++) out.push(f(), i);"
           " for (let i = 0; fs.push(() => i) < 3; i++) {}"
           " for (let i = 0; i < 3; fs.push(() => i), i++) {}"
           " out.join() + '|' + fs.map(f => f()).join()",
           "0,0,0,1,0,2|0,1,2,1,2,3"},
          // continue, break and labels, with closures kept on the way out.
          {"var fs = []; outer: for (let i = 0; i < 4; i++) { for (let j = 0; j < 4; j++) {"
           " if (j === 1) continue; if (j === 3) continue outer; if (i === 2) break outer;"
           " fs.push(() => i * 10 + j); } } fs.map(f => f()).join()",
           "0,2,10,12"},
          // A generator suspended in the body, and one that hands out closures.
          {"function* g() { for (let i = 0; i < 3; i++) { const d = i * 2; yield d; } }"
           " function* h() { for (let i = 0; i < 3; i++) yield () => i; }"
           " [...g()].join() + '|' + [...h()].map(f => f()).join()",
           "0,2,4|0,1,2"},
          // Records a call made and kept: an arguments object, a nested function declared in
          // the loop body, a catch parameter.
          {"function f() { var out = []; for (let i = 0; i < 3; i++) {"
           " function k() { return i + arguments.length; } out.push(k);"
           " try { throw i; } catch (e) { out.push(() => e * 100); } }"
           " return out.map(x => x()).join(); } f(1, 2)",
           "0,0,1,100,2,200"},
          // A const head has one record; a let head updated in the body.
          {"var fs = []; for (const c = 5; fs.length < 2;) fs.push(() => c);"
           " for (let i = 0; i < 6; i += 2) { i++; fs.push(() => i); } fs.map(f => f()).join()",
           "5,5,1,4"},
      },
      set_record_reuse);
}

// A call-only arrow made again once the records that held the last one are gone is that
// one again; while a record holding it lives (recursion, a closure that kept its record, a
// generator suspended in it), a new one is made.
TEST(RecordReuse, CallOnlyArrowsMadeAgain) {
  check_switched(
      {
          {"var s = 0; for (let i = 0; i < 5; i++) { const f = (x) => x * i; s += f(2); }"
           " function g(n) { const add = (m) => m + n; return add(1) + add(2); }"
           " [s, g(1), g(5), g(1)].join()",
           "20,5,13,5"},
          // Recursion through the function that makes it, and closures that call it later.
          {"function g(n) { const f = () => n; return n > 0 ? g(n - 1) * 10 + f() : f(); }"
           " var later = []; for (let i = 0; i < 3; i++) { const f = () => i * 2;"
           " later.push(() => f()); f(); } [g(3), later.map(h => h()).join('')].join()",
           "123,024"},
          // A generator suspended in the arrow's block, and one that calls it after the loop.
          {"function* gen() { for (let i = 0; i < 3; i++) { const f = () => i + 1; yield f;"
           " } } var fs = [...gen()]; function run() { var out = []; for (let i = 0; i < 3;"
           " i++) { const f = (k) => k + i; out.push(f(10)); } return out.join(); }"
           " [fs.map(f => f()).join(''), run(), run()].join('|')",
           "123|10,11,12|10,11,12"},
          // Escaping arrows keep their identity; `this` and arguments of the enclosing call.
          {"var kept = []; for (let i = 0; i < 3; i++) { const f = () => i; kept.push(f); }"
           " function m() { const f = () => this.v + arguments.length; return f(); }"
           " [kept[0] === kept[1], kept.map(k => k()).join(''), m.call({ v: 5 }, 1, 2)].join()",
           "false,012,7"},
      },
      set_record_reuse);
}

TEST(RecordReuse, StepCeilingsStopAtTheSameStep) {
  const std::string source =
      "var fs = [], s = 0; for (let i = 0; i < 8; i++) { const x = i * 2; s += x;"
      " if (i === 5) fs.push(() => i + x); } s + fs[0]()";
  check_switched_ceilings(source, set_record_reuse, "71");
}

void set_planned_records(Interpreter& in, bool on) { in.planned_records = on; }

// Records of blocks and of for-in and for-of iterations start as their scope's first record
// did once declared, and lexical declarations write their binding by its place; dead zones,
// constants, classes, functions declared in blocks and destructuring behave alike.
TEST(PlannedRecords, BlocksAndIterationsStartAsDeclared) {
  check_switched(
      {
          {"var out = []; for (var i = 0; i < 3; i++) { try { out.push(x); } catch (e) {"
           " out.push(e.constructor.name); } let x = i; const y = x * 2; class K {"
           " m() { return y; } } out.push(new K().m()); { let x = 'in'; out.push(x); } }"
           " out.join()",
           "ReferenceError,0,in,ReferenceError,2,in,ReferenceError,4,in"},
          {"var out = []; for (var i = 0; i < 3; i++) { const c = i; try { c = 5; } catch (e) {"
           " out.push(e.constructor.name); } function h() { return c + i; } out.push(h());"
           " let [a, { b = a }] = [i, {}]; out.push(a + b); } out.join()",
           "TypeError,0,0,TypeError,2,2,TypeError,4,4"},
          {"var out = []; for (const [k, v] of [[1, 2], [3, 4]]) out.push(k + v);"
           " for (let x of 'ab') { x += '!'; out.push(x); } for (const k in { p: 1, q: 2 })"
           " out.push(k); for (let { a, ...r } of [{ a: 1, b: 2 }]) out.push(a, Object.keys(r));"
           " try { for (const z of [z]) {} } catch (e) { out.push(e.constructor.name); }"
           " out.join()",
           "3,7,a!,b!,p,q,1,b,ReferenceError"},
          {"var fs = []; for (const v of [1, 2, 3]) { let w = v * 10; fs.push(() => v + w); }"
           " switch (1) { case 1: let s = 'sw'; fs.push(() => s); } fs.map(f => f()).join()",
           "11,22,33,sw"},
      },
      set_planned_records);
}

TEST(IterationPaths, BuiltinIteratorsWithoutResultObjects) {
  check_switched(
      {
          // Map, Set, String and Array iterators in for-of, spread and destructuring.
          {"var m = new Map([[1, 'a'], [2, 'b']]); var s = new Set([3, 3, 4]); var out = [];"
           " for (const k of m.keys()) out.push(k); for (const v of s) out.push(v);"
           " for (const e of m) out.push(e.join(':')); out.push(...m.values(), ...s.entries());"
           " const [x, y] = s; const [c, ...cs] = 'héllo'; out.push(x + y, c, cs.join(''),"
           " [...'ab'.matchAll(/./g)].length, Array.from(m.keys()).join('')); out.join()",
           "1,2,3,4,1:a,2:b,a,b,3,3,4,4,7,h,éllo,2,12"},
          // Entries added and deleted while iterating; an iterator taken apart step by step.
          {"var m = new Map([[1, 1], [2, 2]]); var out = []; for (const [k] of m) {"
           " out.push(k); if (k === 1) { m.delete(2); m.set(3, 3); } }"
           " var it = [5, 6].values(); const [p] = it; out.push(p, it.next().value,"
           " it.next().done); out.join()",
           "1,3,5,6,true"},
          // A replaced `next` on the prototype, and one on the iterator itself.
          {"var out = []; var proto = Object.getPrototypeOf(new Set().values());"
           " var saved = proto.next; var it = new Set([1, 2]).values();"
           " it.next = function () { var r = saved.call(this); out.push('own'); return r; };"
           " for (const v of { [Symbol.iterator]() { return it; } }) out.push(v);"
           " proto.next = function () { out.push('proto'); return { done: true }; };"
           " for (const v of new Set([7])) out.push(v); const [z] = [9]; out.push(z);"
           " proto.next = saved; out.join()",
           "own,1,own,2,own,proto,9"},
      },
      set_iteration_paths);
}

TEST(IterationPaths, ArrayPatternsWithoutIteratorObjects) {
  check_switched(
      {
          // Holes, defaults, rest, nesting, fewer and more values, assignment patterns.
          {"const [a, , b = 7, [c, d] = [3, 4], ...r] = [1, 2, undefined, undefined, 5, 6];"
           " let p = 1, q = 2; [p, q] = [q, p]; var o = {}; [o.x, ...o.y] = 'xyz';"
           " const [u, v] = [0]; [a, b, c, d, r.join(''), p, q, o.x, o.y.join(''), u, v].join()",
           "1,7,3,4,56,2,1,x,yz,0,"},
          // Getters on elements and on the array's chain, a proxy, arguments, a typed array
          // with the array iterator, an object that is not iterable.
          {"var log = []; var arr = [1, , 3]; Object.defineProperty(arr, 0, { get() {"
           " log.push('get0'); return 'g'; } }); Array.prototype[1] = 'proto';"
           " const [e0, e1, e2] = arr; delete Array.prototype[1];"
           " const [pp] = new Proxy([8], { get(t, k) { if (typeof k === 'string') log.push(k);"
           " return t[k]; } }); function args() { const [x, y] = arguments; return x + y; }"
           " var ta = new Uint8Array([4, 5]); ta[Symbol.iterator] = Array.prototype.values;"
           " const [t0, t1] = ta; var err; try { const [z] = {}; } catch (e) { err = e.message; }"
           " [e0, e1, e2, pp, args(2, 3), t0 + t1, err, log.join(':')].join()",
           "g,proto,3,8,5,9,object is not iterable,get0:length:0"},
          // `return` on the iterator's chain is called on a real array iterator that has
          // stepped as far as the pattern went; a getter `return` sees it too.
          {"var log = []; var IP = Object.getPrototypeOf(Object.getPrototypeOf([].values()));"
           " IP.return = function () { log.push(Object.prototype.toString.call(this),"
           " this.next().value); return {}; }; const [a] = [1, 2, 3]; const [b, c] = [4];"
           " delete IP.return; Object.defineProperty(Object.prototype, 'return', {"
           " get() { log.push('getter', this.next().value); }, configurable: true });"
           " const [d] = ['x', 'y']; delete Object.prototype.return; log.push(a, b, c, d);"
           " log.join()",
           "[object Array Iterator],2,getter,y,1,4,,x"},
          // A default that replaces %ArrayIteratorPrototype%.next part way, and an error of
          // a default that closes the iterator.
          {"var log = []; var AIP = Object.getPrototypeOf([].values()); var saved = AIP.next;"
           " const [a, b = (AIP.next = function () { log.push('mine'); return saved.call(this);"
           " }, 'dflt'), c] = [1, undefined, 3]; AIP.next = saved;"
           " AIP.return = function () { log.push('closed'); return {}; }; try {"
           " const [x = (() => { throw new Error('boom'); })()] = [undefined, 2]; } catch (e) {"
           " log.push(e.message); } delete AIP.return; [a, b, c, log.join()].join('|')",
           "1|dflt|3|mine,closed,boom"},
          // Entries of Map, Set and array iterators in for-of heads that take them apart.
          {"var out = []; var m = new Map([['a', 1], ['b', 2]]);"
           " for (const [k, v] of m) out.push(k + v); for (let [k] of m.entries()) out.push(k);"
           " var k2, v2; for ([k2, v2] of m) out.push(v2 + k2);"
           " for (var [i, x = 'd'] of ['p', undefined].entries()) out.push(i + x);"
           " for (const [s1, s2, s3] of new Set(['z']).entries()) out.push(s1 + s2 + s3);"
           " for (const [s1, s2] of new Set(['yx'])) out.push(s1 + s2);"
           " for (const [...all] of m) out.push(all.length);"
           " for (const [k] of m) { out.push(k); break; } out.join()",
           "a1,b2,a,b,1a,2b,0p,1d,zzundefined,yx,2,2,a"},
          // An entry that script code sees after all: a getter for Symbol.iterator on
          // Array.prototype receives it, a replaced `next` steps it.
          {"var log = [], m1 = new Map([[1, 2]]), m2 = new Map([[5, 6]]);"
           " var desc = Object.getOwnPropertyDescriptor(Array.prototype,"
           " Symbol.iterator); Object.defineProperty(Array.prototype, Symbol.iterator, {"
           " get() { log.push(Array.isArray(this) ? this.join('/') : '?');"
           " return desc.value; }, configurable: true });"
           " for (const [k, v] of m1) log.push(k + v);"
           " Object.defineProperty(Array.prototype, Symbol.iterator, desc);"
           " var AIP = Object.getPrototypeOf([].values()); var saved = AIP.next;"
           " AIP.next = function () { var r = saved.call(this); log.push('n' + r.value);"
           " return r; }; for (const [k] of m2) log.push(k); AIP.next = saved;"
           " log.join()",
           "1/2,3,n5,5"},
          // The depth limit is met at the same call whichever path steps the iterator.
          {"var n = 0; function f() { n++; const [a] = [n]; return f(); }"
           " try { f(); } catch (e) { n + ' ' + e.constructor.name }",
           "512 RangeError"},
      },
      set_iteration_paths);
}

TEST(IterationPaths, StepCeilingsStopAtTheSameStep) {
  const std::string source =
      "var m = new Map([[1, 'a'], [2, 'b']]), out = []; for (const [k, v] of m) out.push(k + v);"
      " const [a, , ...r] = 'wxyz'; for (const x of new Set([5, 6])) out.push(x);"
      " let p, q; [p, q = 'd'] = [a]; out.push(...m.keys(), r.join(''), p + q); out.join()";
  check_switched_ceilings(source, set_iteration_paths, "1a,2b,5,6,1,2,yz,wd");
}

void set_native_paths(Interpreter& in, bool on) { in.native_fast_paths = on; }

/// `source` gives the same text with the direct paths of the natives and without them.
void check_same_text(const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(run_switched(source, set_native_paths, true).text, expected) << source;
    EXPECT_EQ(run_switched(source, set_native_paths, false).text, expected) << source;
  }
}

// shift and unshift of a plain Array move its elements as a block when moving them one by
// one could run no script code and meet no refusal; everywhere else they take the general
// path. Both give the same arrays.
TEST(Queues, ShiftAndUnshiftGiveTheGeneralPathsArrays) {
  check_same_text({
      // Queues both ways, holes moving with the elements, strings kept alive.
      {"var q = []; for (var i = 0; i < 50; i++) { q.push('s' + i); if (i % 3) q.shift(); }"
       " var h = [1, , 3]; var x = h.shift(); var u = [, 2]; u.unshift('a', undefined, 'c');"
       " [q.length, q[0], q[q.length - 1], x, h.length, 0 in h, 1 in h, u.length, 1 in u,"
       " 3 in u, u.join('-'), [].shift(), [5].unshift()].join()",
       "17,s33,s49,1,2,false,true,5,true,false,a--c--2,,1"},
      // Unshift and pop as a queue, elements added in front past the room kept there.
      {"var q = []; for (var i = 0; i < 40; i++) q.unshift(i, -i); var s = 0;"
       " while (q.length > 5) s += q.pop(); [s, q.join()].join('|')",
       "-37|39,-39,38,-38,37"},
      // An index on the chain is read for the hole and written where the hole moves.
      {"var log = ''; Object.defineProperty(Array.prototype, 1, { get() { log += 'get:';"
       " return 'p'; }, set(v) { log += 'set ' + v + ':'; }, configurable: true });"
       " var a = [0, , 2]; var f = a.shift(); var b = [, 1]; b.unshift(9);"
       " delete Array.prototype[1]; [f, a.length, a[0], a[1], b.length, b[0], b[2], log].join()",
       "0,2,p,,3,9,1,get:set 2:"},
      // Frozen, sealed, non-extensible arrays, a read-only length, accessor elements.
      {"var out = []; function t(a, op) { try { op(a); out.push(a.length); } catch (e) {"
       " out.push(e.constructor.name, a.length); } }"
       " t(Object.freeze([1, 2]), a => a.shift()); t(Object.seal([1, 2]), a => a.unshift(0));"
       " t(Object.preventExtensions([1, , 3]), a => a.shift());"
       " var ro = [1, 2]; Object.defineProperty(ro, 'length', { writable: false });"
       " t(ro, a => a.shift()); var acc = [1, 2, 3]; Object.defineProperty(acc, 0, {"
       " get() { out.push('g'); return 7; }, set(v) { out.push('s' + v); }, configurable: true });"
       " out.push(acc.shift());"
       " out.push(acc.join()); out.join()",
       "TypeError,2,TypeError,2,TypeError,3,TypeError,2,g,s2,7,g,7,3"},
      // Subclasses, array-likes, arguments, and the length limit.
      {"class Q extends Array {} var q = Q.from([1, 2, 3]); q.shift(); q.unshift(0);"
       " var like = { length: 2, 0: 'a', 1: 'b' }; Array.prototype.shift.call(like);"
       " function f() { Array.prototype.unshift.call(arguments, 'z'); return arguments[0]"
       " + arguments.length; } var big = new Array(1048576); var err;"
       " try { big.unshift(1); } catch (e) { err = e.constructor.name; }"
       " [q.join(), q instanceof Q, like.length, like[0], f(1), err, big.length].join()",
       "0,2,3,true,1,b,z2,RangeError,1048576"},
  });
}

// The steps one shift or unshift charges on the direct path do not grow with the length.
TEST(Queues, StepsDoNotGrowWithTheLength) {
  auto cost = [](int length, const char* op) {
    std::string build =
        "var a = []; for (var i = 0; i < " + std::to_string(length) + "; i++) a.push(i);";
    uint64_t without = run_switched(build, set_native_paths, true).steps;
    return run_switched(build + op, set_native_paths, true).steps - without;
  };
  for (const char* op : {" a.shift();", " a.unshift(1, 2);"}) {
    EXPECT_EQ(cost(10, op), cost(5000, op)) << op;
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
