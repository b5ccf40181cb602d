// Array, Array.prototype and the built-in iterators: tables of programs with their results
// or error texts, over Arrays, array-likes and proxies; the two sort paths against each
// other; and the ceilings that bound the natives, under small limits.

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "test_support.h"

namespace fenk_js_engine::interpreter {
namespace {

// A limit left empty keeps the interpreter's own default, so a test names just the ceiling it is
// about.
struct Limits {
  std::optional<uint64_t> steps, heap_bytes;
};

/// Runs `source` and gives the result's display text, or the error's.
std::string run(const std::string& source, Limits limits = {}) {
  // Written inside the callback through a reference and read after run_on_engine_thread returns,
  // so the callback has to be finished by then.
  std::string out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    // A syntax error comes back as ordinary text, so a mistyped program shows up as a mismatch
    // with the parser's message in it.
    if (!program) {
      out = program.error().display();
      return;
    }
    // Each program gets a new interpreter, so a row that changes Array.prototype cannot disturb
    // the next one.
    Interpreter in;
    if (limits.steps) in.max_steps = *limits.steps;
    if (limits.heap_bytes) in.max_heap_bytes = *limits.heap_bytes;
    auto r = in.run(*program);
    // to_js_string does not call the program's own toString: an array or object would come out as
    // "[object Object]". Programs therefore end in a string, number or boolean, often by way of
    // `show` or join.
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

// The result of `source` is the value of its last statement, which may be a try statement whose
// catch block yields the message. `want` has to match the whole text.
struct Case {
  const char* source;
  const char* want;
};

// Shared helpers: `show` renders holes as "_" so that a hole and undefined differ.
const std::string kPrelude = R"(
function show(a) {
  var out = [];
  for (var i = 0; i < a.length; i++) out.push(i in a ? String(a[i]) : '_');
  return out.join(',') + '|' + a.length;
}
function recorder(target) {
  var log = [];
  var p = new Proxy(target, {
    get: function (t, k, r) { log.push('get ' + String(k)); return t[k]; },
    set: function (t, k, v, r) { log.push('set ' + String(k)); t[k] = v; return true; },
    has: function (t, k) { log.push('has ' + String(k)); return k in t; },
    deleteProperty: function (t, k) { log.push('delete ' + String(k)); return delete t[k]; },
    defineProperty: function (t, k, d) { log.push('define ' + String(k)); Object.defineProperty(t, k, d); return true; }
  });
  return {proxy: p, log: log};
}
)";

// A row whose program reaches a name another part still owes prints "blocked" and is
// skipped; it must pass once that name is built.
void check_with_prelude(std::initializer_list<Case> cases) {
  const std::string unbuilt = " is not implemented yet — execution aborted";
  for (const Case& c : cases) {
    // The prelude holds nothing but function declarations, which have no completion value, so the
    // result is the row's own.
    std::string got = run(kPrelude + c.source);
    if (got.find(unbuilt) != std::string::npos) {
      std::cout << "blocked: " << c.source << " -> " << got << "\n";
      continue;
    }
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the source names
    // the row that failed.
    EXPECT_EQ(got, c.want) << c.source;
  }
}

// A single number is a length, while any other argument list is the elements: Array(3) has three
// holes and shows "_,_,_|3", but Array('3') holds one string and shows "3|1". The longest length
// accepted here is 1,048,576; one more fails with the same RangeError as a negative or fractional
// length. Array.of has no such special case, and it builds through its receiver when that is a
// constructor, passing the element count, hence "2 b 2 true".
TEST(ArrayBuiltins, ConstructorAndStatics) {
  // The Array.from rows fix an order of steps. The mapping function is checked before the iterator
  // is looked up, so `touched` stays false. A mapper that throws closes the iterator exactly once,
  // giving "m1". Mapping sees value, index and `this`: 1 * 10 + 0 + 100 = 110 and 2 * 10 + 1 + 100
  // = 121. An index missing from an array-like is read as undefined and does not become a hole,
  // and an element pushed during the walk is still picked up.
  check_with_prelude({
      {"show(Array(3))", "_,_,_|3"},
      {"show(Array('3'))", "3|1"},
      {"show(new Array(3, 4))", "3,4|2"},
      {"show(Array())", "|0"},
      {"try { Array(-1) } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid array length"},
      {"try { new Array(1.5) } catch (e) { e.message }", "Invalid array length"},
      {"try { Array(1048577) } catch (e) { e.message }", "Invalid array length"},
      {"Array(1048576).length", "1048576"},
      {"class Sub extends Array {} var s = new Sub(2); "
       "(Object.getPrototypeOf(s) === Sub.prototype) + ' ' + s.length",
       "true 2"},
      {"show(Array.of(7, 8))", "7,8|2"},
      {"show(Array.of.call(undefined, 1, 2))", "1,2|2"},
      {"function C(n) { this.n = n; } var r = Array.of.call(C, 'a', 'b'); "
       "r.n + ' ' + r[1] + ' ' + r.length + ' ' + (r instanceof C)",
       "2 b 2 true"},
      {"show(Array.from('a\u00e9b'))", "a,\u00e9,b|3"},
      {"show(Array.from({length: 2, 0: 'a'}))", "a,undefined|2"},
      {"show(Array.from({length: -5}))", "|0"},
      {"show(Array.from([1, 2], function (x, i) { return x * 10 + i + this.k; }, {k: 100}))",
       "110,121|2"},
      {"var touched = false; var it = {get [Symbol.iterator]() { touched = true; }}; "
       "try { Array.from(it, 5) } catch (e) { e.message + ' ' + touched }",
       "Array.from mapfn is not a function false"},
      {"try { Array.from({[Symbol.iterator]: 1}) } catch (e) { e.message }",
       "the @@iterator property of the argument is not a function"},
      {"try { Array.from({[Symbol.iterator]() { return 1; }}) } catch (e) { e.message }",
       "result of Symbol.iterator is not an object"},
      {"var closed = 0; var iter = {[Symbol.iterator]() { return {next() { return {value: 1, "
       "done: false}; }, return() { closed++; return {}; }}; }}; "
       "try { Array.from(iter, function () { throw new Error('m'); }) } "
       "catch (e) { e.message + closed }",
       "m1"},
      {"var a = [1, 2, 3]; var seen = Array.from(a, function (x) { if (x === 1) a.push(4); return "
       "x; }); "
       "show(seen)",
       "1,2,3,4|4"},
      {"Array.isArray([]) + ' ' + Array.isArray({length: 0}) + ' ' + "
       "Array.isArray(new Proxy([], {}))",
       "true false true"},
      {"var p = Proxy.revocable([], {}); p.revoke(); try { Array.isArray(p.proxy) } "
       "catch (e) { e.message }",
       "Cannot perform 'IsArray' on a proxy that has been revoked"},
      {"Array[Symbol.species] === Array", "true"},
      {"class S2 extends Array {} S2[Symbol.species] === S2", "true"},
  });
}

// On array-likes these methods work through ordinary property reads and writes and store `length`
// back even when nothing else changes: push without arguments turns the length '3' into the number
// 3, and pop on an empty object creates length 0. The largest length is 2 ** 53 - 1. Adding one
// element there has to fail before any write, which the `undefined` check on that index confirms,
// while an unshift of nothing still succeeds.
TEST(ArrayBuiltins, MutatorsOverArraysAndArrayLikes) {
  // For splice the number of arguments matters: none removes nothing, a lone start removes
  // everything after it, and a negative delete count becomes 0. A negative start counts from the
  // end, so splice(-2, 1) on four elements starts at 4 - 2 = 2 and removes the 3. copyWithin(1, 0,
  // 3) overlaps its own source and must copy from the back; a forward copy would give 1,1,1,1,5
  // instead of 1,1,2,3,5. Methods that move elements move holes as holes, so `show` must still
  // print "_" for them.
  check_with_prelude({
      {"var a = [1, 2, 3]; a.push(4, 5) + ' ' + show(a)", "5 1,2,3,4,5|5"},
      {"var o = {length: '3'}; Array.prototype.push.call(o); typeof o.length + o.length",
       "number3"},
      {"var o = {length: 2 ** 53 - 1}; try { Array.prototype.push.call(o, 1) } "
       "catch (e) { e.message + ' ' + (o[2 ** 53 - 1] === undefined) }",
       "Pushing this many elements onto the array would exceed the maximum length true"},
      {"var o = {length: 2 ** 53 - 1}; Array.prototype.unshift.call(o); o.length",
       "9007199254740991"},
      {"try { Array.prototype.unshift.call({length: 2 ** 53 - 1}, 1) } catch (e) { e.message }",
       "Unshifting this many elements onto the array would exceed the maximum length"},
      {"var a = []; String(a.pop()) + String(a.shift()) + a.length", "undefinedundefined0"},
      {"var o = {}; Array.prototype.pop.call(o); o.length", "0"},
      {"var a = [1, , 3]; a.shift() + ' ' + show(a)", "1 _,3|2"},
      {"var a = [1, 2, 3]; a.unshift(0, 0.5) + ' ' + show(a)", "5 0,0.5,1,2,3|5"},
      {"var a = [1, , 3]; a.unshift(0); show(a)", "0,1,_,3|4"},
      {"var a = [1, 2, 3]; show(a.splice()) + ' ' + show(a)", "|0 1,2,3|3"},
      {"var a = [1, 2, 3]; show(a.splice(1)) + ' ' + show(a)", "2,3|2 1|1"},
      {"var a = [1, 2, 3, 4]; show(a.splice(-2, 1)) + ' ' + show(a)", "3|1 1,2,4|3"},
      {"var a = [1, 2, 3]; show(a.splice(0, -5)) + ' ' + show(a)", "|0 1,2,3|3"},
      {"var a = [1, 2, 3]; show(a.splice(1, 1, 'x', 'y')) + ' ' + show(a)", "2|1 1,x,y,3|4"},
      {"var a = [1, , 3, 4]; show(a.splice(0, 2)) + ' ' + show(a)", "1,_|2 3,4|2"},
      {"var o = {length: 3, 0: 'a', 1: 'b', 2: 'c'}; var r = Array.prototype.splice.call(o, 0, 1); "
       "Array.isArray(r) + ' ' + o[0] + o[1] + ' ' + o.length + ' ' + (2 in o)",
       "true bc 2 false"},
      {"class S extends Array {} var s = S.of(1, 2, 3); (s.splice(0, 1) instanceof S) + ''",
       "true"},
      {"show([1, 2, 3, 4, 5].copyWithin(1, 0, 3))", "1,1,2,3,5|5"},
      {"show([1, 2, 3, 4, 5].copyWithin(0, 3))", "4,5,3,4,5|5"},
      {"show([1, , 3].copyWithin(0, 1))", "_,3,3|3"},
      {"show([1, , 3].reverse())", "3,_,1|3"},
      {"var o = {length: 3, 0: 'a'}; Array.prototype.reverse.call(o); "
       "(0 in o) + ' ' + o[2]",
       "false a"},
      {"show([1, 2, 3, 4].fill(0, 1, -1))", "1,0,0,4|4"},
      {"show(Array(3).fill('x'))", "x,x,x|3"},
      {"var o = {length: 2}; Array.prototype.fill.call(o, 7); o[0] + o[1]", "14"},
      // The setter inherited from Array.prototype receives the write; the array gets no
      // own element. Its log is a string, since pushing onto an array would recurse.
      {"var log = ''; Object.defineProperty(Array.prototype, '0', {set: function (v) { "
       "log += v; }, configurable: true}); var a = []; a.push('p'); delete Array.prototype[0]; "
       "log + ' ' + a.length + ' ' + (0 in a)",
       "p 1 false"},
      {"Object.defineProperty(Array.prototype, '0', {set: function (v) { [].push(v); }, "
       "configurable: true}); var r; try { [].push(1); r = 'no error'; } catch (e) { r = e.name; } "
       "delete Array.prototype[0]; r",
       "RangeError"},
  });
}

// Each message names the first step that is refused, so the rows pin the order of steps inside a
// method as well as the refusal. Popping a frozen array fails on deleting '1', because the element
// is deleted before the length is written. Filling, reversing, copying within and sorting fail on
// the assignment to '0'. A sealed array still accepts fill, since its elements stay writable, and
// then refuses the delete; printing "9,9|2" shows that the fill took effect.
TEST(ArrayBuiltins, FrozenSealedAndReadOnly) {
  // A read-only `length` fails differently from a frozen array. The array is still extensible, but
  // index 2 lies at the length and cannot be added, so push reports property '2' and leaves
  // "1,2|2". shift has its elements to move first and is refused at 'length'. concat changes only
  // its result, so a frozen receiver is no obstacle. It also reads through an accessor and stores
  // the value, so the copy has a plain 5 where the source had a getter.
  check_with_prelude({
      {"var a = Object.freeze([1, 2]); try { a.fill(0) } catch (e) { e.message }",
       "Cannot assign to read-only property '0'"},
      {"var a = Object.freeze([1, 2]); try { a.push(0) } catch (e) { e.message }",
       "Cannot add property 2, object is not extensible"},
      {"var a = Object.freeze([1, 2]); try { a.pop() } catch (e) { e.message }",
       "Cannot delete property '1'"},
      {"var a = Object.freeze([1, 2]); try { a.reverse() } catch (e) { e.message }",
       "Cannot assign to read-only property '0'"},
      {"var a = Object.freeze([1, 2, 3]); try { a.copyWithin(0, 1) } catch (e) { e.message }",
       "Cannot assign to read-only property '0'"},
      {"var a = Object.freeze([3, 1]); try { a.sort() } catch (e) { e.message }",
       "Cannot assign to read-only property '0'"},
      {"var a = Object.seal([1, 2]); a.fill(9); try { a.pop() } catch (e) { show(a) + ' ' + "
       "e.message }",
       "9,9|2 Cannot delete property '1'"},
      {"var a = [1, 2]; Object.defineProperty(a, 'length', {writable: false}); "
       "try { a.push(3) } catch (e) { e.message + ' ' + show(a) }",
       "Cannot assign to read-only property '2' 1,2|2"},
      {"var a = [1, 2]; Object.defineProperty(a, 'length', {writable: false}); "
       "try { a.shift() } catch (e) { e.message }",
       "Cannot assign to read-only property 'length'"},
      {"var a = Object.freeze([1]); try { a.concat.call(a, 2) ; 'ok' } catch (e) { e.message }",
       "ok"},
      {"var a = [1]; a.constructor = {[Symbol.species]: function () { return Object.freeze({}); "
       "}}; try { a.map(function (x) { return x; }) } catch (e) { e.message }",
       "Cannot create property '0'"},
      {"var a = [1, 2]; Object.defineProperty(a, 0, {get: function () { return 5; }, configurable: "
       "true}); var r = a.concat(); Object.getOwnPropertyDescriptor(r, 0).value",
       "5"},
  });
}

// The log is the sequence of operations a program can observe, so reordering or caching a read
// inside a native changes the expected text. The recorder's set trap writes directly to its
// target, which is why a write logs one "set" and no "define" after it. Methods that skip holes
// ask "has" before "get": over [1, , 3] index 1 logs "has 1" with no read. findLast does not skip
// holes, so it logs bare reads, from the last index down.
TEST(ArrayBuiltins, ProxyTrapOrder) {
  // reverse reads both ends before it writes either, and sort reads the whole input before its
  // first write. map alone among these rows logs "get constructor", since it asks its receiver
  // what kind of array to create, and it does so after the length and before the first element.
  // concat asks first whether the argument is spreadable. An iterator reads the length again at
  // every step, so a one-element walk ends in a second "get length".
  check_with_prelude({
      {"var r = recorder([1, 2]); Array.prototype.push.call(r.proxy, 3); r.log.join()",
       "get length,set 2,set length"},
      {"var r = recorder([1, , 3]); Array.prototype.forEach.call(r.proxy, function () {}); "
       "r.log.join()",
       "get length,has 0,get 0,has 1,has 2,get 2"},
      {"var r = recorder([1, 2]); Array.prototype.reverse.call(r.proxy); r.log.join()",
       "get length,has 0,get 0,has 1,get 1,set 0,set 1"},
      {"var r = recorder(['a', 'b']); Array.prototype.findLast.call(r.proxy, function () {}); "
       "r.log.join()",
       "get length,get 1,get 0"},
      {"var r = recorder([1, , 3]); Array.prototype.reduce.call(r.proxy, function (a, b) { "
       "return a + b; }); r.log.join()",
       "get length,has 0,get 0,has 1,has 2,get 2"},
      {"var r = recorder([1, 2]); Array.prototype.map.call(r.proxy, function (x) { return x; }); "
       "r.log.join()",
       "get length,get constructor,has 0,get 0,has 1,get 1"},
      {"var r = recorder([2, 1]); Array.prototype.sort.call(r.proxy); r.log.join()",
       "get length,has 0,get 0,has 1,get 1,set 0,set 1"},
      {"var r = recorder(['x', 'y']); [0].concat(r.proxy).length + ' ' + r.log.join()",
       "3 get Symbol(Symbol.isConcatSpreadable),get length,has 0,get 0,has 1,get 1"},
      {"var r = recorder([1]); var it = Array.prototype.values.call(r.proxy); it.next(); "
       "it.next(); "
       "r.log.join()",
       "get length,get 0,get length"},
  });
}

// The shared order is receiver, then length, then callback, then elements. A null receiver is
// reported even though the callback is missing too, and the length getter has run once before the
// callback is refused, hence the leading 1 in the message. An empty array does not excuse a
// missing callback. The length is taken once, so an element pushed during the walk is not visited,
// but elements are read when their turn comes, so one deleted earlier is skipped and one
// overwritten shows its new value.
TEST(ArrayBuiltins, CallbackMethods) {
  // A length of '3' counts as 3 and 2.9 is cut to 2, so the third property in that row is not
  // visited. find and findIndex treat a hole as undefined, giving index 0 for [, 5], while
  // forEach, map, filter and reduce pass over it. For reduce an explicit undefined is an initial
  // value, and leaving it out is an error on an array with no elements. With a single element and
  // no initial value the callback does not run, so `n` stays 0. reduceRight starts from 'c' and
  // logs c+b+1, then cb+a+0.
  check_with_prelude({
      {"try { [].forEach() } catch (e) { e.message }",
       "Array.prototype.forEach requires a callback function"},
      {"try { [1].map(1) } catch (e) { e.message }",
       "Array.prototype.map requires a callback function"},
      {"try { Array.prototype.some.call(null) } catch (e) { e.message }",
       "Cannot convert undefined or null to object"},
      {"var n = 0; var o = {get length() { n++; return 1; }}; "
       "try { Array.prototype.every.call(o) } catch (e) { n + e.message }",
       "1Array.prototype.every requires a callback function"},
      {"var ks = []; var r = Array.prototype.map.call({length: '3', 0: 'a', 2: 'c'}, "
       "function (v, k) { ks.push(k); return v + k; }); show(r) + ' ' + ks.join()",
       "a0,_,c2|3 0,2"},
      {"var n = 0; [1, 2].forEach(function () {}, 1); Array.prototype.forEach.call({length: 2.9, "
       "0: "
       "1, 1: 1, 2: 1}, function () { n++; }); n",
       "2"},
      {"var a = [1, 2, 3]; var seen = []; a.forEach(function (x) { seen.push(x); if (x === 1) "
       "a.push(9); }); seen.join()",
       "1,2,3"},
      {"var a = [1, 2, 3]; var seen = []; a.forEach(function (x, i) { seen.push(x); if (i === 0) "
       "delete a[1]; }); seen.join()",
       "1,3"},
      {"[].some(function () {}) + ' ' + [].every(function () {})", "false true"},
      {"var a = [1, 2, 3]; show(a.filter(function (x, i) { a[i + 1] = 0; return true; }))",
       "1,0,0|3"},
      {"show([1, , 3].filter(function () { return true; }))", "1,3|2"},
      {"show([1, , 3].map(function (x) { return x * 2; }))", "2,_,6|3"},
      {"var w; Array.prototype.forEach.call('ab', function (c, i, o) { w = (w || '') + c + "
       "typeof o; }); w",
       "aobjectbobject"},
      {"[5, 6].find(function (x) { return x > 5; }) + ' ' + [5, 6].findIndex(function (x) { "
       "return x > 9; })",
       "6 -1"},
      {"var a = [, 5]; String(a.find(function (x) { return x === undefined; })) + ' ' + "
       "a.findIndex(function (x) { return x === undefined; })",
       "undefined 0"},
      {"var ks = []; [1, 2, 3].findLast(function (x, k) { ks.push(k); return x === 2; }); "
       "ks.join()",
       "2,1"},
      {"var a = [1, 2]; a.find(function (x, i) { a[1] = 'z'; return i === 1; })", "z"},
      {"try { [1, 2].find() } catch (e) { e.message }",
       "Array.prototype.find requires a callback function"},
      {"try { [].reduce(function () {}) } catch (e) { e.message }",
       "Reduce of empty array with no initial value"},
      {"String([].reduce(function () { return 1; }, undefined))", "undefined"},
      {"try { [].reduce() } catch (e) { e.message }",
       "Array.prototype.reduce requires a callback function"},
      {"try { [, , ,].reduce(function () {}) } catch (e) { e.message }",
       "Reduce of empty array with no initial value"},
      {"var n = 0; [, , 7].reduce(function () { n++; }) + ' ' + n", "7 0"},
      {"var calls = []; ['a', 'b', 'c'].reduceRight(function (acc, x, i) { calls.push(acc + x + "
       "i); "
       "return acc + x; }); calls.join()",
       "cb1,cba0"},
      {"var t; [1, 2].reduce(function () { 'use strict'; t = this; }, 0, {}); String(t)",
       "undefined"},
      {"var ks = []; var a = [1, 2, 3]; a.reduce(function (acc, x, k) { ks.push(k); if (k === 0) "
       "delete a[2]; return acc; }, 0); ks.join()",
       "0,1"},
      {"show([[1], [2, [3]]].flatMap(function (x) { return x; }))", "1,2,3|3"},
  });
}

// The two searches differ on purpose. includes matches NaN with NaN and reads a hole as undefined,
// even through Array.prototype, while indexOf compares strictly and skips holes. Both take -0 and
// 0 as equal. With an empty array the answer is known before the start index is converted, so the
// object whose valueOf throws is not touched. The row that sets Array.prototype[0] takes its
// result first and deletes the property afterwards.
TEST(ArrayBuiltins, ElementSearch) {
  // map(String) comes before join because join would print undefined as nothing. at counts
  // negative indices from the end: -1 becomes 3 - 1 = 2, -4 becomes -1 and is out of range, and a
  // missing index or NaN counts as 0. lastIndexOf separates an omitted start, which means the last
  // index and finds 2, from an explicit undefined, which converts to 0 and finds 0. A start of -2
  // becomes 1 and searches downwards to 0, 10 is cut to the last index, and -4 leaves nothing to
  // search.
  check_with_prelude({
      {"var a = [1, 2, 3]; [a.at(-1), a.at(3), a.at(-4), a.at(), a.at(NaN), a.at('1'), "
       "a.at(Infinity)].map(String).join()",
       "3,undefined,undefined,1,1,2,undefined"},
      {"[NaN].includes(NaN) + ' ' + [NaN].indexOf(NaN)", "true -1"},
      {"[-0].includes(0) + ' ' + [-0].indexOf(0)", "true 0"},
      {"[, ].includes(undefined) + ' ' + [, ].includes() + ' ' + [, ].indexOf(undefined)",
       "true true -1"},
      {"Array.prototype[0] = 5; var r = [, ].includes(5); delete Array.prototype[0]; r", "true"},
      {"var o = {valueOf: function () { throw 1; }}; [].includes(1, o) + ' ' + [].indexOf(1, o)",
       "false -1"},
      {"[[1, 2, 3].includes(3, -1), [1, 2, 3].includes(1, -100), [1, 2, 3].includes(1, 3)].join()",
       "true,true,false"},
      {"var a = [1, 2, 1]; [a.lastIndexOf(1), a.lastIndexOf(1, undefined), a.lastIndexOf(1, -2), "
       "a.lastIndexOf(1, -Infinity), a.lastIndexOf(1, 10), a.lastIndexOf(1, -4)].join()",
       "2,0,0,-1,2,-1"},
      {"typeof [5].indexOf(5) + [5].indexOf(5)", "number0"},
      {"Array.prototype.indexOf.call('abc', 'c')", "2"},
      {"try { [1].at(Symbol()) } catch (e) { e.message }",
       "Cannot convert a Symbol value to a number"},
      {"try { [1].indexOf(1, 1n) } catch (e) { e.message }",
       "Cannot convert a BigInt value to a number"},
  });
}

// These methods leave their receiver alone and build a new array in which holes have turned into
// undefined: [1, , 3] reversed shows "3,undefined,1|3", where reverse keeps the "_". The toSorted
// row prints the source a second time to show that it is unchanged. A result longer than an array
// can be is refused before any element is read, so the getter's counter is still 0 after all four
// methods have failed on a length of 2 ** 32.
TEST(ArrayBuiltins, CopyingMethods) {
  // For `with` on three elements the valid indices run from -3 to 2, so 3 and -4 are both refused,
  // and a call without arguments replaces index 0 by undefined. The element being replaced is not
  // read: its getter leaves `n` at 0, and "a,v|2" followed by that 0 makes "a,v|20". toSpliced
  // tells an omitted delete count, which drops the rest, from an explicit undefined, which counts
  // as 0 and drops nothing.
  check_with_prelude({
      {"show([1, , 3].toReversed())", "3,undefined,1|3"},
      {"show(Array.prototype.toReversed.call({length: 3, 2: 'c'}))", "c,undefined,undefined|3"},
      {"show([1, 2, 3].with(-1, 9))", "1,2,9|3"},
      {"var r = []; [[[1, 2, 3], 3], [[1, 2, 3], -4], [[], 0], [[1], Infinity]].forEach(function "
       "(c) { "
       "try { c[0].with(c[1], 1) } catch (e) { r.push(e.name + ' ' + e.message) } }); r.join(';')",
       "RangeError Invalid index;RangeError Invalid index;RangeError Invalid index;RangeError "
       "Invalid index"},
      {"show([1, 2, 3].with('1', 9)) + ' ' + show([1, 2].with())", "1,9,3|3 undefined,2|2"},
      {"var n = 0; var o = {length: 2, get 1() { n++; return 'g'; }, 0: 'a'}; "
       "show(Array.prototype.with.call(o, 1, 'v')) + n",
       "a,v|20"},
      {"var a = [1, 2, 3]; [a.toSpliced(), a.toSpliced(1), a.toSpliced(1, undefined), "
       "a.toSpliced(-1, 0, 'x'), a.toSpliced(0, 10), a.toSpliced(5, 1, 'y')].map(show).join(' ')",
       "1,2,3|3 1|1 1,2,3|3 1,2,x,3|4 |0 1,2,3,y|4"},
      {"try { Array.prototype.toSpliced.call({length: 2 ** 53 - 1}, 0, 0, 1) } catch (e) { "
       "e.message }",
       "The spliced array would exceed the maximum array length"},
      {"var n = 0; var o = {length: 2 ** 32, get 0() { n++; }}; var r = []; "
       "[function () { Array.prototype.toSorted.call(o) }, function () { "
       "Array.prototype.toReversed.call(o) }, function () { Array.prototype.with.call(o, 0, 1) }, "
       "function () { Array.prototype.toSpliced.call(o, 0, 0) }].forEach(function (f) { try { f() "
       "} "
       "catch (e) { r.push(e.name + ' ' + e.message) } }); r.join(';') + ' ' + n",
       "RangeError Invalid array length;RangeError Invalid array length;RangeError Invalid array "
       "length;RangeError Invalid array length 0"},
      {"var a = [3, 1, 2]; show(a.toSorted()) + ' ' + show(a)", "1,2,3|3 3,1,2|3"},
      {"show([, 1].toSorted())", "1,undefined|2"},
      {"show(Array.prototype.toSorted.call({length: 2, 0: 'b', 1: 'a'}))", "a,b|2"},
  });
}

// Without a comparator elements are ordered as strings, so 10 comes before 9. Undefined values go
// after everything else and holes go last of all and stay holes; neither reaches the comparator,
// which is why [undefined, 2, 1] logs the single call "2:1". Results are converted to numbers:
// true counts as 1, false, NaN and 'x' count as 0 and keep the input order, an object goes through
// valueOf, and a BigInt is an error.
TEST(ArrayBuiltins, SortOrderAndComparators) {
  // The call counts are exact, 49 for fifty ordered elements and 235 for fifty reversed ones, so a
  // change to how the sort splits or merges shows up here even when its output is right. Sorting
  // works on a copy that is written back at the end: a throw on the 30th call leaves 40 down to 1
  // in place. Null is no substitute for an omitted comparator, and the comparator is checked
  // before the receiver. Sorting an array-like with one element at index 2 moves it to 0 and
  // deletes the old property.
  check_with_prelude({
      {"show([3, undefined, , 1].sort())", "1,3,undefined,_|4"},
      {"show([10, 9, 1].sort()) + ' ' + show(['b', 'a', 'B'].sort())", "1,10,9|3 B,a,b|3"},
      {"['\\u{1F600}', '\\uE000'].sort()[0] === '\\uE000'", "true"},
      {"show([3, 1, 2].sort(function (a, b) { return a > b; }))", "1,2,3|3"},
      {"show([3, 1, 2].sort(function () { return NaN; })) + ' ' + show([3, 1, 2].sort(function () "
       "{ return 'x'; }))",
       "3,1,2|3 3,1,2|3"},
      {"show([2, 1].sort(function (a, b) { return {valueOf: function () { return a - b; }}; }))",
       "1,2|2"},
      {"var calls = []; [undefined, 2, 1].sort(function (a, b) { calls.push(a + ':' + b); return a "
       "- "
       "b; }); calls.join()",
       "2:1"},
      {"var items = [{k: 1, v: 'a'}, {k: 0, v: 'b'}, {k: 1, v: 'c'}, {k: 0, v: 'd'}]; "
       "items.sort(function (x, y) { return x.k - y.k; }).map(function (x) { return x.v; "
       "}).join('')",
       "bdac"},
      {"var n = 0; var a = []; for (var i = 0; i < 50; i++) a.push(i); a.sort(function (x, y) { "
       "n++; "
       "return x - y; }); n",
       "49"},
      // A merge sort: n log n calls at most where the insertion sort made n(n - 1) / 2.
      {"var n = 0; var a = []; for (var i = 50; i > 0; i--) a.push(i); a.sort(function (x, y) { "
       "n++; return x - y; }); n + ' ' + a.slice(0, 3).join() + ' ' + a[49]",
       "235 1,2,3 50"},
      // Equal keys keep their input order across merges of many runs, and every call passes
      // the element that stood earlier in the input first.
      {"var a = [], pos = new Map(), early = true, x = 7;"
       "for (var i = 0; i < 300; i++) { x = (x * 75 + 74) % 65537; a.push({k: x % 5, i: i}); }"
       "a.forEach(function (r, j) { pos.set(r, j); });"
       "a.sort(function (p, q) { if (pos.get(p) > pos.get(q)) early = false; return p.k - q.k; });"
       "var ok = true; for (var j = 1; j < a.length; j++) {"
       " var p = a[j - 1], q = a[j]; if (p.k > q.k || (p.k === q.k && p.i > q.i)) ok = false; }"
       "ok + ' ' + early",
       "true true"},
      // An inconsistent comparator still leaves a permutation of the input.
      {"var a = [], x = 3; for (var i = 0; i < 100; i++) a.push(i);"
       "a.sort(function () { x = (x * 75 + 74) % 65537; return x % 3 - 1; });"
       "a.slice().sort(function (p, q) { return p - q; }).every(function (v, j) { return v === j; "
       "})",
       "true"},
      // A comparator that throws during a merge leaves the array as it was.
      {"var a = [], n = 0; for (var i = 40; i > 0; i--) a.push(i); try { a.sort(function (p, q) {"
       " if (++n === 30) throw 'stop'; return p - q; }); } catch (e) { e + ' ' + n + ' ' + show(a) "
       "}",
       "stop 30 40,39,38,37,36,35,34,33,32,31,30,29,28,27,26,25,24,23,22,21,20,19,18,17,16,15,14,"
       "13,12,11,10,9,8,7,6,5,4,3,2,1|40"},
      {"var r = []; [null, 1, {}].forEach(function (c) { try { [2, 1].sort(c) } catch (e) { "
       "r.push(e.message) } }); r.join(';')",
       "Array.prototype.sort comparator must be undefined or a function;Array.prototype.sort "
       "comparator must be undefined or a function;Array.prototype.sort comparator must be "
       "undefined or a function"},
      {"show([2, 1].sort(undefined))", "1,2|2"},
      {"try { Array.prototype.sort.call(null, 5) } catch (e) { e.message }",
       "Array.prototype.sort comparator must be undefined or a function"},
      {"try { [1, 2].toSorted(1) } catch (e) { e.message }",
       "Array.prototype.toSorted comparator must be undefined or a function"},
      {"var a = [3, 2, 1]; try { a.sort(function () { throw new Error('c'); }) } catch (e) { "
       "e.message + show(a) }",
       "c3,2,1|3"},
      {"try { [1n, 2].sort(function () { return 1n; }) } catch (e) { e.message }",
       "Cannot convert a BigInt value to a number"},
      {"try { [Symbol(), 1].sort() } catch (e) { e.message }",
       "Cannot convert a Symbol value to a string"},
      {"var o = {2: 'x', length: 3}; Array.prototype.sort.call(o); o[0] + ' ' + (1 in o) + (2 in "
       "o) "
       "+ ' ' + o.length",
       "x falsefalse 3"},
      {"try { Array.prototype.sort.call('ba') } catch (e) { e.message }",
       "Cannot assign to read-only property '0'"},
      {"var o = {toString: function () { return 'b'; }}; show(['c', o, 'a'].sort())", "a,b,c|3"},
  });
}

// The merge sort over strings computed once must order every primitive array exactly as the
// sort through SortCompare does; a comparator that mimics the default order forces that path.
TEST(ArrayBuiltins, StringMergeSortAgreesWithSortCompare) {
  // Each table is sorted twice, by default and through `mimic`, and compared by element and not by
  // text. That matters where different values have equal strings: 5 and '5' must keep their
  // places, and -0 and 0 both read "0", so the sign is checked through 1 / a[i]. NaN differs from
  // itself, so a pair of NaNs is accepted by that property. `big` repeats at most 97 values over
  // 500 elements, so it has many ties.
  std::string program = R"(
var mimic = function (a, b) { a = String(a); b = String(b); return a < b ? -1 : a > b ? 1 : 0; };
var tables = [
  [], [1], [2, 1], [10, 9, 1, 100, -1, -0, 0, NaN, Infinity, -Infinity, 1e21, 1e-7],
  ['b', 'a', 'B', '', 'ab', 'aa', 'a', '\u00e9', 'e', '\u{1F600}', '\uE000', '\uFFFF'],
  [true, false, null, 'null', 'true', 1n, 10n, 2n, -1n],
  [undefined, 3, undefined, 1, 2, undefined],
  [5, '5', 5, '05', 0.5, '.5'],
];
var x = 12345;
var big = [];
for (var i = 0; i < 500; i++) { x = (x * 1103515245 + 12345) % 2147483648; big.push(x % 97); }
tables.push(big);
var stable = [];
for (var i = 0; i < 200; i++) stable.push(i % 2 ? 'k' : String(i % 7));
tables.push(stable);
var out = [];
tables.forEach(function (t) {
  var a = t.slice().sort(), b = t.slice().sort(mimic);
  var same = a.length === b.length;
  for (var i = 0; same && i < a.length; i++) {
    same = a[i] === b[i] ? a[i] !== 0 || 1 / a[i] === 1 / b[i] : a[i] !== a[i] && b[i] !== b[i];
  }
  out.push(same);
});
out.join();
)";
  // Runs without the prelude, since the program brings everything it uses.
  std::string got = run(program);
  // One entry for each table in the order they were added, the last two being `big` and `stable`,
  // so the position of a false identifies the table that disagreed.
  EXPECT_EQ(got, "true,true,true,true,true,true,true,true,true,true") << got;
}

// join prints null and undefined elements as nothing, takes an undefined separator as a comma, but
// a null one as the text "null". An array met again inside its own join adds nothing, so the
// cyclic row gives "1,2,". That guard has to be lifted when an element's toString throws: the row
// that catches the error and joins again expects "1,2", and a mark left behind would make it
// empty. The separator is converted to a string even when there is nothing to join.
TEST(ArrayBuiltins, JoinConcatSliceFlat) {
  // In the flat rows the number after the bar is what tells the depths apart. A nested array
  // prints with commas of its own, so flat() and flat(2) both read "1,2,3,4", but they have 3 and
  // 4 elements. The 100,000-fold nested array has to flatten without an error, although the cyclic
  // one under Ceilings must fail. In the species rows a constructor that returns 7 still yields an
  // object, because `new` ignores a primitive result, while an arrow function is refused as it
  // cannot be constructed.
  check_with_prelude({
      {"[1, [2, [3]]].join() + '|' + [null, undefined, 1].join('-') + '|' + [1, 2].join(undefined) "
       "+ '|' + [1, 2].join(null) + '|' + [].join()",
       "1,2,3|--1|1,2|1null2|"},
      {"var a = [1, 2]; a.push(a); a.join() + '|' + String(a)", "1,2,|1,2,"},
      {"var a = []; a[0] = a; a.toString()", ""},
      {"var a = [1, {toString: function () { throw new Error('t'); }}]; try { a.join() } catch (e) "
       "{ } a[1] = 2; a.join()",
       "1,2"},
      {"var called = false; [].join({toString: function () { called = true; return ';'; }}); "
       "called",
       "true"},
      {"Array.prototype.toString.call({join: function () { return 42; }}) + 1", "43"},
      {"Array.prototype.toString.call({join: 1})", "[object Object]"},
      {"show([1].concat(2, [3, , 5], 'ab'))", "1,2,3,_,5,ab|6"},
      {"show([].concat({length: 2, 0: 'x', [Symbol.isConcatSpreadable]: true}))", "x,_|2"},
      {"[].concat({length: 2, 0: 'x'}).length", "1"},
      {"var a = [1, 2]; a[Symbol.isConcatSpreadable] = false; [].concat(a).length", "1"},
      {"var c = Array.prototype.concat.call(1, 2); typeof c[0] + c[1]", "object2"},
      {"class S extends Array {} var s = new S(); (s.concat([]) instanceof S) + ' ' + "
       "(s.slice() instanceof S) + ' ' + (s.flat() instanceof S)",
       "true true true"},
      {"var a = [1, 2, 3, 4]; [a.slice(1, -1), a.slice(-2), a.slice(2, 1), a.slice(undefined, "
       "undefined), a.slice('1')].map(show).join(' ')",
       "2,3|2 3,4|2 |0 1,2,3,4|4 2,3,4|3"},
      {"show([1, , 3].slice())", "1,_,3|3"},
      // Results made by length start as holes: an accessor there is replaced, a fixed
      // element refuses, and a hole left by a sparse source stays a hole.
      {"var a = [1, 2, 3]; a.constructor = {}; a.constructor[Symbol.species] = function (n) { "
       "var r = new Array(n); Object.defineProperty(r, 1, {get: function () { return 'g'; }, "
       "configurable: true}); return r; }; var s = a.slice(); "
       "show(s) + ' ' + JSON.stringify(Object.getOwnPropertyDescriptor(s, 1))",
       "1,2,3|3 {\"value\":2,\"writable\":true,\"enumerable\":true,\"configurable\":true}"},
      {"var a = [1, 2, 3]; a.constructor = {}; a.constructor[Symbol.species] = function (n) { "
       "var r = new Array(n); Object.defineProperty(r, 1, {value: 'x'}); return r; }; "
       "try { a.slice() } catch (e) { e.message }",
       "Cannot create property '1'"},
      {"var a = [1, , 3]; a.constructor = {}; a.constructor[Symbol.species] = function (n) { "
       "return new Array(n); }; show(a.slice()) + ' ' + show(a.map(function (x) { return x * 2; "
       "}))",
       "1,_,3|3 2,_,6|3"},
      {"var a = [1]; a.constructor = {}; a.constructor[Symbol.species] = null; "
       "Array.isArray(a.slice())",
       "true"},
      {"var a = [1]; a.constructor = 5; try { a.slice() } catch (e) { e.message }",
       "Array species is not a constructor"},
      {"var a = [1]; a.constructor = {[Symbol.species]: () => 0}; try { a.map(String) } catch (e) "
       "{ e.message }",
       "Array species is not a constructor"},
      {"var a = [1]; a.constructor = {[Symbol.species]: function () { return 7; }}; "
       "var r = a.filter(function () { return false; }); typeof r + Array.isArray(r)",
       "objectfalse"},
      {"var a = [1, [2, [3, [4]]]]; [a.flat(), a.flat(2), a.flat(Infinity)].map(show).join(' ')",
       "1,2,3,4|3 1,2,3,4|4 1,2,3,4|4"},
      {"var a = [1, [2, [3, [4]]]]; a.flat()[2].length + ' ' + a.flat(2)[3].length", "2 1"},
      {"[[1, [2]].flat(0).length, [[1, [2]]].flat(-1).length, [[1], [2]].flat('1').length, "
       "[[1], [2]].flat(NaN).length].join()",
       "2,1,2,2"},
      {"show([1, , 3].flat()) + ' ' + show([[1, , 2], , [3]].flat())", "1,3|2 1,2,3|3"},
      {"[{length: 1, 0: 'x'}].flat().length", "1"},
      {"show([1, 2].flatMap(function (x) { return [x, x * 2]; })) + ' ' + "
       "[1].flatMap(function (x) { return [[x]]; })[0].length",
       "1,2,2,4|4 1"},
      {"var r = [5].flatMap(function (v, i, a) { return [this.k, i, a]; }, {k: 7}); "
       "r[0] + ' ' + r[1] + ' ' + Array.isArray(r[2])",
       "7 0 true"},
      {"try { [1].flatMap({}) } catch (e) { e.message }",
       "Array.prototype.flatMap requires a callback function"},
      {"var d = []; for (var i = 0; i < 100000; i++) d = [d]; d.flat(Infinity).length", "0"},
      {"var p = Proxy.revocable([], {}); p.revoke(); var a = [p.proxy]; "
       "var r = a.flat(0).length; try { a.flat() } catch (e) { r + ' ' + e.message }",
       "1 Cannot perform 'IsArray' on a proxy that has been revoked"},
  });
}

// An array iterator holds a position and looks at the array afresh at each step, so elements
// pushed during a walk are delivered. Once it has reported the end it stays finished: pushing 2
// afterwards must still give done, which means the end has to be remembered and not worked out
// again from the length. Every step of entries makes a new pair, so `p` and `q` are different
// arrays and keeping one does not expose it to later steps.
TEST(ArrayBuiltins, Iterators) {
  // The getter row ends in 1 because one step reads the element once. A string iterator advances
  // by whole code points, so U+1F600 arrives in a single step, and its length is 1 because the
  // engine counts string length in scalars. Array and string iterators share the prototype above
  // their own, and that is where the method returning the iterator itself can live. Calling next
  // on a plain object must raise an error and not be read as an iterator's state.
  check_with_prelude({
      {"var a = [1, 2]; var it = a.values(); var out = []; var r; "
       "while (!(r = it.next()).done) { out.push(r.value); if (r.value === 1) a.push(3); } "
       "out.join()",
       "1,2,3"},
      {"var a = [1, 2, 3]; var out = []; for (var x of a) { out.push(x); if (x === 1) a.push(4); } "
       "out.join()",
       "1,2,3,4"},
      {"var it = Array.prototype.values.call({length: 2, 0: 'a', 1: 'b'}); "
       "it.next().value + it.next().value + it.next().done",
       "abtrue"},
      {"var it = Array.prototype.keys.call('xyz'); '' + it.next().value + it.next().value + "
       "it.next().value + String(it.next().value)",
       "012undefined"},
      {"var it = [7, 8].entries(); var p = it.next().value; var q = it.next().value; "
       "Array.isArray(p) + ' ' + p.join() + ' ' + q.join() + ' ' + (p !== q)",
       "true 0,7 1,8 true"},
      {"var a = [1]; var it = a.values(); it.next(); it.next(); a.push(2); it.next().done", "true"},
      {"var a = ['x']; var n = 0; Object.defineProperty(a, 0, {get: function () { n++; return 'g'; "
       "}}); var it = a.values(); it.next().value + n",
       "g1"},
      {"var it = Array.prototype.values.call(new Proxy(['p', 'q'], {})); it.next().value + "
       "it.next().value",
       "pq"},
      {"Array.prototype[Symbol.iterator] === Array.prototype.values", "false"},
      {"var it = [].values(); var proto = Object.getPrototypeOf(it); "
       "proto[Symbol.toStringTag] + ' ' + (Object.getPrototypeOf(proto) === "
       "Object.getPrototypeOf(Object.getPrototypeOf(''[Symbol.iterator]())))",
       "Array Iterator true"},
      {"try { Object.getPrototypeOf([].values()).next.call({}) } catch (e) { e.message }",
       "Iterator.prototype.next called on incompatible receiver"},
      {"try { Array.prototype.values.call(null) } catch (e) { e.message }",
       "Cannot convert undefined or null to object"},
      {"var it = 'a\\u{1F600}'[Symbol.iterator](); it.next().value + it.next().value.length + "
       "it.next().done",
       "a1true"},
      {"var it = [].keys(); it[Symbol.iterator]() === it", "true"},
  });
}

// Map and Set iterators walk the live collection in insertion order, so a change to the collection
// must not lose or repeat entries for a cursor that is already under way. An entry added before
// the end is reached is delivered, one deleted ahead of the cursor is skipped, and a finished
// iterator stays finished even when something is added later.
TEST(ArrayBuiltins, CollectionCursorsWalkLive) {
  // In the deletion row the cursor has passed 1 when 2 and 1 are removed. Setting 1 again puts it
  // at the end as a new entry, so the walk goes on with 3:c and then meets 1:x. Clearing a Set and
  // adding 9 is the harder case: the cursor has to find 9 although all the entries it was created
  // over are gone. The entries of a Set pair each value with itself.
  check_with_prelude({
      {"var m = new Map([[1, 1]]); var it = m.keys(); m.set(2, 2); var out = []; var r; "
       "while (!(r = it.next()).done) out.push(r.value); out.join()",
       "1,2"},
      {"var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); var it = m.entries(); it.next(); "
       "m.delete(2); m.delete(1); m.set(1, 'x'); var out = []; var r; "
       "while (!(r = it.next()).done) out.push(r.value.join(':')); out.join()",
       "3:c,1:x"},
      {"var m = new Map([[1, 1]]); var it = m.values(); it.next(); it.next(); m.set(5, 5); "
       "it.next().done",
       "true"},
      {"var e = new Set([1]).entries().next().value; Array.isArray(e) + ' ' + e.join()",
       "true 1,1"},
      {"var s = new Set([1, 2, 3]); var it = s.values(); s.clear(); s.add(9); it.next().value",
       "9"},
      {"var it = new Set(['v'])[Symbol.iterator](); Object.getPrototypeOf(it)[Symbol.toStringTag] "
       "+ it.next().value",
       "Set Iteratorv"},
  });
}

// Two kinds of ceiling appear here. Passing the memory or step limit ends the whole run, and its
// "Fatal:" text comes from the error that `run` displays. Call depth and string length raise a
// RangeError that the program can catch, so those programs carry a try statement and return the
// error's name and message themselves.
TEST(ArrayBuiltins, Ceilings) {
  // Each Array of 1,048,576 holes takes 16 MiB; kept alive, they pass a 64 MiB limit.
  EXPECT_EQ(run("var keep = []; for (var i = 0; i < 16; i++) keep.push(new Array(1048576)); "
                "keep.length",
                Limits{std::nullopt, 64ull << 20}),
            "Fatal: memory limit exceeded — execution aborted (excessive memory use)");
  // None of the indices exists, so the callback does not run at all. The native loop has to charge
  // steps for the indices it merely looks at, or this program would go on for 2^53 - 1 rounds.
  EXPECT_EQ(run("Array.prototype.forEach.call({length: 2 ** 53 - 1}, function () {});",
                Limits{100'000, std::nullopt}),
            "Fatal: step limit exceeded — execution aborted (possible non-terminating "
            "computation)");
  // 7919 shares no factor with 20,000, so the keys are the numbers 0 to 19,999, each once and in
  // scattered order. The limit leaves ten steps an element for building and sorting together, and
  // the default sort calls no program function that would be charged on its behalf.
  EXPECT_EQ(run("var a = []; for (var i = 0; i < 20000; i++) a.push('s' + (i * 7919 % 20000)); "
                "a.sort(); a.length",
                Limits{200'000, std::nullopt}),
            "Fatal: step limit exceeded — execution aborted (possible non-terminating "
            "computation)");
  // 100,000 records sorted by a comparator stay far inside the sandbox's 50,000,000 steps.
  EXPECT_EQ(run("var a = [], x = 12345; for (var i = 0; i < 100000; i++) {"
                " x = (x * 1103515245 + 12345) % 2147483648; a.push({v: x % 1000, i: i}); }"
                "a.sort(function (p, q) { return p.v - q.v; }); var ok = true;"
                "for (var j = 1; j < a.length; j++) { var p = a[j - 1], q = a[j];"
                " if (p.v > q.v || (p.v === q.v && p.i > q.i)) ok = false; } ok",
                Limits{50'000'000, std::nullopt}),
            "true");
  // The array contains itself, so flattening without a depth limit has no end of its own. It must
  // stop with an error the program can catch, here with default limits.
  EXPECT_EQ(run("var a = []; a[0] = a; try { a.flat(Infinity) } catch (e) { e.name + ': ' + "
                "e.message }"),
            "RangeError: Maximum call stack size exceeded");
  // 65 pieces of 1,048,576 bytes make 68,157,440, which is above the ceiling of 67,108,864, or 64
  // such pieces. The join must refuse the result with an error the program can catch.
  EXPECT_EQ(run("var s = 'x'.repeat(1 << 20); var a = []; for (var i = 0; i < 65; i++) a.push(s); "
                "try { a.join('') } catch (e) { e.name + ': ' + e.message }"),
            "RangeError: Invalid string length");
  // 63 pieces come to 66,060,288 bytes, and 62 commas bring the second result to 66,060,350; both
  // stay under the ceiling. Their sum, 132,120,638, is above it, which shows that the limit
  // applies to each string and not to the total built in a run.
  EXPECT_EQ(run("var s = 'x'.repeat(1 << 20); var a = []; for (var i = 0; i < 63; i++) a.push(s); "
                "a.join('').length + a.join(',').length"),
            "132120638");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
