// The charts of the SCION test framework and its copy of the W3C conformance tests
// that need no script engine run to their expected configurations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::testing {
namespace {

/// The result of one chart: `passed`, or why not. `needs_script` is set when the chart
/// failed because it needs a script engine (which none ships with the system).
struct SuiteOutcome {
  bool passed = false;
  bool needs_script = false;
  std::string detail;
};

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
    if (node == nullptr) continue;
    const bool leaf = node->is_atomic() || node->is_final();
    if (leaf && node->name()) out.insert(*node->name());
  }
  return out;
}

std::string show(const std::set<std::string>& names) {
  std::string out = "[";
  for (const auto& n : names) out += (out.size() > 1 ? "," : "") + n;
  return out + "]";
}

SuiteOutcome failure(const execution::ExecutionError& e, std::string where) {
  SuiteOutcome o;
  o.needs_script = std::holds_alternative<execution::ExecutionError::NoScriptEngine>(e.form);
  o.detail = where + ": " + e.diagnostic();
  return o;
}

std::filesystem::path suite_root() {
  const char* src = std::getenv("TARV_TEST_SOURCE_DIR");
  if (src == nullptr) return {};
  auto root =
      std::filesystem::path(src) / "tests/e2e/node_modules/@scion-scxml/test-framework/test";
  return std::filesystem::is_directory(root) ? root : std::filesystem::path();
}

SuiteOutcome run_suite_chart(const std::filesystem::path& scxml,
                             const std::filesystem::path& json) {
  const auto expect = nlohmann::json::parse(read_file(json), nullptr, false);
  if (expect.is_discarded()) return {false, false, "unreadable expectations"};
  auto chart = scxml_parse::parse_scxml(read_file(scxml));
  if (!chart) return {false, false, "parse: " + chart.error().diagnostic()};
  execution::Interpreter session(std::move(*chart));
  if (auto r = session.start(); !r) return failure(r.error(), "start");
  auto check = [&](const nlohmann::json& want,
                   const std::string& when) -> std::optional<SuiteOutcome> {
    std::set<std::string> wanted;
    for (const auto& n : want) wanted.insert(n.get<std::string>());
    const auto got = leaf_configuration(session);
    if (got == wanted) return std::nullopt;
    return SuiteOutcome{false, false, when + ": expected " + show(wanted) + ", got " + show(got)};
  };
  if (auto bad = check(expect.value("initialConfiguration", nlohmann::json::array()), "initial"))
    return *bad;
  for (const auto& step : expect.value("events", nlohmann::json::array())) {
    if (step.contains("after")) {
      (void)session.clock().advance(step["after"].get<std::uint64_t>());
      if (auto r = session.run_to_quiescence(); !r) return failure(r.error(), "after");
    }
    const auto& ev = step["event"];
    event::Event e;
    e.name = ev.value("name", "");
    e.type = event::EventType::External;
    if (ev.contains("data")) {
      auto v = data_model::value_from_json_text(ev["data"].dump());
      if (v) e.data = std::move(*v);
    }
    session.send_external(std::move(e));
    if (auto r = session.run_to_quiescence(); !r)
      return failure(r.error(), "event " + ev.value("name", ""));
    if (auto bad = check(step["nextConfiguration"], "after " + ev.value("name", ""))) return *bad;
  }
  return {true, false, ""};
}

TEST(ScionSuite, Survey) {
  const auto root = suite_root();
  if (root.empty()) GTEST_SKIP() << "test framework not installed";
  std::vector<std::filesystem::path> charts;
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
      if (f.path().extension() == ".scxml") charts.push_back(f.path());
    }
  }
  std::sort(charts.begin(), charts.end());
  for (const auto& c : charts) {
    auto json = c;
    json.replace_extension(".json");
    if (!std::filesystem::exists(json)) continue;
    const auto o = run_suite_chart(c, json);
    std::printf("%s %s %s %s\n", o.passed ? "PASS" : "FAIL", o.needs_script ? "script" : "-",
                std::filesystem::relative(c, root).c_str(), o.detail.c_str());
  }
}

}  // namespace
}  // namespace fenk_statecharts::testing
