// The Iterator global: Iterator.from and its wrappers, the lazy helpers, Iterator.concat,
// Iterator.zip and zipKeyed, the consumers and the two accessors of Iterator.prototype.
// Each row is a program and its completion value (or uncaught error); `log` records the
// calls of the iterators' next and return methods in order.

#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

// `src(values, name)`: an iterator inheriting from Iterator.prototype whose next and return
// calls are logged; `endless(name)`: 0, 1, 2, ... for ever; `show(it)`: the values of up
// to 50 next calls; `fmt` writes arrays as (a b) and keyed objects as (k=v ...); `tryit`
// gives a thrown error as "Name: message" (any other thrown value as "thrown value").
constexpr const char* kPrelude = R"JS(
var log = [];
function src(values, name) {
  name = name || "s";
  var i = 0;
  return { __proto__: Iterator.prototype,
    next() { log.push(name + ".next"); return i < values.length ? { value: values[i++], done: false } : { value: undefined, done: true }; },
    return() { log.push(name + ".return"); return {}; } };
}
function endless(name) {
  var i = 0;
  return { __proto__: Iterator.prototype,
    next() { return { value: i++, done: false }; },
    return() { log.push((name || "e") + ".return"); return {}; } };
}
function fmt(v) {
  if (Array.isArray(v)) return "(" + v.map(fmt).join(" ") + ")";
  if (v !== null && typeof v === "object" && Object.getPrototypeOf(v) === null)
    return "(" + Reflect.ownKeys(v).map(function (k) { return String(k) + "=" + fmt(v[k]); }).join(" ") + ")";
  return String(v);
}
function show(it) {
  var out = [];
  for (var k = 0; k < 50; k++) { var r = it.next(); if (r.done) break; out.push(fmt(r.value)); }
  return out.join(",");
}
function tryit(f) {
  try { return String(f()); } catch (e) { return e instanceof Error ? e.name + ": " + e.message : "thrown " + String(e); }
}
function L() { return log.join(" "); }
)JS";

// Both ceilings are copied into the interpreter before the program starts. The defaults leave
// plenty of room for the tables of finite programs, and only the test of endless iterators passes
// its own. It is an aggregate filled by position, as in Limits{200'000, 1ull << 30}, and both
// fields have the same type, so swapping their order would still compile and silently exchange the
// two ceilings.
struct Limits {
  // Reaching this count ends the run with a "Fatal: step limit exceeded" text, so a row that loops
  // by mistake fails by comparison instead of hanging the test binary.
  uint64_t max_steps = 10'000'000;
  // 1 GiB, or 1,073,741,824 bytes. The ull suffix makes the shift 64 bits wide, like the field it
  // fills.
  uint64_t max_heap_bytes = 1ull << 30;
};

// Runs the prelude and one row's source as a single program and returns text in every case: the
// completion value, the parse error or the uncaught error. Nothing here fails a test, so a row can
// expect an error simply by naming its text. An error that escapes the row keeps what display()
// puts in front of it, such as "Uncaught RangeError: ...", while one caught by tryit reads
// "RangeError: ...".
std::string run(const std::string& source, Limits limits = {}) {
  std::string out;
  // The lambda captures by reference and writes its answer to `out`, which is read straight after
  // this call. That relies on the call returning only once the lambda has finished. Parsing and
  // evaluation both happen inside it, and only a std::string leaves it.
  run_on_engine_thread([&] {
    // Prelude and row share one global scope, which is how a row can call src or empty the record
    // with `log = []`. It also means that a function declared in a row under a prelude name, such
    // as fmt or show, replaces the helper for the whole program, because declarations are hoisted
    // and the last one wins.
    auto program = parser::Parser::parse_program(std::string(kPrelude) + source);
    // A row that doesn't parse yields its syntax error as the result, which then shows up as a
    // mismatch against the wanted text. The return below leaves only the lambda; run itself still
    // goes on to return `out`.
    if (!program) {
      out = program.error().display();
      return;
    }
    // A new interpreter for each call, so every row starts with an empty `log` and its own run of
    // the prelude. It is declared after `program`, and locals are destroyed in reverse order, so
    // the parsed program outlives the interpreter that executes it.
    Interpreter in;
    // The limits have to be set before in.run below, which does all the work in one call.
    in.max_steps = limits.max_steps;
    in.max_heap_bytes = limits.max_heap_bytes;
    in.verify_resolution = true;
    auto r = in.run(*program);
    // The value becomes text here, while the interpreter and the program still exist. Wanted
    // results are therefore the string forms: a number 6 is compared as "6", a boolean as "true"
    // and an undefined completion as "undefined".
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

// Both members are borrowed pointers. Most rows use string literals, but the accessor rows pass
// .c_str() of a temporary std::string, which lives only until the end of the full expression
// containing the check_table call. A Case must therefore not be kept after that call returns.
struct Case {
  // The value of the last expression statement is the row's result. Neighbouring C++ literals are
  // joined with nothing between them, so a source split over several lines must carry its own
  // semicolons and spaces.
  const char* source;
  // Compared as a whole, with no pattern matching. Rows often join several answers with '|', and
  // JavaScript evaluates + from left to right, so an L() at the end sees the calls made by
  // everything before it. Nothing after the last '|' means that no call was logged.
  const char* want;
};

// Runs each row on its own under the same limits. The list and the strings it points to need to
// live only for this call, which is why the rows can be written in place as temporaries.
void check_table(std::initializer_list<Case> cases, Limits limits = {}) {
  // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a mismatch. Every failure in
  // the file's tables is reported at this one line, so the streamed source is what tells the
  // reader which row failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.source, limits), c.want) << c.source;
}

// In the first row the values come from 1*10+0, 2*10+1 and 3*10+2, which shows the counter
// starting at 0. Three values take four s.next calls, the fourth being the one that answers done,
// and there is no s.return because an iterator that ended by itself is not closed.
TEST(IteratorHelpers, MapAndFilterPassCountersAndCloseOnlyOnCallbackErrors) {
  // What decides about closing is where the failure arises. An error from the callback leaves the
  // source usable, so it gets s.return; an error from the source's own next, or a result that
  // isn't an object, ends the helper without one, as the empty part in "Error: n||true" shows. In
  // the 'p' row a single h.next() steps twice: 5 is tested with counter 0 and rejected, then 6
  // with counter 1 is returned. JSON.stringify drops an undefined value, hence {"done":true}.
  check_table({
      {"show(src([1, 2, 3]).map((x, i) => x * 10 + i)) + '|' + L()",
       "10,21,32|s.next s.next s.next s.next"},
      // The counter counts every tested value, accepted or not.
      {"show(src([1, 2, 3, 4]).filter((x, i) => { log.push(i); return x % 2 == 0; }))", "2,4"},
      {"src([5, 6, 7]).filter((x, i) => { log.push('p' + i); return x == 6; }).next().value + '|' "
       "+ L()",
       "6|s.next p0 s.next p1"},
      // A callback error closes the underlying iterator; the helper is done afterwards.
      {"var h = src([1, 2]).map(x => { throw new RangeError('boom'); });"
       "tryit(() => h.next()) + '|' + L() + '|' + JSON.stringify(h.next()) + '|' + L()",
       "RangeError: boom|s.next s.return|{\"done\":true}|s.next s.return"},
      {"var h = src([1]).filter(x => { throw 7; }); tryit(() => h.next()) + '|' + L()",
       "thrown 7|s.next s.return"},
      // A failing next does not close it.
      {"var it = { __proto__: Iterator.prototype, next() { throw new Error('n'); },"
       " return() { log.push('ret'); return {}; } };"
       "var h = it.map(x => x); tryit(() => h.next()) + '|' + L() + '|' + h.next().done",
       "Error: n||true"},
      {"var it = { __proto__: Iterator.prototype, next() { return 5; }, return() { "
       "log.push('ret'); } };"
       "tryit(() => it.filter(x => x).next()) + '|' + L()",
       "TypeError: iterator result is not an object|"},
      {"var it = { __proto__: Iterator.prototype, next() { return function () {}; } };"
       "tryit(() => it.map(x => x).next())",
       "TypeError: iterator result is not an object"},
      // A callback that is not callable closes the iterator before "next" is read.
      {"var it = { __proto__: Iterator.prototype, get next() { log.push('get next'); },"
       " return() { log.push('ret'); return {}; } };"
       "tryit(() => it.map(1)) + '|' + L()",
       "TypeError: Iterator.prototype.map requires a callable mapper|ret"},
      {"tryit(() => src([]).filter({})) + '|' + L()",
       "TypeError: Iterator.prototype.filter requires a callable predicate|s.return"},
      {"tryit(() => Iterator.prototype.map.call(5, x => x))",
       "TypeError: Iterator.prototype.map called on a non-object"},
      {"var h = { __proto__: Iterator.prototype, next: 1 }.map(x => x); tryit(() => h.next())",
       "TypeError: iterator next method is not callable"},
      {"Object.prototype.toString.call(src([]).map(x => x))", "[object Iterator Helper]"},
      {"var H = Object.getPrototypeOf(src([]).map(x => x)); tryit(() => H.next.call({})) + '|' +"
       " tryit(() => H.return.call(src([]))) + '|' + (Object.getPrototypeOf(H) === "
       "Iterator.prototype)",
       "TypeError: receiver is not an Iterator Helper|TypeError: receiver is not an Iterator "
       "Helper|true"},
  });
}

// The limit is converted to a number and then cut towards zero: 2.9 counts as 2, '1' as 1, 0.7 and
// -0.5 as 0. A missing argument becomes NaN and is refused, as are negative numbers, -Infinity and
// 2^53, while 2^53 - 1 and Infinity pass. A refused limit, or a valueOf that throws, closes the
// source at the call of take or drop, before any step. With a null receiver there is nothing to
// close.
TEST(IteratorHelpers, TakeAndDropLimits) {
  // With take(2) over three values, the first two calls use up the count and the third finds 0
  // left, so it calls s.return without another s.next. take(Infinity) never runs out, so the
  // source ends by itself and isn't closed. drop(5) over two values steps three times inside the
  // first next and passes the end on, again without closing. In the drop(2) row, i = 0 and 1 are
  // skipped by reading done alone, so only v2 and v3 are logged.
  check_table({
      // {limit, values, return calls}
      {"show(src([1, 2, 3]).take(2)) + '|' + L()", "1,2|s.next s.next s.return"},
      {"show(src([1, 2, 3]).take(Infinity)) + '|' + L()", "1,2,3|s.next s.next s.next s.next"},
      {"show(src([1, 2]).take(2.9)) + '|' + L()", "1,2|s.next s.next s.return"},
      {"show(src([1]).take(-0.5)) + '|' + L()", "|s.return"},
      {"show(src([1]).take('1')) + '|' + L()", "1|s.next s.return"},
      {"tryit(() => src([1]).take(NaN)) + '|' + L()",
       "RangeError: Iterator take/drop limit must not be NaN|s.return"},
      {"tryit(() => src([1]).take()) + '|' + L()",
       "RangeError: Iterator take/drop limit must not be NaN|s.return"},
      {"tryit(() => src([1]).take(-1)) + '|' + L()",
       "RangeError: Iterator take/drop limit must not be negative|s.return"},
      {"tryit(() => src([1]).take(2 ** 53)) + '|' + L() + '|' + src([1]).take(2 ** 53 - "
       "1).next().value",
       "RangeError: Iterator take/drop limit must not exceed 2^53 - 1|s.return|1"},
      {"tryit(() => src([1]).drop(-Infinity)) + '|' + L()",
       "RangeError: Iterator take/drop limit must not be negative|s.return"},
      {"tryit(() => src([1]).drop({ valueOf() { throw new EvalError('v'); } })) + '|' + L()",
       "EvalError: v|s.return"},
      {"tryit(() => Iterator.prototype.take.call(null, 1))",
       "TypeError: Iterator.prototype.take called on a non-object"},
      // take closes the underlying iterator on the call after the n-th value.
      {"var t = endless().take(2); var a = [t.next().value, t.next().value]; log.push('after 2');"
       "var r = t.next(); a.join() + '|' + r.done + '|' + L() + '|' + t.next().done + '|' + L()",
       "0,1|true|after 2 e.return|true|after 2 e.return"},
      {"var t = src([1]).take(0); JSON.stringify(t.next()) + '|' + L() + '|' + t.next().done + '|' "
       "+ L()",
       "{\"done\":true}|s.return|true|s.return"},
      // drop skips without reading "value".
      {"var it = { __proto__: Iterator.prototype, i: 0, next() { var i = this.i++;"
       " return { done: i > 3, get value() { log.push('v' + i); return i; } }; } };"
       "show(it.drop(2)) + '|' + L()",
       "2,3|v2 v3"},
      {"show(src([1, 2]).drop(Infinity)) + '|' + L()", "|s.next s.next s.next"},
      {"show(src([1, 2, 3]).drop(0.7)) + '|' + L()", "1,2,3|s.next s.next s.next s.next"},
      {"show(src([1, 2]).drop(5)) + '|' + L()", "|s.next s.next s.next"},
  });
}

// The mapper's result is opened through Symbol.iterator if it has one. A primitive string is
// refused although it is iterable, so flattening its characters needs 'ab'[Symbol.iterator]().
// Whatever goes wrong between calling the mapper and stepping the inner iterator closes the outer
// source, which is why the error rows end in "s.next s.return".
TEST(IteratorHelpers, FlatMapOpensIterablesAndIteratorLikesButRefusesStrings) {
  // The counter advances once for each outer value, not for each inner one, so (x, i) => [i] over
  // two values gives 0,1. In the row with a bare next, x = 1 gives its value once and x = 2 gives
  // it twice, hence 1,2,2. In the last row the mapper would return a number, which can't be
  // opened, but return() arrives before the first next, so the mapper never runs; the second
  // return() finds the helper finished and logs nothing.
  check_table({
      {"show(src([1, 2]).flatMap(x => [x, x * 10]))", "1,10,2,20"},
      {"show(src([1, 2]).flatMap((x, i) => [i]))", "0,1"},
      // An object without Symbol.iterator is iterated through its own "next".
      {"show(src([1, 2]).flatMap(x => { var n = 0; return { next() {"
       " return n++ < x ? { value: x, done: false } : { done: true }; } }; }))",
       "1,2,2"},
      {"var h = src([1]).flatMap(x => 'ab'); tryit(() => h.next()) + '|' + L()",
       "TypeError: value is not an object|s.next s.return"},
      {"var h = src([1]).flatMap(x => ({ [Symbol.iterator]: 3 })); tryit(() => h.next()) + '|' + "
       "L()",
       "TypeError: Symbol.iterator is not callable|s.next s.return"},
      {"var h = src([1]).flatMap(x => ({ [Symbol.iterator]() { return 1; } }));"
       "tryit(() => h.next()) + '|' + L()",
       "TypeError: Symbol.iterator result is not an object|s.next s.return"},
      // An inner step that fails closes the outer iterator, not the inner one.
      {"var h = src([1]).flatMap(x => ({ next() { throw new Error('in'); }, return() { "
       "log.push('inner.return'); } }));"
       "tryit(() => h.next()) + '|' + L()",
       "Error: in|s.next s.return"},
      // return() in the middle of an inner iterator closes it, then the outer one.
      {"var h = src([1, 2]).flatMap(x => src([7, 8], 'i')); h.next().value + '|' +"
       " JSON.stringify(h.return()) + '|' + L() + '|' + h.next().done",
       "7|{\"done\":true}|s.next i.next i.return s.return|true"},
      {"var h = src([1]).flatMap(x => x); h.return(); h.return(); L()", "s.return"},
  });
}

// A helper counts as running while it is inside script code that it called, and a nested next or
// return on it throws a TypeError. That error then follows the usual closing rules. Raised within
// a mapper or predicate it is a callback error, so the source is closed; raised within the
// source's own next, as in the take row, it ends the helper and 'ret' is not logged.
TEST(IteratorHelpers, ReentrantNextAndReturnAreRefused) {
  // The map helper is already marked finished when its return() reaches the source's return, so
  // the nested h.next() gets a done result instead of an error. A concat that has opened an item
  // is still marked running at that point, so the same nested call throws. Those rows wrap it in
  // tryit within the item's return, which turns the error into a log entry and lets the outer
  // c.return() complete.
  check_table({
      {"var h = src([1, 2]).map(x => h.next()); tryit(() => h.next()) + '|' + L() + '|' + "
       "h.next().done",
       "TypeError: Iterator Helper is already running|s.next s.return|true"},
      {"var h = src([1, 2]).filter(x => h.return()); tryit(() => h.next()) + '|' + L()",
       "TypeError: Iterator Helper is already running|s.next s.return"},
      {"var h; var it = { __proto__: Iterator.prototype, next() { return h.next(); },"
       " return() { log.push('ret'); return {}; } };"
       "h = it.take(3); tryit(() => h.next()) + '|' + L()",
       "TypeError: Iterator Helper is already running|"},
      // A next reached from the underlying return during return() answers done.
      {"var h; var it = { __proto__: Iterator.prototype, next() { return { value: 1, done: false "
       "}; },"
       " return() { log.push(JSON.stringify(h.next())); return {}; } };"
       "h = it.map(x => x); h.next(); h.return(); L()",
       "{\"done\":true}"},
      // The same for concat (running inside an item's method) and zip.
      {"var c = Iterator.concat({ [Symbol.iterator]() { return c.next(); } }); tryit(() => "
       "c.next())",
       "TypeError: Iterator Helper is already running"},
      {"var z = Iterator.zip([{ next() { z.return(); } }]); tryit(() => z.next())",
       "TypeError: Iterator Helper is already running"},
      // Inside an item, a concat is running while the item closes (as a generator resumed
      // abruptly would be); before its first item it is done at once.
      {"var c; var inner = { next() { return { value: 1, done: false }; },"
       " return() { log.push(tryit(() => c.return())); return {}; } };"
       "c = Iterator.concat({ [Symbol.iterator]() { return inner; } }); c.next(); c.return(); L()",
       "TypeError: Iterator Helper is already running"},
      {"var c; var inner = { next() { return { value: 1, done: false }; },"
       " return() { log.push(tryit(() => JSON.stringify(c.next()))); return {}; } };"
       "c = Iterator.concat({ [Symbol.iterator]() { return inner; } }); c.next(); c.return(); L()",
       "TypeError: Iterator Helper is already running"},
  });
}

// These rows fix what can be observed when one helper is the source of another: which next is
// called, where an error ends up and how deep a chain may go. Any shortcut for stepping helper
// from helper has to keep all of it.
TEST(IteratorHelpers, StagesOfAPipelineStepEachOtherAsScriptCodeWould) {
  // In the first row b is made while the patched next is in place and keeps it, so a is stepped
  // through it three times: two values and the end. show steps b after the original is restored,
  // so b adds no 'patched'. In the second row the error rises inside a's mapper: a closes the
  // source, while b sees a failing step of its own source and just ends. In the zip row the concat
  // ends first in round three, so a isn't stepped again, only closed through its map helper.
  check_table({
      // A stage steps the one before through the "next" it read when it was made.
      {"var H = Object.getPrototypeOf(src([]).map(x => x)); var orig = H.next;"
       "H.next = function () { log.push('patched'); return orig.call(this); };"
       "var a = src([1, 2]).map(x => x); var b = a.map(x => x * 2); H.next = orig;"
       "show(b) + '|' + L()",
       "2,4|patched s.next patched s.next patched s.next"},
      {"var a = src([1, 2]).map(x => b.next()); var b = a.map(y => y); "
       "tryit(() => b.next()) + '|' + L() + '|' + b.next().done",
       "TypeError: Iterator Helper is already running|s.next s.return|true"},
      // A long chain of stages ends with the catchable RangeError, not a native overflow.
      {"var it = src([1]); for (var i = 0; i < 5000; i++) it = it.map(x => x);"
       "tryit(() => it.next())",
       "RangeError: Maximum call stack size exceeded"},
      {"var z = Iterator.zip([Iterator.concat([7], [8]), src([1, 2, 3], 'a').map(x => x * 10)]);"
       "show(z) + '|' + L()",
       "(7 10),(8 20)|a.next a.next a.return"},
  });
}

// Built-in array, string and typed array iterators must behave as if each step were an ordinary
// call of the next that was read when the helper was made. Replacing the prototype's method
// therefore affects helpers made later and leaves earlier ones alone: m logs nothing, while n logs
// three calls for two values and the end.
TEST(IteratorHelpers, BuiltInIteratorsAreSteppedThroughTheNextReadAtCreation) {
  // In the live array row, 1 pushes 3, 2 pushes 4 and 3 pushes 5, while 4 and 5 push nothing, so
  // five values are seen and the length ends at 5. The proxy row logs string keys only and shows
  // that length is read again before every element and once more to find the end. The bytes
  // \xF0\x9F\x98\x80 are U+1F600 in UTF-8: string iteration goes by code point, so the character
  // arrives whole and not as two surrogates.
  check_table({
      // The array iterator's own `next`, read when the helper was made, keeps stepping it
      // after %ArrayIteratorPrototype%.next is replaced; a helper made afterwards uses the
      // replacement.
      {"var A = Object.getPrototypeOf([][Symbol.iterator]()); var orig = A.next;"
       "var m = [1, 2, 3].values().map(x => x * 2);"
       "A.next = function () { log.push('patched'); return orig.call(this); };"
       "var n = [4, 5].values().map(x => x); var r = show(m) + '|' + show(n); A.next = orig;"
       "r + '|' + L()",
       "2,4,6|4,5|patched patched patched"},
      // Arrays stay live: elements pushed while iterating are reached, getters and proxy
      // traps run in the same order, and a finished iterator stays finished.
      {"var a = [1, 2]; var m = a.values().map(x => { if (x < 4) a.push(x + 2); return x; });"
       "show(m) + '|' + a.length",
       "1,2,3,4,5|5"},
      {"var p = new Proxy([1, 2], { get(t, k, r) { if (typeof k === 'string') log.push(k);"
       "  return Reflect.get(t, k, r); } });"
       "var it = Array.prototype.values.call(p); var t = it.take(5);"
       "show(t) + '|' + L() + '|' + it.next().done",
       "1,2|length 0 length 1 length|true"},
      {"var o = { length: 2, get 0() { log.push('get0'); return 'x'; }, 1: 'y' };"
       "Iterator.from(Array.prototype.entries.call(o)).map(e => e.join(':')).toArray().join(',')"
       " + '|' + L()",
       "0:x,1:y|get0"},
      // flatMap over arrays, strings reached through their iterator, keys and entries.
      {"[1, 2].values().flatMap(x => [x, x * 10]).toArray().join(',')", "1,10,2,20"},
      {"[1].values().flatMap(x => 'a\\u{1F600}b'[Symbol.iterator]()).toArray().join(',')",
       "a,\xF0\x9F\x98\x80,b"},
      {"['p', 'q'].values().flatMap(x => [x, x].keys()).toArray().join(',')", "0,1,0,1"},
      {"Iterator.zip([[1, 2].values(), 'ab'[Symbol.iterator](), [3, 4, 5].entries()])"
       ".toArray().map(fmt).join(',')",
       "(1 a (0 3)),(2 b (1 4))"},
      // A typed array's iterator: out of bounds after its buffer is detached.
      {"var ta = new Uint8Array([9, 8]); var it = ta.values().map(x => x); it.next();"
       "ta.buffer.transfer(); tryit(() => it.next())",
       "TypeError: TypedArray iterator's buffer is out of bounds"},
      // An array iterator taken as the receiver of another object's `next` keeps its
      // TypeError.
      {"var it = Iterator.from({ next: [].values().next }); tryit(() => it.map(x => x).next())",
       "TypeError: Iterator.prototype.next called on incompatible receiver"},
  });
}

// Generators suspend inside script code, so closing one is visible: its finally block runs and
// logs 'fin'. The rows check that this happens once when a consumer stops early or a mapper
// throws, and that a replaced next is honoured instead of the generator being resumed directly.
TEST(IteratorHelpers, GeneratorsAreSteppedAsTheirNextWouldBe) {
  // In the first row 1 becomes 2 and is filtered out, 2 becomes 4 and uses up take(1). toArray
  // then asks again, take closes the chain beneath it, and the finally block runs with the third
  // yield never reached. In the 'proto' row only done is a logging getter, so each step leaves
  // "proto done". Two guards are told apart further down: a generator that steps itself meets its
  // own running check, one that steps the helper above it meets the helper's.
  check_table({
      {"function* g() { try { yield 1; yield 2; yield 3; } finally { log.push('fin'); } }"
       "g().map(x => x * 2).filter(x => x > 2).take(1).toArray().join() + '|' + L()",
       "4|fin"},
      {"function* g() { yield 1; yield 2; } var it = g(); it.reduce((a, b) => a + b) + '|' + "
       "JSON.stringify(it.next())",
       "3|{\"done\":true}"},
      // A `next` replaced on the instance or on %GeneratorPrototype% is called, and its
      // result objects are read.
      {"function* g() { yield 1; yield 2; } var it = g(); var orig = it.next;"
       "it.next = function () { log.push('own'); return orig.call(this); };"
       "it.map(x => x).toArray().join() + '|' + L()",
       "1,2|own own own"},
      {"function* g() { yield 1; } var G = Object.getPrototypeOf(g.prototype); var orig = G.next;"
       "G.next = function () { log.push('proto'); var r = orig.call(this);"
       "  return { get done() { log.push('done'); return r.done; }, value: r.value }; };"
       "var out = g().toArray().join(); G.next = orig; out + '|' + L()",
       "1|proto done proto done"},
      // An object that is not a generator but borrows the built-in `next` keeps its TypeError.
      {"function* g() {} var it = { __proto__: Iterator.prototype, next: g.prototype.next };"
       "tryit(() => it.map(x => x).next())",
       "TypeError: Generator.prototype method called on incompatible receiver"},
      // A mapper that throws closes the generator; one that steps the generator finds it
      // running.
      {"function* g() { try { yield 1; yield 2; } finally { log.push('fin'); } }"
       "var h = g().map(x => { throw new Error('m'); }); tryit(() => h.next()) + '|' + L()",
       "Error: m|fin"},
      {"function* g() { yield 1; yield it.next(); } var it = g();"
       "var h = it.map(x => x); h.next().value + '|' + tryit(() => h.next())",
       "1|TypeError: Generator is already running"},
      {"function* g() { yield h.next(); } var h = g().map(x => x); tryit(() => h.next())",
       "TypeError: Iterator Helper is already running"},
      // A generator that throws ends the helper without closing anything.
      {"function* g() { yield 1; throw new RangeError('g'); } var h = g().map(x => x);"
       "h.next(); tryit(() => h.next()) + '|' + h.next().done",
       "RangeError: g|true"},
  });
}

// A result's done is read first, and value only when done is false. With logging getters two
// values give done1 value1 done2 value2 and then done3 alone, since n = 3 is past the end. In the
// array row n++ compares the old n while value takes the new one, giving 1, 2 and then done. In
// the last row integer keys come first in ascending order, then the others in order of creation,
// and the later x: 'y' replaces the getter of the same name.
TEST(IteratorHelpers, ResultObjectsAreReadThroughTheirGetters) {
  // Results read straight from their own data properties, and every other kind: accessors,
  // inherited keys, proxies, arrays and functions.
  check_table({
      {"var n = 0; var it = { __proto__: Iterator.prototype, next() { n++;"
       "  return { get done() { log.push('done' + n); return n > 2; },"
       "           get value() { log.push('value' + n); return n; } }; } };"
       "it.map(x => x * 10).toArray().join() + '|' + L()",
       "10,20|done1 value1 done2 value2 done3"},
      {"var P = { done: false, value: 'p' }; var n = 0;"
       "var it = { __proto__: Iterator.prototype, next() { return n++ < 2 ? Object.create(P) : "
       "{ done: true }; } };"
       "it.toArray().join()",
       "p,p"},
      {"var n = 0; var it = { __proto__: Iterator.prototype, next() {"
       "  var t = n++ < 1 ? { done: false, value: 'x' } : { done: true };"
       "  return new Proxy(t, { get(o, k) { log.push(String(k)); return o[k]; } }); } };"
       "it.filter(x => true).toArray().join() + '|' + L()",
       "x|done value done"},
      {"var n = 0; var it = { __proto__: Iterator.prototype, next() {"
       "  var r = [n]; r.done = n++ > 1; r.value = n; return r; } };"
       "it.toArray().join()",
       "1,2"},
      {"var n = 0; var it = { __proto__: Iterator.prototype, next() {"
       "  var f = function () {}; f.done = true; return f; } };"
       "tryit(() => it.toArray())",
       "TypeError: iterator result is not an object"},
      // Results made by natives are ordinary objects with own data properties.
      {"var r = Iterator.zip([[1]]).next(); JSON.stringify(Object.getOwnPropertyDescriptors(r))",
       "{\"value\":{\"value\":[1],\"writable\":true,\"enumerable\":true,\"configurable\":true},"
       "\"done\":{\"value\":false,\"writable\":true,\"enumerable\":true,\"configurable\":true}}"},
      {"Object.defineProperty(Object.prototype, 'done', { set(v) { log.push('set'); },"
       " configurable: true });"
       "var r = [5].values().map(x => x).next(); delete Object.prototype.done;"
       "r.value + ' ' + r.done + '|' + L()",
       "5 false|"},
      // Literal keys written out define own data properties even when the prototype has a
      // setter or a read-only property of that name.
      {"Object.defineProperty(Object.prototype, 'value', { get() { return 'inherited'; },"
       " set(v) { log.push('set'); }, configurable: true });"
       "var o = { value: 1, 'done': 2 }; delete Object.prototype.value;"
       "o.value + ' ' + o.done + '|' + L() + '|' + Object.keys(o).join()",
       "1 2||value,done"},
      {"var o = { 1: 'a', b: 'b', '0': 'c', get x() { return 'x'; }, x: 'y' };"
       "Object.keys(o).join() + '|' + o.x + '|' + ({ f: function () {} }).f.name",
       "0,1,b,x|y|f"},
  });
}

// Two phases matter here. Creation checks every argument and reads its Symbol.iterator, so a
// primitive or a missing method fails in the Iterator.concat call itself. Opening happens in next,
// so a method that returns a non-object is noticed only there, and the concat is done afterwards.
// Objects from src can be passed as items because they inherit Symbol.iterator from
// Iterator.prototype, which returns the object itself.
TEST(IteratorHelpers, ConcatOpensItemsLazilyAndClosesOnlyTheCurrentOne) {
  // When an item ends, the same next call goes on to open the following one, so [], [], [7]
  // answers 7 at once. An item that ended by itself isn't closed: after 1 and 2 have been read,
  // the log holds a.next twice (a value, then the end), b.next once, and return() adds just
  // b.return. A second return() adds nothing. Returned before its first next, a concat has opened
  // no item, so neither source sees a call.
  check_table({
      {"JSON.stringify(Iterator.concat().next())", "{\"done\":true}"},
      {"Iterator.concat([], [], [7]).next().value", "7"},
      // Every Symbol.iterator is read at creation and called only when reached.
      {"function item(name, values) { return { get [Symbol.iterator]() { log.push('get ' + name);"
       " return function () { log.push('open ' + name); return src(values, name); }; } }; }"
       "var c = Iterator.concat(item('a', [1]), item('b', [2])); log.push('made');"
       "show(c) + '|' + L()",
       "1,2|get a get b made open a a.next a.next open b b.next b.next"},
      // The same iterable twice is opened twice.
      {"var n = 0; var it = { [Symbol.iterator]() { n++; return [1, 2][Symbol.iterator](); } };"
       "show(Iterator.concat(it, it)) + '|' + n",
       "1,2,1,2|2"},
      {"var c = Iterator.concat(src([1], 'a'), src([2], 'b'));"
       "c.return(); L() + '|' + c.next().done",
       "|true"},
      // A value of the first item: only that item is closed.
      {"var c = Iterator.concat(src([1], 'a'), src([2], 'b')); c.next(); c.return(); L()",
       "a.next a.return"},
      // Inside the second item: only the second one is closed.
      {"var c = Iterator.concat(src([1], 'a'), src([2, 3], 'b')); c.next(); c.next();"
       "c.return(); c.return(); L()",
       "a.next a.next b.next b.return"},
      {"tryit(() => Iterator.concat([1], 2))",
       "TypeError: Iterator.concat argument is not an object"},
      {"tryit(() => Iterator.concat('ab'))",
       "TypeError: Iterator.concat argument is not an object"},
      {"tryit(() => Iterator.concat([1], {}))",
       "TypeError: Iterator.concat argument is not iterable"},
      {"tryit(() => Iterator.concat({ [Symbol.iterator]: 1 }))",
       "TypeError: Symbol.iterator is not callable"},
      {"var c = Iterator.concat({ [Symbol.iterator]() { return 1; } }); tryit(() => c.next()) + "
       "'|' + c.next().done",
       "TypeError: Symbol.iterator result is not an object|true"},
      {"var c = Iterator.concat({ [Symbol.iterator]() { return { next() { return function () {}; } "
       "}; } });"
       "tryit(() => c.next())",
       "TypeError: iterator result is not an object"},
  });
}

// Each round steps the sources from first to last, and closing runs from last to first over those
// still open. A source that has ended or thrown counts as no longer open and gets no return call.
// The strict rows reset `log` after the first round, so that only the round with the mismatch is
// shown; src reads the global by name at each call and so writes to the new array.
TEST(IteratorHelpers, ZipModesPaddingAndClosingOrder) {
  // In the first row round two takes 2 from a, then b ends: the 2 is dropped and a is closed.
  // Padding is drawn once for each source: two sources take two values from 'p' and close it, but
  // a padding iterator that ends early isn't closed and the rest is undefined. In the first strict
  // row b ends after a gave a value, so c is closed without being stepped. In the second, a ends
  // first, and b giving a value is the mismatch, so c and then b are closed.
  check_table({
      // shortest: the first source that ends closes the others.
      {"show(Iterator.zip([src([1, 2], 'a'), src([3], 'b')])) + '|' + L()",
       "(1 3)|a.next b.next a.next b.next a.return"},
      // longest without padding, with an array, with iterables of n and fewer values.
      {"show(Iterator.zip([[1, 2], [3]], { mode: 'longest' }))", "(1 3),(2 undefined)"},
      {"show(Iterator.zip([[1, 2], [3]], { mode: 'longest', padding: ['a', 'b'] }))",
       "(1 3),(2 b)"},
      {"show(Iterator.zip([[1, 2], [3]], { mode: 'longest', padding: src(['x', 'y', 'z'], 'p') })) "
       "+ '|' + L()",
       "(1 3),(2 y)|p.next p.next p.return"},
      {"show(Iterator.zip([[1, 2], [3]], { mode: 'longest', padding: src(['x'], 'p') })) + '|' + "
       "L()",
       "(1 3),(2 undefined)|p.next p.next"},
      // A finished source is never stepped again.
      {"show(Iterator.zip([src([1], 'a'), src([2, 3, 4], 'b')], { mode: 'longest' })) + '|' + L()",
       "(1 2),(undefined 3),(undefined 4)|a.next b.next a.next b.next b.next b.next"},
      {"var pad = { [Symbol.iterator]() { return { next() { throw new Error('pad'); } }; } };"
       "tryit(() => Iterator.zip([src([], 'a'), src([], 'b')], { mode: 'longest', padding: pad })) "
       "+ '|' + L()",
       "Error: pad|b.return a.return"},
      // strict: equal lengths pass; a mismatch closes the still-open sources, last first.
      {"show(Iterator.zip([[1, 2], [3, 4]], { mode: 'strict' }))", "(1 3),(2 4)"},
      {"var z = Iterator.zip([src([1, 2], 'a'), src([1], 'b'), src([1, 2], 'c')], { mode: 'strict' "
       "});"
       "z.next(); log = []; tryit(() => z.next()) + '|' + L()",
       "TypeError: Iterator.zip strict mode: iterables have different lengths|a.next b.next "
       "c.return "
       "a.return"},
      {"var z = Iterator.zip([src([1], 'a'), src([1, 2], 'b'), src([1], 'c')], { mode: 'strict' });"
       "z.next(); log = []; tryit(() => z.next()) + '|' + L()",
       "TypeError: Iterator.zip strict mode: iterables have different lengths|a.next b.next "
       "c.return "
       "b.return"},
      {"var z = Iterator.zip([src([1], 'a'), src([1], 'b')], { mode: 'strict' });"
       "z.next(); log = []; show(z) + '|' + L()",
       "|a.next b.next"},
      // return() before the first next closes every source, last first.
      {"var z = Iterator.zip([src([1], 'a'), src([1], 'b'), src([1], 'c')]); z.return(); L()",
       "c.return b.return a.return"},
      {"var z = Iterator.zip([src([1], 'a'), { next() { throw new Error('b'); } }, src([1], 'c')]);"
       "tryit(() => z.next()) + '|' + L()",
       "Error: b|a.next c.return a.return"},
      {"JSON.stringify(Iterator.zip([]).next()) + JSON.stringify(Iterator.zipKeyed({}).next())",
       "{\"done\":true}{\"done\":true}"},
      // A string source is refused and the input iterator closed.
      {"tryit(() => Iterator.zip(src(['ab'], 'in'))) + '|' + L()",
       "TypeError: value is not an object|in.next in.return"},
      {"tryit(() => Iterator.zip(src([[1], 5], 'in'))) + '|' + L()",
       "TypeError: value is not an object|in.next in.next in.return"},
  });
}

// Where several arguments are wrong, the order of the checks decides which error is seen: the
// iterables must be an object, then the options, then mode, then padding, and only then are the
// iterables opened. The first row passes a bad value in both places and gets the error for the
// first.
TEST(IteratorHelpers, ZipOptionsFailInTheirOrder) {
  // The mode is compared without conversion, so neither 'LONGEST' nor a String object passes,
  // while an undefined mode means shortest. Padding is read only for longest: in the shortest row
  // its getter would return 5, a value refused under longest, yet the getter is never called and
  // the zip works.
  check_table({
      {"tryit(() => Iterator.zip('ab', 5))", "TypeError: Iterator.zip called with a non-object"},
      {"tryit(() => Iterator.zipKeyed(5))",
       "TypeError: Iterator.zipKeyed called with a non-object"},
      {"tryit(() => Iterator.zip([], 5))",
       "TypeError: Iterator.zip options must be undefined or an object"},
      {"tryit(() => Iterator.zip([], { mode: 'LONGEST' }))",
       "TypeError: Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
      {"tryit(() => Iterator.zip([], { mode: new String('longest') }))",
       "TypeError: Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
      {"tryit(() => Iterator.zip([], { mode: 'longest', padding: 5 }))",
       "TypeError: Iterator.zip padding must be undefined or an object"},
      {"show(Iterator.zip([[1]], { mode: 'shortest', get padding() { log.push('padding'); return "
       "5; } })) + '|' + L()",
       "(1)|"},
      {"show(Iterator.zip([[1]], { get padding() { log.push('padding'); } })) + '|' + L()", "(1)|"},
      // The options are read before the iterables are touched.
      {"var it = { [Symbol.iterator]() { log.push('iterate'); return [][Symbol.iterator](); } };"
       "Iterator.zip(it, { get mode() { log.push('mode'); return 'longest'; },"
       " get padding() { log.push('padding'); } }); L()",
       "mode padding iterate"},
      {"tryit(() => Iterator.zip({}))", "TypeError: value is not iterable"},
  });
}

// The keys are listed once, when the zip is made, and the results keep that order, so a proxy that
// reports b before a gives (b=2 a=1). Strings come before symbols for ordinary objects. The result
// objects have a null prototype, which is also how fmt tells that it should write them as (k=v
// ...).
TEST(IteratorHelpers, ZipKeyedTakesEnumerableOwnKeysSymbolsIncluded) {
  // Key b is skipped because its value is undefined, and 'hidden' because it is not enumerable;
  // neither counts as an empty source, which would have ended the zip at once. In the padding row
  // both x and y are read although only y is needed to fill the second result. In the row with a
  // string source, a was already opened but not yet stepped, so it is closed with no a.next before
  // it.
  check_table({
      {"var s = Symbol('k'); var o = { a: [1, 2], b: undefined, [s]: [3, 4] };"
       "Object.defineProperty(o, 'hidden', { value: [9], enumerable: false });"
       "var z = Iterator.zipKeyed(o); var first = z.next().value;"
       "(Object.getPrototypeOf(first) === null) + '|' + fmt(first) + '|' + show(z)",
       "true|(a=1 Symbol(k)=3)|(a=2 Symbol(k)=4)"},
      {"show(Iterator.zipKeyed({ x: [1, 2], y: [3] }, { mode: 'longest',"
       " padding: { get x() { log.push('x'); return 'px'; }, get y() { log.push('y'); return 'py'; "
       "} } })) + '|' + L()",
       "(x=1 y=3),(x=2 y=py)|x y"},
      {"tryit(() => Iterator.zipKeyed({ a: src([1], 'a'), b: 'str' })) + '|' + L()",
       "TypeError: value is not an object|a.return"},
      {"var p = new Proxy({ a: [1], b: [2] }, { ownKeys() { log.push('ownKeys'); return ['b', "
       "'a']; } });"
       "show(Iterator.zipKeyed(p)) + '|' + L()",
       "(b=2 a=1)|ownKeys"},
  });
}

// Whether an object is returned as it is depends on its having Iterator.prototype in its prototype
// chain. That test goes through a proxy's getPrototypeOf trap, so an error thrown there comes out
// of Iterator.from. Strings are accepted here, unlike in flatMap and zip, but other primitives
// such as 5 are not.
TEST(IteratorHelpers, FromReturnsIteratorsAsTheyAreAndWrapsTheRest) {
  // A wrapper only forwards and keeps no finished state: return() hands back the inner result
  // unchanged, x being 7, and a later next() still reaches the object, hence "n r n". A missing
  // next goes unnoticed until the first step, so Iterator.from({}) succeeds and its next() throws.
  // A missing return gives a plain done result, whereas one that is present but not callable is an
  // error.
  check_table({
      {"var a = [1, 2].values(); Iterator.from(a) === a", "true"},
      {"var g = (function* () { yield 1; })(); Iterator.from(g) === g", "true"},
      {"var o = { next() { log.push('n'); return { value: 1, done: false }; },"
       " return() { log.push('r'); return { x: 7 }; } };"
       "var w = Iterator.from(o);"
       "[w !== o, Object.getPrototypeOf(Object.getPrototypeOf(w)) === Iterator.prototype,"
       " w.next().value, w.return().x, w.next().value].join() + '|' + L()",
       "true,true,1,7,1|n r n"},
      {"Iterator.from('ab').toArray().join()", "a,b"},
      {"Iterator.from({ [Symbol.iterator]() { return src([4, 5]); } }).map(x => x + "
       "1).toArray().join()",
       "5,6"},
      {"tryit(() => Iterator.from(5))", "TypeError: value is not an object"},
      {"tryit(() => Iterator.from({ [Symbol.iterator]: 1 }))",
       "TypeError: Symbol.iterator is not callable"},
      {"tryit(() => Iterator.from({}).next())", "TypeError: iterator next method is not callable"},
      {"JSON.stringify(Iterator.from({ next() {} }).return())", "{\"done\":true}"},
      {"tryit(() => Iterator.from({ next() {}, return: 5 }).return())",
       "TypeError: iterator.return is not a function"},
      {"var w = Iterator.from({ next() {} }); tryit(() => w.next.call({}))",
       "TypeError: receiver is not an Iterator wrapper"},
      {"var p = new Proxy({ next() {} }, { getPrototypeOf() { throw new SyntaxError('proto'); } });"
       "tryit(() => Iterator.from(p))",
       "SyntaxError: proto"},
      {"tryit(() => Iterator()) + '|' + tryit(() => new Iterator())",
       "TypeError: Abstract class Iterator not directly constructable|TypeError: Abstract class "
       "Iterator not directly constructable"},
  });
}

// Iterator refuses to be constructed when it is itself the target of new or is called without new,
// but works as a base class, including when Reflect.construct names another constructor such as
// Array as the target.
TEST(IteratorHelpers, SubclassOfIteratorReachesEveryHelperAndConsumer) {
  // The arrow function c makes a fresh Count each time, because every helper or consumer uses up
  // its iterator. Count yields 0 to 3, so reduce and forEach both reach 6, and flatMap with two
  // copies of each gives 8 values. Count has no return method, so take(2) and the early exits of
  // some and find also check that closing copes with its absence.
  check_table({
      {"class Count extends Iterator { constructor(n) { super(); this.i = 0; this.n = n; }"
       " next() { return this.i < this.n ? { value: this.i++, done: false } : { done: true }; } }\n"
       "var c = () => new Count(4); var out = [];"
       "out.push(c() instanceof Iterator, Object.getPrototypeOf(c()) === Count.prototype);"
       "out.push(c().map(x => x * 2).toArray().join(' '));"
       "out.push(c().filter(x => x % 2).toArray().join(' '));"
       "out.push(c().take(2).toArray().join(' '), c().drop(3).toArray().join(' '));"
       "out.push(c().flatMap(x => [x, x]).toArray().length);"
       "out.push(c().reduce((a, b) => a + b), c().some(x => x == 3), c().every(x => x < 4), "
       "c().find(x => x > 1));"
       "var s = 0; c().forEach(x => { s += x; }); out.push(s);"
       "out.push(Iterator.from(c()) instanceof Count);"
       "out.join(',')",
       "true,true,0 2 4 6,1 3,0 1,3,8,6,true,true,2,6,true"},
      {"class X extends Iterator {} var x = new X(); (x.constructor === X) + ' ' +"
       " Object.prototype.toString.call(x)",
       "true [object Iterator]"},
      {"tryit(() => Reflect.construct(Iterator, [], Iterator)) + '|' +"
       " (Object.getPrototypeOf(Reflect.construct(Iterator, [], Array)) === Array.prototype)",
       "TypeError: Abstract class Iterator not directly constructable|true"},
  });
}

// Both properties are accessors on Iterator.prototype, so that assigning them on an object that
// inherits from it creates an own property there instead of being blocked by, or changing, the
// prototype. Assigning on Iterator.prototype itself throws.
TEST(IteratorHelpers, AccessorsIgnorePrototypePropertiesOfTheirReceiver) {
  // The setters are taken out of their descriptors so that a row can call them on any receiver,
  // including ones a plain assignment would not lead to. It is a std::string so that + can join it
  // to a row's literal; the result is a temporary whose characters the row borrows through
  // .c_str().
  const std::string setters =
      "var setC = Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor').set;"
      "var setT = Object.getOwnPropertyDescriptor(Iterator.prototype, Symbol.toStringTag).set;";
  // The proxy row shows both paths. The first call finds no own property (gopd) and defines a full
  // one, enumerable true. The second finds it and takes the set path, where Reflect.set with the
  // proxy as receiver looks it up again and defines it with a value alone, hence "6 undefined".
  // The same split explains the read-only rows: an own property is assigned, not redefined, so
  // writable: false is respected even though configurable: true would have allowed a redefinition.
  check_table({
      {"Iterator.prototype[Symbol.toStringTag] + ' ' + (Iterator.prototype.constructor === "
       "Iterator)",
       "Iterator true"},
      // A new own data property, writable, enumerable and configurable.
      {"var o = Object.create(Iterator.prototype); o[Symbol.toStringTag] = 'X'; o.constructor = 3;"
       "var d = Object.getOwnPropertyDescriptor(o, Symbol.toStringTag);"
       "[d.value, d.writable, d.enumerable, d.configurable, o.constructor,"
       " Iterator.prototype[Symbol.toStringTag], Iterator.prototype.constructor === "
       "Iterator].join()",
       "X,true,true,true,3,Iterator,true"},
      {"tryit(() => { Iterator.prototype.constructor = 1; }) + '|' +"
       " tryit(() => { Iterator.prototype[Symbol.toStringTag] = 1; })",
       "TypeError: cannot reassign this property of Iterator.prototype|TypeError: cannot "
       "reassign this property of Iterator.prototype"},
      {(setters + "tryit(() => setC.call(1, 2)) + '|' + tryit(() => setT.call(function () {}, 2))")
           .c_str(),
       "TypeError: Iterator.prototype setter requires an object receiver|TypeError: "
       "Iterator.prototype setter requires an object receiver"},
      // A frozen receiver refuses the new property.
      {"var o = Object.freeze(Object.create(Iterator.prototype));"
       "tryit(() => { o.constructor = 1; }) + '|' + tryit(() => { o[Symbol.toStringTag] = 1; })",
       "TypeError: Cannot add property constructor, object is not extensible|TypeError: Cannot "
       "add property Symbol(Symbol.toStringTag), object is not extensible"},
      // An own property: Set, which keeps its attributes, refuses a read-only one and runs
      // a setter.
      {(setters + "var o = Object.create(Iterator.prototype);"
                  "Object.defineProperty(o, 'constructor', { value: 1, writable: true, enumerable: "
                  "false, configurable: true });"
                  "setC.call(o, 2); var d = Object.getOwnPropertyDescriptor(o, 'constructor');"
                  "[d.value, d.enumerable].join()")
           .c_str(),
       "2,false"},
      {(setters +
        "var o = Object.create(Iterator.prototype);"
        "Object.defineProperty(o, 'constructor', { value: 1, writable: false, configurable: true "
        "});"
        "Object.defineProperty(o, Symbol.toStringTag, { value: 1, writable: false, configurable: "
        "true });"
        "tryit(() => setC.call(o, 2)) + '|' + tryit(() => setT.call(o, 2)) + '|' + o.constructor")
           .c_str(),
       "TypeError: Cannot assign to read-only property 'constructor'|TypeError: Cannot assign to "
       "read-only property 'Symbol(Symbol.toStringTag)'|1"},
      {(setters + "var o = Object.create(Iterator.prototype);"
                  "Object.defineProperty(o, Symbol.toStringTag, { set(v) { log.push('set ' + v); "
                  "}, configurable: true });"
                  "setT.call(o, 5); L()")
           .c_str(),
       "set 5"},
      // A proxy receiver: its traps run; a refused definition is a TypeError.
      {(setters +
        "var h = { getOwnPropertyDescriptor(t, k) { log.push('gopd ' + String(k)); return "
        "Reflect.getOwnPropertyDescriptor(t, k); },"
        " defineProperty(t, k, d) { log.push('define ' + String(k) + ' ' + d.value + ' ' + "
        "d.enumerable); return Reflect.defineProperty(t, k, d); },"
        " set(t, k, v, r) { log.push('set ' + String(k)); return Reflect.set(t, k, v, r); } };"
        "var p = new Proxy(Object.create(Iterator.prototype), h);"
        "setC.call(p, 5); setC.call(p, 6); L()")
           .c_str(),
       "gopd constructor define constructor 5 true gopd constructor set constructor gopd "
       "constructor define constructor 6 undefined"},
      {(setters + "var p = new Proxy({}, { defineProperty() { return false; } });"
                  "tryit(() => setT.call(p, 5))")
           .c_str(),
       "TypeError: Object.defineProperty on proxy was rejected by the trap"},
  });
}

// Consumers run the iterator within one call. One that reaches the end does not close it, while
// some, every and find close it as soon as the answer is known. On an empty iterator they give
// false, true and undefined without calling the predicate.
TEST(IteratorHelpers, ConsumersResultsCountersAndEarlyExits) {
  // Without an initial value, reduce takes the first value as the accumulator and starts counting
  // at 1, so the log has two s.next before the first 1. With 'x' it counts from 0: x/1 0, /2 1, /3
  // 2 run together as x/10/21/32. An initial value passed as undefined still counts as given, so
  // an empty iterator returns it instead of throwing. When a consumer stops early without an
  // error, the result of return is checked, and 5 is refused.
  check_table({
      {"src([1, 2, 3]).reduce((a, b) => a + b)", "6"},
      {"src([1, 2, 3]).reduce((a, b, i) => a + '/' + b + i, 'x')", "x/10/21/32"},
      {"src([1, 2, 3]).reduce((a, b, i) => { log.push(i); return a + b; }); L()",
       "s.next s.next 1 s.next 2 s.next"},
      {"tryit(() => src([]).reduce((a, b) => a + b))",
       "TypeError: Reduce of an empty iterator with no initial value"},
      {"var called = false; String(src([]).reduce(() => { called = true; }, undefined)) + ' ' + "
       "called",
       "undefined false"},
      {"tryit(() => src([1]).reduce()) + '|' + L()",
       "TypeError: Iterator.prototype.reduce requires a callable reducer|"},
      {"var a = src([1, 2]).toArray(); Array.isArray(a) + ' ' + a.join() + ' ' + "
       "src([]).toArray().length",
       "true 1,2 0"},
      {"var r = []; var u = src(['a', 'b']).forEach((v, i) => { r.push(v + i); }); r.join() + ' ' "
       "+ u",
       "a0,b1 undefined"},
      {"tryit(() => src([1]).forEach()) + '|' + L()",
       "TypeError: Iterator.prototype.forEach requires a callable|"},
      {"src([1, 2, 3]).some((v, i) => { log.push(v + '@' + i); return v > 1; }) + '|' + L()",
       "true|s.next 1@0 s.next 2@1 s.return"},
      {"src([1, 2, 3]).every(v => v < 2) + '|' + L()", "false|s.next s.next s.return"},
      {"src([1, 2, 3]).find(v => v == 2) + '|' + L()", "2|s.next s.next s.return"},
      {"[src([]).some(x => true), src([]).every(x => false), src([]).find(x => "
       "true)].map(String).join()",
       "false,true,undefined"},
      {"src([1, 2]).some(v => false) + '|' + L()", "false|s.next s.next s.next"},
      // A callback that is not callable is refused before the iterator is touched.
      {"tryit(() => src([1]).find(5)) + '|' + L()",
       "TypeError: Iterator helper requires a callable predicate|"},
      {"tryit(() => Iterator.prototype.some.call(1, x => x))",
       "TypeError: Iterator helper called on a non-object"},
      // A throwing callback closes the iterator once; its error wins over return's.
      {"var it = { __proto__: Iterator.prototype, next() { return { value: 1, done: false }; },"
       " return() { log.push('ret'); throw new Error('from return'); } };"
       "tryit(() => it.some(() => { throw new Error('pred'); })) + '|' + L()",
       "Error: pred|ret"},
      {"var it = { __proto__: Iterator.prototype, next() { return { value: 1, done: false }; },"
       " return() { return 5; } };"
       "tryit(() => it.every(x => false))",
       "TypeError: iterator return result is not an object"},
      // Function values count as objects for the consumers.
      {"var f = function () {}; var n = 0;"
       "f.next = function () { return n < 2 ? { value: n++, done: false } : { done: true }; };"
       "Iterator.prototype.toArray.call(f).join()",
       "0,1"},
  });
}

// Each of these programs would run for ever, several inside a single call: a filter that accepts
// nothing, or a drop(Infinity), never leaves its first next. The loops must therefore count
// towards a ceiling by themselves, and for plain objects as well as for generators.
TEST(IteratorHelpers, EndlessIteratorsEndAtACeiling) {
  // The complete text of the error as run returns it. The rows don't use tryit, so it arrives
  // through the error's display(), marked "Fatal:" and not "Uncaught" like an ordinary thrown
  // error. The dash is not ASCII, so the file has to stay in UTF-8 for the comparison to hold.
  const char* steps =
      "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)";
  // The step ceiling is lowered to 200,000 and the heap left at 1 GiB, so steps run out first even
  // where toArray keeps every value. The check after the table turns this round with a thousand
  // million steps and 32 MiB (33,554,432 bytes). The prototype loops can be built at all because
  // the cycle check of setPrototypeOf stops at a proxy: t's prototype is p, and p, having no
  // traps, answers with t's prototype, which is p again.
  check_table(
      {
          {"endless().filter(x => false).next()", steps},
          {"endless().drop(Infinity).next()", steps},
          {"endless().toArray()", steps},
          {"endless().some(x => false)", steps},
          {"endless().reduce((a, b) => a, 0)", steps},
          {"Iterator.zip([endless(), endless()], { mode: 'longest' }).toArray()", steps},
          {"Iterator.concat(endless()).toArray()", steps},
          {"(function* () { for (;;) yield 1; })().filter(x => false).next()", steps},
          {"(function* () { for (;;) yield 1; })().toArray()", steps},
          // A prototype loop through a proxy without traps runs no script code; the walk
          // charges the step ceiling itself. (Own properties keep the reads off the loop.)
          {"var t = {}; var p = new Proxy(t, {}); Object.setPrototypeOf(t, p);"
           "Iterator.from({ __proto__: p, [Symbol.iterator]: undefined, next() {} })",
           steps},
          // A read that reaches the loop recurses through the proxy's [[Get]] and its target's
          // chain, and ends at the call-depth guard.
          {"var t = {}; var p = new Proxy(t, {}); Object.setPrototypeOf(t, p);"
           "Iterator.from({ __proto__: p, next() {} })",
           "Uncaught RangeError: Maximum call stack size exceeded"},
      },
      Limits{200'000, 1ull << 30});
  // With room for the steps, the values toArray keeps run into the memory ceiling.
  EXPECT_EQ(run("endless().toArray()", Limits{1'000'000'000, 32ull << 20}),
            "Fatal: memory limit exceeded — execution aborted (excessive memory use)");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
