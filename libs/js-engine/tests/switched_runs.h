// Runs of one script with a shortcut switched on and off. A shortcut must be invisible: both
// runs give the same text and charge the same number of steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {

struct SwitchedOutcome {
  std::string text;
  uint64_t steps = 0;
};

/// Runs `source` in a fresh interpreter on the engine thread, after `set_switch(in, on)` and
/// under the step ceiling `max_steps`. A parse error gives its text and no steps.
template <class SetSwitch>
SwitchedOutcome run_switched(const std::string& source, SetSwitch&& set_switch, bool on,
                             uint64_t max_steps = 100'000'000) {
  SwitchedOutcome out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      out.text = program.error().display();
      return;
    }
    Interpreter in;
    set_switch(in, on);
    in.max_steps = max_steps;
    auto r = in.run(*program);
    out.text = r ? r->to_js_string() : r.error().display();
    out.steps = in.steps;
  });
  return out;
}

/// The completion text of `source` run in a fresh interpreter with nothing switched, or its
/// error text.
inline std::string run_fresh(const std::string& source) {
  return run_switched(source, [](Interpreter&, bool) {}, true).text;
}

struct SwitchedCase {
  const char* source;
  const char* expected;
  uint64_t max_steps = 100'000'000;
};

/// Each case must give `expected` with the shortcut on and off, for the same steps.
template <class SetSwitch>
void check_switched(const std::vector<SwitchedCase>& cases, SetSwitch&& set_switch) {
  for (const SwitchedCase& c : cases) {
    SwitchedOutcome on = run_switched(c.source, set_switch, true, c.max_steps);
    SwitchedOutcome off = run_switched(c.source, set_switch, false, c.max_steps);
    EXPECT_EQ(on.text, c.expected) << c.source;
    EXPECT_EQ(off.text, c.expected) << c.source << " (shortcut off)";
    EXPECT_EQ(on.steps, off.steps) << c.source;
  }
}

/// `source` must give `expected` with the shortcut on and off, for the same steps; then, under
/// every `stride`-th step ceiling below the whole run (every one when `stride` is 1, about
/// `-stride` evenly spread ones when it is negative), both must stop with the same text after
/// the same number of steps.
template <class SetSwitch>
void check_switched_ceilings(const std::string& source, SetSwitch&& set_switch,
                             const std::string& expected, int64_t stride = 1) {
  SwitchedOutcome on = run_switched(source, set_switch, true);
  SwitchedOutcome off = run_switched(source, set_switch, false);
  EXPECT_EQ(on.text, expected) << source;
  EXPECT_EQ(off.text, expected) << source << " (shortcut off)";
  ASSERT_EQ(on.steps, off.steps) << source;
  uint64_t step = stride > 0 ? uint64_t(stride) : on.steps / uint64_t(-stride) + 1;
  for (uint64_t limit = 1; limit < on.steps; limit += step) {
    SwitchedOutcome a = run_switched(source, set_switch, true, limit);
    SwitchedOutcome b = run_switched(source, set_switch, false, limit);
    ASSERT_EQ(a.text, b.text) << source << " under " << limit << " steps";
    ASSERT_EQ(a.steps, b.steps) << source << " under " << limit << " steps";
  }
}

}  // namespace fenk_js_engine::interpreter
