// Natives whose work grows with a count of keys, elements, arguments or definitions that a
// script controls: each is run over n and 4n units, and the steps it takes must grow with
// the count (about four times as many) and never fall below its rate per unit. No timing:
// the sandbox benchmark measures what a step costs.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace fenk_js_engine::interpreter
