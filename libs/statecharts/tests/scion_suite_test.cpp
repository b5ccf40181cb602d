// The charts of the SCION test framework and its copy of the W3C conformance tests
// that need no script engine run to their expected configurations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::testing {
namespace {

/// The result of one chart: `passed`, or why not. `needs_script` is set when the chart
/// failed because it needs a script engine (which none ships with the system).
struct SuiteOutcome {
  // An outcome starts as a failure and counts as passed only when the run sets it. The fields are
  // filled by position in places, as in `{false, false, "..."}`, so their order matters.
  bool passed = false;
  // Only `failure` sets this, from an error of the running session. A chart the reader refuses
  // keeps it false, so such a chart has to be excluded by name to be accounted for.
  bool needs_script = false;
  // The text printed after the chart's name when an expectation fails; it is empty for a chart
  // that passed.
  std::string detail;
};

// Reads in binary so the parsers see the bytes as stored. A file that cannot be opened gives an
// empty string instead of an error, and the JSON or SCXML parser then reports the failure.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The active atomic and final states by document id, as the framework writes them.
std::set<std::string> leaf_configuration(const execution::Interpreter& s) {
  std::set<std::string> out;
  for (chart::StateId id : s.configuration().active) {
    const auto* node = s.chart().state(id);
    // An id without a node is skipped, as there is nothing to name.
    if (node == nullptr) continue;
    const bool leaf = node->is_atomic() || node->is_final();
    // Compound and parallel ancestors are left out because the expectations name leaves only. A
    // leaf without a document id is dropped too, so it cannot show up as a difference in the
    // comparison.
    if (leaf && node->name()) out.insert(*node->name());
  }
  return out;
}

// The set keeps names sorted, so the expected and the actual list can be compared by eye. The
// opening bracket makes the length 1, so the first name gets no comma: {a, b} gives "[a,b]" and an
// empty set gives "[]".
std::string show(const std::set<std::string>& names) {
  std::string out = "[";
  for (const auto& n : names) out += (out.size() > 1 ? "," : "") + n;
  return out + "]";
}

// Turns an execution error into an outcome, with `where` naming the step that raised it. The form
// of the error, not its text, decides `needs_script`, which EveryOtherChartIsAccountedFor relies
// on.
SuiteOutcome failure(const execution::ExecutionError& e, std::string where) {
  SuiteOutcome o;
  o.needs_script = std::holds_alternative<execution::ExecutionError::NoScriptEngine>(e.form);
  o.detail = where + ": " + e.debug_text();
  return o;
}

// Returns an empty path both when the variable is unset and when the framework's directory is
// absent. The tests take an empty path as the sign to skip, not to fail.
std::filesystem::path suite_root() {
  const char* src = std::getenv("TARV_TEST_SOURCE_DIR");
  if (src == nullptr) return {};
  auto root = std::filesystem::path(src) /
              "libs/statecharts/tests/external/node_modules/@scion-scxml/test-framework/test";
  return std::filesystem::is_directory(root) ? root : std::filesystem::path();
}

// With `final_only`, only the configuration after the last step is compared: a
// conformance test passes when it ends in "pass"; its intermediate configurations record
// one implementation's timing of child sessions, not requirements.
SuiteOutcome run_suite_chart(const std::filesystem::path& scxml, const std::filesystem::path& json,
                             bool final_only) {
  // The last argument turns exceptions off, so malformed or empty text gives a discarded value
  // that the next line turns into an ordinary failure.
  const auto expect = nlohmann::json::parse(read_file(json), nullptr, false);
  if (expect.is_discarded()) return {false, false, "unreadable expectations"};
  auto chart = scxml_parse::parse_scxml(read_file(scxml));
  // A refusal by the reader leaves `needs_script` false, even if a script expression was the
  // cause.
  if (!chart) return {false, false, "parse: " + chart.error().debug_text()};
  // The session takes the chart over by move, so `chart` must not be read after this line.
  execution::Interpreter session(std::move(*chart));
  // The session has to be started before any configuration is compared, because the initial check
  // reads its active states directly afterwards.
  if (auto r = session.start(); !r) return failure(r.error(), "start");
  // Gives nothing when the active leaves equal the wanted ones, otherwise the finished failure for
  // the caller to return. It reads the live session, so it must be called only once the session
  // has settled.
  auto check = [&](const nlohmann::json& want,
                   const std::string& when) -> std::optional<SuiteOutcome> {
    // As a set, the wanted names compare without regard to their order or repetition in the JSON
    // file.
    std::set<std::string> wanted;
    for (const auto& n : want) wanted.insert(n.get<std::string>());
    const auto got = leaf_configuration(session);
    if (got == wanted) return std::nullopt;
    return SuiteOutcome{false, false, when + ": expected " + show(wanted) + ", got " + show(got)};
  };
  // A file without "events" counts as one with no steps, which leaves only the initial
  // configuration to judge.
  const nlohmann::json steps = expect.value("events", nlohmann::json::array());
  // With `final_only` the initial configuration matters only when no step follows, since it is
  // then also the last one. A W3C test with two events skips this check, while one with none is
  // decided here.
  if (!final_only || steps.empty()) {
    if (auto bad =
            check(expect.value("initialConfiguration", nlohmann::json::array()), "initial")) {
      return *bad;
    }
  }
  // Steps build on one another in the same session, so they run in file order and the first
  // failure ends the chart.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    // The wait belongs before the event of the same step. A wait of 0 leaves the clock alone and
    // runs nothing.
    if (step.contains("after")) {
      // Time passes a millisecond at a time, so that sends of a session tree fall due
      // in the order a real clock would give them.
      for (auto ms = step["after"].get<std::uint64_t>(); ms > 0; --ms) {
        (void)session.clock().advance(1);
        // Running after every millisecond lets a reaction to one timer schedule another that falls
        // due within the same wait. An "after" of 10 therefore makes ten advances and ten runs,
        // not one jump.
        if (auto r = session.run_to_quiescence(); !r) return failure(r.error(), "after");
      }
    }
    // Every step needs an "event" entry, and a "nextConfiguration" entry if it is checked.
    // Indexing a const JSON object with a missing key is undefined in nlohmann::json, so neither
    // may be absent.
    const auto& ev = step["event"];
    event::Event e;
    e.name = ev.value("name", "");
    e.type = event::EventType::External;
    if (ev.contains("data")) {
      // The payload goes through text to change from the JSON library's type to the data model's
      // own value type.
      auto v = data_model::value_from_json_text(ev["data"].dump());
      // If the conversion fails the event is still sent, only without data.
      if (v) e.data = std::move(*v);
    }
    session.send_external(std::move(e));
    // The session must come to rest before the check below, or the comparison would see a
    // configuration from the middle of processing.
    if (auto r = session.run_to_quiescence(); !r) {
      return failure(r.error(), "event " + ev.value("name", ""));
    }
    // Only the last step is compared in this mode. With three steps, i = 0 and i = 1 go on here,
    // and i = 2 reaches the check because 2 + 1 is not below 3.
    if (final_only && i + 1 < steps.size()) continue;
    if (auto bad = check(step["nextConfiguration"], "after " + ev.value("name", ""))) return *bad;
  }
  // Reached only when no step raised an error and each comparison that was made matched.
  return {true, false, ""};
}

// The charts of the framework's structural suites and of its copy of the W3C
// conformance tests that run to their expected configurations without a script engine.
// W3C tests are judged by their final configuration ("pass").
constexpr const char* kPassing[] = {
    "actionSend/send1.scxml",
    "actionSend/send2.scxml",
    "actionSend/send3.scxml",
    "actionSend/send4.scxml",
    "actionSend/send4b.scxml",
    "actionSend/send7.scxml",
    "actionSend/send7b.scxml",
    "actionSend/send8.scxml",
    "actionSend/send8b.scxml",
    "actionSend/send9.scxml",
    "atom3-basic-tests/m0.scxml",
    "atom3-basic-tests/m1.scxml",
    "atom3-basic-tests/m2.scxml",
    "atom3-basic-tests/m3.scxml",
    "basic/basic0.scxml",
    "basic/basic1.scxml",
    "basic/basic2.scxml",
    "default-initial-state/initial1.scxml",
    "default-initial-state/initial2.scxml",
    "delayedSend/send1.scxml",
    "delayedSend/send2.scxml",
    "delayedSend/send3.scxml",
    "documentOrder/documentOrder0.scxml",
    "hierarchy/hier0.scxml",
    "hierarchy/hier1.scxml",
    "hierarchy/hier2.scxml",
    "hierarchy+documentOrder/test0.scxml",
    "hierarchy+documentOrder/test1.scxml",
    "history/history0.scxml",
    "history/history1.scxml",
    "history/history2.scxml",
    "history/history3.scxml",
    "history/history4.scxml",
    "history/history4b.scxml",
    "history/history5.scxml",
    "misc/deep-initial.scxml",
    "more-parallel/test0.scxml",
    "more-parallel/test1.scxml",
    "more-parallel/test2.scxml",
    "more-parallel/test2b.scxml",
    "more-parallel/test3.scxml",
    "more-parallel/test3b.scxml",
    "more-parallel/test4.scxml",
    "more-parallel/test5.scxml",
    "more-parallel/test6.scxml",
    "more-parallel/test6b.scxml",
    "more-parallel/test7.scxml",
    "more-parallel/test8.scxml",
    "more-parallel/test9.scxml",
    "multiple-events-per-transition/test1.scxml",
    "parallel/test0.scxml",
    "parallel/test1.scxml",
    "parallel/test2.scxml",
    "parallel/test3.scxml",
    "parallel+interrupt/test0.scxml",
    "parallel+interrupt/test1.scxml",
    "parallel+interrupt/test10.scxml",
    "parallel+interrupt/test11.scxml",
    "parallel+interrupt/test12.scxml",
    "parallel+interrupt/test13.scxml",
    "parallel+interrupt/test14.scxml",
    "parallel+interrupt/test15.scxml",
    "parallel+interrupt/test16.scxml",
    "parallel+interrupt/test17.scxml",
    "parallel+interrupt/test18.scxml",
    "parallel+interrupt/test19.scxml",
    "parallel+interrupt/test2.scxml",
    "parallel+interrupt/test20.scxml",
    "parallel+interrupt/test21.scxml",
    "parallel+interrupt/test21b.scxml",
    "parallel+interrupt/test21c.scxml",
    "parallel+interrupt/test22.scxml",
    "parallel+interrupt/test23.scxml",
    "parallel+interrupt/test24.scxml",
    "parallel+interrupt/test25.scxml",
    "parallel+interrupt/test27.scxml",
    "parallel+interrupt/test28.scxml",
    "parallel+interrupt/test29.scxml",
    "parallel+interrupt/test3.scxml",
    "parallel+interrupt/test30.scxml",
    "parallel+interrupt/test31.scxml",
    "parallel+interrupt/test4.scxml",
    "parallel+interrupt/test5.scxml",
    "parallel+interrupt/test6.scxml",
    "parallel+interrupt/test7.scxml",
    "parallel+interrupt/test7b.scxml",
    "parallel+interrupt/test8.scxml",
    "parallel+interrupt/test9.scxml",
    "scxml-prefix-event-name-matching/star0.scxml",
    "scxml-prefix-event-name-matching/test0.scxml",
    "scxml-prefix-event-name-matching/test1.scxml",
    "w3c-ecma/test144.txml.scxml",
    "w3c-ecma/test158.txml.scxml",
    "w3c-ecma/test185.txml.scxml",
    "w3c-ecma/test187.txml.scxml",
    "w3c-ecma/test189.txml.scxml",
    "w3c-ecma/test191.txml.scxml",
    "w3c-ecma/test192.txml.scxml",
    "w3c-ecma/test193.txml.scxml",
    "w3c-ecma/test194.txml.scxml",
    "w3c-ecma/test199.txml.scxml",
    "w3c-ecma/test200.txml.scxml",
    "w3c-ecma/test207.txml.scxml",
    "w3c-ecma/test208.txml.scxml",
    "w3c-ecma/test220.txml.scxml",
    "w3c-ecma/test229.txml.scxml",
    "w3c-ecma/test232.txml.scxml",
    "w3c-ecma/test235.txml.scxml",
    "w3c-ecma/test236.txml.scxml",
    "w3c-ecma/test237.txml.scxml",
    "w3c-ecma/test247.txml.scxml",
    "w3c-ecma/test252.txml.scxml",
    "w3c-ecma/test336.txml.scxml",
    "w3c-ecma/test347.txml.scxml",
    "w3c-ecma/test348.txml.scxml",
    "w3c-ecma/test355.txml.scxml",
    "w3c-ecma/test364.txml.scxml",
    "w3c-ecma/test375.txml.scxml",
    "w3c-ecma/test377.txml.scxml",
    "w3c-ecma/test387.txml.scxml",
    "w3c-ecma/test399.txml.scxml",
    "w3c-ecma/test404.txml.scxml",
    "w3c-ecma/test405.txml.scxml",
    "w3c-ecma/test406.txml.scxml",
    "w3c-ecma/test412.txml.scxml",
    "w3c-ecma/test416.txml.scxml",
    "w3c-ecma/test417.txml.scxml",
    "w3c-ecma/test419.txml.scxml",
    "w3c-ecma/test421.txml.scxml",
    "w3c-ecma/test423.txml.scxml",
    "w3c-ecma/test436.txml.scxml",
    "w3c-ecma/test495.txml.scxml",
    "w3c-ecma/test496.txml.scxml",
    "w3c-ecma/test501.txml.scxml",
    "w3c-ecma/test521.txml.scxml",
    "w3c-ecma/test576.txml.scxml",
};

// Charts that run without a script engine but need something that does not ship, or
// are not conformance requirements; every other chart fails for want of a script engine.
constexpr std::pair<const char*, const char*> kExcluded[] = {
    {"assign/assign_invalid.scxml", "ECMAScript object literal in a non-ecmascript document"},
    {"assign/assign_obj_literal.scxml", "ECMAScript object literal in a non-ecmascript document"},
    {"data/data_invalid.scxml", "ECMAScript object literal in a non-ecmascript document"},
    {"data/data_obj_literal.scxml", "ECMAScript object literal in a non-ecmascript document"},
    {"error/error.scxml", "<script> in a non-ecmascript document"},
    {"internal-transitions/test0.scxml",
     "<transition> directly under <scxml>, which SCXML does not allow"},
    {"w3c-ecma/test152.txml.scxml",
     "foreach over invalid arrays needs the script engine to raise error.execution"},
    {"w3c-ecma/test201.txml.scxml",
     "BasicHTTP send through an event I/O processor with targetexpr"},
    {"w3c-ecma/test226.txml.scxml", "invoke src needs a resource loader"},
    {"w3c-ecma/test230.txml.scxml", "manual test: the tester reads the log"},
    {"w3c-ecma/test233.txml.scxml", "finalize assigns from _event.data"},
    {"w3c-ecma/test234.txml.scxml", "finalize assigns from _event.data"},
    {"w3c-ecma/test239.txml.scxml", "invoke src needs a resource loader"},
    {"w3c-ecma/test240.txml.scxml", "invoke namelist and child conditions need the script engine"},
    {"w3c-ecma/test241.txml.scxml", "invoke namelist and child conditions need the script engine"},
    {"w3c-ecma/test242.txml.scxml", "invoke src needs a resource loader"},
    {"w3c-ecma/test243.txml.scxml", "invoke param and child conditions need the script engine"},
    {"w3c-ecma/test244.txml.scxml", "invoke namelist and child conditions need the script engine"},
    {"w3c-ecma/test245.txml.scxml", "invoke namelist and child conditions need the script engine"},
    {"w3c-ecma/test250.txml.scxml", "manual test: the tester reads the log"},
    {"w3c-ecma/test276.txml.scxml", "invoke src needs a resource loader"},
    {"w3c-ecma/test277.txml.scxml",
     "illegal data expression must raise error.execution from the script engine"},
    {"w3c-ecma/test298.txml.scxml", "donedata param location needs the script engine"},
    {"w3c-ecma/test307.txml.scxml", "manual test: the tester reads the log"},
    {"w3c-ecma/test343.txml.scxml", "donedata param location needs the script engine"},
    {"w3c-ecma/test457.txml.scxml", "foreach over invalid arrays needs the script engine"},
    {"w3c-ecma/test488.txml.scxml", "donedata param expression needs the script engine"},
    {"w3c-ecma/test528.txml.scxml", "donedata content expression needs the script engine"},
    {"w3c-ecma/test554.txml.scxml", "invoke namelist needs the script engine"},
};

// The folder prefix alone selects the final-only comparison, so names must be relative to the
// suite root and use forward slashes.
bool is_w3c(const std::string& name) { return name.starts_with("w3c-ecma/"); }

SuiteOutcome run_named(const std::filesystem::path& root, const std::string& name) {
  auto scxml = root / name;
  auto json = scxml;
  // Only the last extension is replaced, so "test144.txml.scxml" is paired with
  // "test144.txml.json".
  json.replace_extension(".json");
  return run_suite_chart(scxml, json, is_w3c(name));
}

// Runs each listed chart by name and wants a full pass.
TEST(ScionSuite, ChartsWithoutScriptsReachTheirConfigurations) {
  const auto root = suite_root();
  if (root.empty())
    GTEST_SKIP() << "the SCXML test framework is not installed (scripts/install-deps)";
  for (const char* name : kPassing) {
    const auto o = run_named(root, name);
    // A failed expectation does not stop the loop, so one run reports all the listed charts that
    // fail.
    EXPECT_TRUE(o.passed) << name << ": " << o.detail;
  }
}

// Every chart that is not in the list above is accounted for: it needs a script engine,
// or it is one of the listed exclusions.
TEST(ScionSuite, EveryOtherChartIsAccountedFor) {
  const auto root = suite_root();
  if (root.empty())
    GTEST_SKIP() << "the SCXML test framework is not installed (scripts/install-deps)";
  // Both lists go into one set of names. A chart found there is counted below but not run again.
  std::set<std::string> listed(std::begin(kPassing), std::end(kPassing));
  for (const auto& [name, reason] : kExcluded) listed.insert(name);
  std::size_t charts = 0;
  // The walk is exactly two levels deep: suite folders, then the files in them. Iterating over a
  // path that is not a directory throws, so the root has to hold folders only.
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
      if (f.path().extension() != ".scxml") continue;
      auto json = f.path();
      json.replace_extension(".json");
      // A chart with no expectations beside it cannot be judged, so it is neither run nor counted.
      if (!std::filesystem::exists(json)) continue;
      ++charts;
      // The generic form has forward slashes on every platform, which is how the lists spell their
      // names.
      const std::string name = std::filesystem::relative(f.path(), root).generic_string();
      if (listed.contains(name)) continue;
      const auto o = run_named(root, name);
      // A chart that passes also fails this expectation, since it should then be in the passing
      // list. Any failure other than a missing script engine shows its own detail.
      EXPECT_TRUE(o.needs_script) << name << ": " << (o.passed ? "passes; list it" : o.detail);
    }
  }
  // The count includes the listed charts, so it covers the whole suite. It catches charts that
  // appear or vanish, and also a walk that found nothing, which would otherwise succeed without
  // testing anything.
  EXPECT_EQ(charts, 316u);
}

}  // namespace
}  // namespace fenk_statecharts::testing
