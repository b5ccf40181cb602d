// Executable content: literal actions, if and foreach, error containment, and the text
// forms handed to a script engine.

#include <gtest/gtest.h>

#include <cmath>

#include "chart_fixture.h"
#include "fake_engine.h"

namespace fenk_statecharts::testing {
namespace {

using execution::event_envelope_json;
using execution::value_to_param_string;

// elseif and else are empty markers that divide the children of if into branches. With n at 2 the
// second branch is the first to hold, and else is skipped.
TEST(ExecutableContent, IfRunsTheFirstBranchThatHolds) {
  auto s = started(
      R"(<scxml initial="a"><datamodel><data id="n" expr="2"/></datamodel><state id="a"><onentry>
      <if cond="n == 1"><log label="one"/><elseif cond="n == 2"/><log label="two"/><else/><log label="other"/></if>
      </onentry></state></scxml>)");
  EXPECT_EQ(s.log_lines(), (Names{"two"}));
}

TEST(ExecutableContent, LiteralForeachBindsItemAndIndex) {
  auto s = started(
      R"(<scxml initial="a"><datamodel><data id="xs" expr="[10, 20]"/><data id="o" expr="{}"/></datamodel>
      <state id="a"><onentry><foreach array="xs" item="x" index="i"><log label="it"/></foreach>
      <foreach array="o" item="y"><log label="never"/></foreach>
      <foreach array="missing" item="y"><log label="never"/></foreach></onentry></state></scxml>)");
  // Only the array is looped over, once per element. The object and the unknown name give no
  // rounds at all.
  EXPECT_EQ(s.log_lines(), (Names{"it", "it"}));
  // Item and index stay in the data model after the loop with their last values: 20, and 1 because
  // the index counts from 0. y was never bound, as its loops had no rounds.
  EXPECT_EQ(*s.data_model().get("x"), value_of("20"));
  EXPECT_EQ(*s.data_model().get("i"), value_of("1"));
  EXPECT_FALSE(s.data_model().values.contains("y"));
}

TEST(ExecutableContent, RaiseQueuesAnInternalEvent) {
  Interpreter s(parse(R"(<scxml initial="a"><state id="a"/></scxml>)"));
  chart::Action raise{chart::Action::Raise{"go", value_of("null")}};
  // The action is applied to a session that was never started, so nothing consumes the event and
  // its fields can be read from the queue.
  ASSERT_TRUE(s.apply_action(raise));
  ASSERT_EQ(internal_names(s), (Names{"go"}));
  EXPECT_EQ(s.queue().internal.front().type, event::EventType::Internal);
  EXPECT_EQ(s.queue().internal.front().sendid, "");
}

// The failing script sits between two logs, with a second onentry block after it. The log thus
// tells whether a failure ends one block ("1", "3") or everything ("1").
chart::Chart script_chart() {
  return parse(R"(<scxml datamodel="ecmascript" initial="a"><state id="a">
      <onentry><log label="1"/><script>fail</script><log label="2"/></onentry>
      <onentry><log label="3"/></onentry></state></scxml>)");
}

TEST(ExecutableContent, ScriptErrorEndsOnlyItsOwnBlock) {
  auto s = Interpreter::with_engine(script_chart(), std::make_unique<FakeEngine>());
  // Stop the run before the error event is consumed, to see it.
  ASSERT_TRUE(s.enter_initial_target_set(std::vector<StateId>{s.chart().initial}));
  // "2" is lost with the rest of its block, but the next block still runs.
  EXPECT_EQ(s.log_lines(), (Names{"1", "3"}));
  EXPECT_EQ(internal_names(s), (Names{"error.execution"}));
  // Errors reported by the interpreter are typed Platform, which sets them apart from the Internal
  // events of raise.
  EXPECT_EQ(s.queue().internal.front().type, event::EventType::Platform);
}

TEST(ExecutableContent, ScriptWithoutEngineEndsTheWholeList) {
  Interpreter s(script_chart());
  auto r = s.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), R"(NoScriptEngine { datamodel: "ecmascript" })");
  // A missing engine is not contained like a script error: start() returns it, and not even the
  // second block runs.
  EXPECT_EQ(s.log_lines(), (Names{"1"}));
}

TEST(ExecutableContent, EventEnvelope) {
  event::Event ext;
  ext.name = "e";
  ext.type = event::EventType::External;
  // Fields left empty are omitted, and the keys come out in alphabetical order. Of the three
  // events here, only the external one carries an origintype.
  EXPECT_EQ(
      event_envelope_json(ext),
      R"({"name":"e","origintype":"http://www.w3.org/TR/scxml/#SCXMLEventProcessor","type":"external"})");
  event::Event in;
  in.name = "x";
  in.type = event::EventType::Internal;
  in.sendid = "s1";
  // The data is embedded as a JSON value, so 5 appears without quotes.
  in.data = value_of("5");
  EXPECT_EQ(event_envelope_json(in), R"({"data":5,"name":"x","sendid":"s1","type":"internal"})");
  event::Event err = execution::platform_error_event("error.execution");
  err.invokeid = "kid";
  err.raw = "r";
  EXPECT_EQ(event_envelope_json(err),
            R"({"invokeid":"kid","name":"error.execution","raw":"r","type":"platform"})");
}

TEST(ExecutableContent, ParamStrings) {
  // Whole numbers lose their fraction (3.0 gives 3), 1e15 is written out in digits and -0.0 drops
  // its sign. Null becomes empty text, and a string loses its quotes. Arrays and objects become
  // compact JSON with sorted keys.
  const std::pair<const char*, const char*> cases[] = {
      {"3.0", "3"},         {"-3", "-3"},
      {"0.5", "0.5"},       {"1e15", "1000000000000000"},
      {"0.0001", "0.0001"}, {"true", "true"},
      {"null", ""},         {R"("text")", "text"},
      {"[1,2]", "[1,2]"},   {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {"-0.0", "0"},
  };
  for (const auto& [json, text] : cases)
    EXPECT_EQ(value_to_param_string(value_of(json)), text) << json;
}

TEST(ExecutableContent, DonedataParamsAreEvaluatedByTheEngine) {
  for (const char* expr : {"good", "missing"}) {
    auto engine = std::make_unique<FakeEngine>();
    // Only "good" has a value in the engine, so the other round makes the param's evaluation fail.
    engine->values["good"] = value_of("5");
    auto s = Interpreter::with_engine(
        parse(std::string(R"(<scxml datamodel="ecmascript" initial="c"><state id="c">
            <state id="a"><transition event="t" target="f"/></state>
            <final id="f"><donedata><param name="p" expr=")") +
              expr + R"("/></donedata></final></state></scxml>)"),
        std::move(engine));
    ASSERT_TRUE(s.start());
    // Processing the single event by hand leaves the raised events queued; a full run would
    // consume them before they could be checked.
    ASSERT_TRUE(s.process_event(external("t")));
    if (std::string(expr) == "good") {
      ASSERT_EQ(internal_names(s), (Names{"done.state.c"}));
      // Each param becomes a member of an object, keyed by its name, even when there is just one.
      EXPECT_EQ(s.queue().internal.back().data, value_of(R"({"p": 5})"));
    } else {
      // The failure is reported first; the done event follows with no data.
      ASSERT_EQ(internal_names(s), (Names{"error.execution", "done.state.c"}));
      EXPECT_TRUE(s.queue().internal.back().data.is_null());
    }
  }
}

}  // namespace
}  // namespace fenk_statecharts::testing
