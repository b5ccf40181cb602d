// Event descriptors and condition evaluation.

#include "fenk_statecharts/matching.h"

#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "fenk_statecharts/script_engine.h"

namespace fenk_statecharts::testing {
namespace {

using execution::descriptor_matches;
using execution::eval_guard_dispatch;
using execution::matches_event;

TEST(Matching, Descriptors) {
  struct Case {
    const char* descriptor;
    const char* name;
    bool match;
  };
  // Matching goes by whole dot-separated tokens. A trailing ".*" or "." is dropped first, so
  // "error.*" acts as "error" and accepts "error.execution", but not "errors", where no dot
  // follows. ".*" and "." shrink to nothing and accept any name. A star elsewhere, as in "a*", is
  // an ordinary character.
  const Case cases[] = {
      {"error", "error", true},
      {"error", "error.execution", true},
      {"error", "errors", false},
      {"error", "err", false},
      {"error.*", "error.execution", true},
      {"error.", "error", true},
      {"error.*", "errors", false},
      {"*", "", true},
      {".*", "anything", true},
      {".", "x.y", true},
      {"a.b", "a", false},
      {"a.b", "a.b.c", true},
      {"a*", "ab", false},
      {"a*", "a*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(descriptor_matches(c.descriptor, c.name), c.match) << c.descriptor << " / " << c.name;
  }
}

TEST(Matching, EventTextsAndEventlessSteps) {
  chart::Transition t;
  // The attribute holds three descriptors, separated by a tab and a newline as well as by spaces
  // in general use; one match is enough.
  t.event = "submit\tapprove\nreject";
  EXPECT_TRUE(matches_event(t, "submit"));
  EXPECT_TRUE(matches_event(t, "approve"));
  EXPECT_TRUE(matches_event(t, "reject"));
  EXPECT_FALSE(matches_event(t, "other"));
  // An absent name stands for an eventless step. It selects only transitions without an event, and
  // those in turn never answer a named event.
  EXPECT_FALSE(matches_event(t, std::nullopt));
  chart::Transition eventless;
  EXPECT_TRUE(matches_event(eventless, std::nullopt));
  EXPECT_FALSE(matches_event(eventless, "submit"));
}

// Conditions as the reader builds them from literal-data-model charts.
TEST(Matching, LiteralConditions) {
  struct Case {
    const char* cond;
    bool holds;
  };
  // An unknown variable equals nothing, so == fails and != holds. Text is not converted for
  // ordering, so '5' is neither below nor above 10. A bare name is tested for truth: 0 and an
  // empty array fail, while the text '0' passes. In('b') is false because b exists but is not
  // active.
  const Case cases[] = {
      {"n == 5", true},    {"n != 5", false},    {"missing == 5", false}, {"missing != 5", true},
      {"n &lt; 10", true}, {"n &gt; 10", false}, {"s &lt; 10", false},    {"s &gt; 10", false},
      {"s == '5'", true},  {"flag", true},       {"zero", false},         {"empty", false},
      {"textzero", true},  {"missing", false},   {"In('a')", true},       {"In('b')", false},
  };
  for (const Case& c : cases) {
    // Each condition gets a fresh session and guards the only way to the state "yes", so that
    // state being active is the result. The raw string delimiter keeps a parenthesis before a
    // quote from ending the text early.
    auto s = started(
        std::string(
            R"xml(<scxml initial="a"><datamodel><data id="n" expr="5"/><data id="s" expr="'5'"/>
        <data id="flag" expr="true"/><data id="zero" expr="0"/><data id="empty" expr="[]"/>
        <data id="textzero" expr="'0'"/></datamodel>
        <state id="a"><transition event="t" cond=")xml") +
        c.cond + R"xml(" target="yes"/></state>
        <state id="yes"/><state id="b"/></scxml>)xml");
    send(s, "t");
    EXPECT_EQ(active(s) == Names({"yes"}), c.holds) << c.cond;
  }
}

TEST(Matching, LogicalFormsShortCircuit) {
  data_model::DataModel vars;
  const std::vector<std::string> names{"a"};
  chart::Guard script{chart::Guard::Script{"x"}};
  chart::Guard in_a{chart::Guard::In{"a"}};
  chart::Guard always{chart::Guard::Always{}};
  chart::Guard or_guard{chart::Guard::Or{always, script}};
  // There is no engine, so evaluating the script part would fail. A plain true shows that Or
  // stopped at its first operand.
  EXPECT_EQ(eval_guard_dispatch(nullptr, vars, "null", names, or_guard), true);
  chart::Guard not_in{chart::Guard::Not{in_a}};
  // In looks the state up in the list of active names passed in, which holds "a"; Not then turns
  // true into false.
  EXPECT_EQ(eval_guard_dispatch(nullptr, vars, "null", names, not_in), false);
  // The same script guard, evaluated alone, does fail, and the error carries the data model name
  // given by the caller.
  auto r = eval_guard_dispatch(nullptr, vars, "ecmascript", names, script);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), R"(NoScriptEngine { datamodel: "ecmascript" })");
}

TEST(ScriptError, DisplayTexts) {
  using script_engine::ScriptError;
  // Variable names, features and expressions are shown in quotes, while free-text messages are
  // appended as they are.
  const ScriptError unbound{ScriptError::UnboundVariable{"x"}};
  const ScriptError failed{ScriptError::EvalFailed{"boom"}};
  const ScriptError missing{ScriptError::NotImplemented{"with"}};
  EXPECT_EQ(unbound.display(), R"(unbound variable "x")");
  EXPECT_EQ(failed.display(), "eval failed: boom");
  EXPECT_EQ(missing.display(), R"(feature "with" is not implemented by this backend)");
  const ScriptError unsupported{ScriptError::UnsupportedExpression{"a+", "unexpected end"}};
  EXPECT_EQ(unsupported.display(), R"(unsupported expression "a+": unexpected end)");
}

}  // namespace
}  // namespace fenk_statecharts::testing
