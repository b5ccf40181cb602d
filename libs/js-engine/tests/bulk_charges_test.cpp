// Natives whose work grows with a count of keys, elements, arguments or definitions that a
// script controls: each is run over n and 4n units, and the steps it takes must grow with
// the count (about four times as many) and never fall below its rate per unit. No timing:
// the sandbox benchmark measures what a step costs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

/// Steps that `source` takes to run to its end, with `N` bound to `n`; fails the test when
/// the run does not complete.
uint64_t steps_of(const std::string& source, uint64_t n) {
  uint64_t steps = 0;
  std::string text = "const N = " + std::to_string(n) + ";\n" + source;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(text);
    ASSERT_TRUE(program) << program.error().display();
    Interpreter in;
    auto r = in.run(*program);
    ASSERT_TRUE(r) << r.error().display() << "\n" << text;
    steps = in.steps;
  });
  return steps;
}

struct BulkCase {
  const char* name;
  /// Builds what the operation works on, N units of it.
  const char* setup;
  /// The operation once over the setup.
  const char* operation;
  /// What the operation is measured against (the same loop without the charged work).
  const char* baseline;
  /// The least number of steps per unit.
  uint64_t min_steps_per_unit;
};

#define KEYED "const o = {}; for (let i = 0; i < N; i++) o['k' + i] = i;\n"
#define HOLES "const a = new Array(N);\n"
#define FILLED "const a = new Array(N).fill(1);\n"
#define TYPED "const t = new Uint8Array(N);\n"
#define SET "const s = new Set(); for (let i = 0; i < N; i++) s.add(i); const one = new Set([1]);\n"
#define TRAP                                                     \
  "const k = []; for (let i = 0; i < N; i++) k.push('k' + i);\n" \
  "const p = new Proxy({}, {ownKeys: () => k});\n"

const BulkCase kCases[] = {
    {"Object.values", KEYED, "Object.values(o);", "", 2},
    {"Object.entries", KEYED, "Object.entries(o);", "", 4},
    {"Object.getOwnPropertyNames", KEYED, "Object.getOwnPropertyNames(o);", "", 1},
    {"Reflect.ownKeys", KEYED, "Reflect.ownKeys(o);", "", 1},
    {"Object.getOwnPropertyDescriptors", KEYED, "Object.getOwnPropertyDescriptors(o);", "", 14},
    {"Object.defineProperties", KEYED "const d = Object.getOwnPropertyDescriptors(o);\n",
     "Object.defineProperties({}, d);", "", 14},
    {"Object.create with properties", KEYED "const d = Object.getOwnPropertyDescriptors(o);\n",
     "Object.create(null, d);", "", 14},
    {"Object.assign", KEYED, "Object.assign({}, o);", "", 12},
    {"Object.fromEntries", "const e = []; for (let i = 0; i < N; i++) e.push(['k' + i, i]);\n",
     "Object.fromEntries(e);", "", 6},
    {"Object.groupBy", "const a = []; for (let i = 0; i < N; i++) a.push(i);\n",
     "Object.groupBy(a, x => x);", "Object.groupBy(a, x => 0);", 16},
    {"for-in with inherited keys", KEYED "const p = Object.create(o); p.x = 1;\n",
     "for (const k in p) break;", "", 4},
    {"for-in", KEYED, "for (const k in o) break;", "", 2},
    {"Symbol.for of new keys", "", "for (let i = 0; i < N; i++) Symbol.for('k' + i);",
     "for (let i = 0; i < N; i++) Symbol.for('k' + 0);", 12},
    {"stores of new keys", "const o = {};\n", "for (let i = 0; i < N; i++) o['k' + i] = i;",
     "for (let i = 0; i < N; i++) o['k' + 0] = i;", 4},
    {"spread of holes", HOLES, "[...a];", "", 2},
    {"new Array of spread holes", HOLES, "new Array(...a);", "", 2},
    {"Math.min of spread", FILLED, "Math.min(...a);", "", 1},
    {"toSpliced", FILLED, "a.toSpliced(1, 1);", "", 1},
    {"split", "const s = 'x,'.repeat(N);\n", "s.split(',');", "", 1},
    // Dense storage resized: every slot made and dropped.
    {"length set", "const a = [];\n", "a.length = N; a.length = 0;", "", 2},
    {"length defined", "const a = [];\n",
     "Object.defineProperty(a, 'length', {value: N}); Object.defineProperty(a, 'length', "
     "{value: 0});",
     "", 2},
    {"write far past the end", "const a = [];\n", "a[N] = 1; a.length = 0;", "", 2},
    {"array made by length", "", "new Array(N);", "", 1},
    // A typed array's indices listed as keys.
    {"Object.keys of a typed array", TYPED, "Object.keys(t);", "", 4},
    {"Object.values of a typed array", TYPED, "Object.values(t);", "", 4},
    {"Object.entries of a typed array", TYPED, "Object.entries(t);", "", 4},
    {"Object.getOwnPropertyNames of a typed array", TYPED, "Object.getOwnPropertyNames(t);", "", 4},
    {"Reflect.ownKeys of a typed array", TYPED, "Reflect.ownKeys(t);", "", 4},
    {"Object.assign of a typed array", TYPED, "Object.assign({}, t);", "", 4},
    {"spread of a typed array into an object", TYPED, "({...t});", "", 32},
    {"spread of a string into an object", "const s = 'x'.repeat(N);\n", "({...s});", "", 32},
    {"spread of an array into an object", FILLED, "({...a});", "", 32},
    {"object rest of an array", FILLED, "const {x, ...r} = a;", "", 32},
    {"spread of a proxy into an object", TRAP, "({...p});", "", 8},
    {"object rest of a proxy", TRAP, "const {x, ...r} = p;", "", 16},
    {"for-in over a typed array", TYPED, "for (const k in t) break;", "", 4},
    // Collections copied and combined.
    {"Set union", SET, "s.union(one);", "", 4},
    {"Set difference", SET, "s.difference(one);", "", 4},
    {"Set symmetricDifference", SET, "s.symmetricDifference(one);", "", 4},
    {"Set intersection with itself", SET, "s.intersection(s);", "", 4},
    // A trap's key list.
    {"Reflect.ownKeys of a proxy", TRAP, "Reflect.ownKeys(p);", "", 2},
    {"Object.getOwnPropertyNames of a proxy", TRAP, "Object.getOwnPropertyNames(p);", "", 2},
    // Spreading.
    {"call of a spread", FILLED "function f() {}\n", "f(...a);", "", 1},
    {"new Array of a spread", FILLED, "new Array(...a);", "", 1},
};

TEST(BulkCharges, StepsGrowWithTheCountAndKeepTheirRate) {
  constexpr uint64_t n = 2000;
  for (const BulkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto charged = [&](uint64_t count) {
      uint64_t with = steps_of(std::string(c.setup) + c.operation, count);
      uint64_t without = steps_of(std::string(c.setup) + c.baseline, count);
      EXPECT_GT(with, without);
      return with - without;
    };
    uint64_t small = charged(n);
    uint64_t large = charged(4 * n);
    // The baseline may do one unit of the charged work itself.
    EXPECT_GE(small, c.min_steps_per_unit * (n - 1));
    // Four times the units, four times the steps, give or take an eighth.
    EXPECT_GE(8 * large, 28 * small) << small << " then " << large;
    EXPECT_LE(8 * large, 36 * small) << small << " then " << large;
  }
}

/// How a run of `source` ended, its steps and its readings of a cancel flag nobody sets.
struct Ended {
  std::string text;
  uint64_t steps = 0;
  uint64_t cancel_reads = 0;
};

Ended run_watched(const std::string& source) {
  Ended out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    ASSERT_TRUE(program) << program.error().display();
    static const std::atomic<bool> never{false};
    Interpreter in;
    in.max_steps = 200'000'000;
    in.cancel_flag = &never;
    auto r = in.run(*program);
    out.text = r ? r->to_js_string() : r.error().display();
    out.steps = in.steps;
    out.cancel_reads = in.cancel_reads.load();
  });
  return out;
}

// A list of keys or values longer than an array can be fails with the array ceiling's
// RangeError before it is built: the steps taken stay far below one per element of the
// input, whichever way the list is asked for and however far past the ceiling it is.
TEST(BulkCharges, ListsPastTheArrayCeilingFailBeforeTheyAreBuilt) {
  const char* shapes[] = {
      "new Uint8Array((1 << 20) + 1)",
      "new Uint8Array(1 << 24)",
  };
  const char* ways[] = {
      "Object.keys(x)",
      "Object.values(x)",
      "Object.entries(x)",
      "Object.getOwnPropertyNames(x)",
      "Reflect.ownKeys(x)",
      "Object.assign({}, x)",
      "({...x})",
      "[...x]",
      "f(...x)",
      "new Array(...x)",
      "(() => { for (const k in x) return k; })()",
  };
  for (const char* shape : shapes) {
    for (const char* way : ways) {
      SCOPED_TRACE(std::string(way) + " of " + shape);
      std::string source = std::string("const x = ") + shape + "; function f() {}\n" + "try { " +
                           way + "; 'built'; } catch (e) { e.name + ': ' + e.message; }";
      Ended e = run_watched(source);
      EXPECT_EQ(e.text, "RangeError: Invalid array length");
      EXPECT_LT(e.steps, uint64_t{1} << 24);
    }
  }
  // A trap's list is refused by its length, before any key is read.
  for (const char* way :
       {"Reflect.ownKeys(p)", "Object.keys(p)", "Object.getOwnPropertyNames(p)"}) {
    SCOPED_TRACE(way);
    Ended e = run_watched(std::string("let reads = 0; const list = {length: (1 << 20) + 1, get 0() "
                                      "{ reads++; return 'a'; }};\n") +
                          "const p = new Proxy({}, {ownKeys: () => list});\n" + "try { " + way +
                          "; 'built'; } catch (e) { e.name + ': ' + e.message + ', ' + reads; }");
    EXPECT_EQ(e.text, "RangeError: Invalid array length, 0");
  }
}

// Work charged before a long loop still reads the cancel flag as the loop goes, at the
// shared cadence: an operation over a million elements reads it about once per
// kCancelCheckSteps steps it was charged, not once for all of them.
TEST(BulkCharges, LongLoopsReadTheCancelFlagAtTheSharedCadence) {
  struct Case {
    const char* name;
    const char* setup;
    const char* operation;
  } cases[] = {
      {"Object.keys of a typed array", "const t = new Uint8Array(1 << 20);", "Object.keys(t);"},
      {"Reflect.ownKeys of a typed array", "const t = new Uint8Array(1 << 20);",
       "Reflect.ownKeys(t);"},
      {"Object.assign of a typed array", "const t = new Uint8Array(1 << 19);",
       "Object.assign({}, t);"},
      {"Set union", "const s = new Set(Array.from({length: 1 << 19}, (_, i) => i));",
       "s.union(s);"},
      {"a trap's key list",
       "const k = Array.from({length: 1 << 19}, (_, i) => 'k' + i); const p = new Proxy({}, "
       "{ownKeys: () => k});",
       "Reflect.ownKeys(p);"},
      {"call of a spread", "const a = new Array(1 << 20).fill(1); function f() {}", "f(...a);"},
      {"for-in over a keyed object",
       "const o = {}; for (let i = 0; i < 1 << 18; i++) o['k' + i] = i;",
       "for (const k in o) break;"},
      {"Object.keys of a keyed object",
       "const o = {}; for (let i = 0; i < 1 << 18; i++) o['k' + i] = i;", "Object.keys(o);"},
      {"spread of a string into an object", "const s = 'x'.repeat(1 << 16);", "({...s});"},
      {"spread of an array into an object", "const a = new Array(1 << 16).fill(1);",
       "({...a});"},
      {"object rest of a typed array", "const t = new Uint8Array(1 << 16);",
       "const {x, ...r} = t;"},
      {"spread of a proxy into an object",
       "const p = new Proxy(Object.fromEntries(Array.from({length: 1 << 17}, (_, i) => ['k' + i, "
       "i])), {});",
       "({...p});"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ended before = run_watched(std::string(c.setup) + " 'set';");
    Ended after = run_watched(std::string(c.setup) + " " + c.operation + " 'done';");
    ASSERT_EQ(after.text, "done");
    uint64_t steps = after.steps - before.steps;
    uint64_t reads = after.cancel_reads - before.cancel_reads;
    EXPECT_GE(steps, uint64_t{1} << 19);
    EXPECT_GE(reads + 2, steps / kCancelCheckSteps) << steps << " steps, " << reads << " reads";
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
