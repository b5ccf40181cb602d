// The published SCION test charts (npm @scion-scxml/test-framework, pinned in
// tests/external/package-lock.json and installed by scripts/install-deps): every chart that
// needs no script data model must read without error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::scxml_parse {
namespace {

namespace fs = std::filesystem;

fs::path charts_dir() {
  const char* source = std::getenv("TARV_TEST_SOURCE_DIR");
  fs::path top = source != nullptr ? fs::path(source) : fs::path(TARV_SOURCE_DIR_FALLBACK);
  return top / "libs/statecharts/tests/external/node_modules/@scion-scxml/test-framework/test";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> all_charts() {
  std::vector<fs::path> charts;
  if (!fs::is_directory(charts_dir())) return charts;
  for (const auto& entry : fs::recursive_directory_iterator(charts_dir())) {
    if (entry.is_regular_file() && entry.path().extension() == ".scxml") {
      charts.push_back(entry.path());
    }
  }
  std::sort(charts.begin(), charts.end());
  return charts;
}

// A chart needs a script data model when it holds scripts, script conditions or
// expressions, data, assignments, loops, branches or parameters.
bool needs_script(const std::string& text) {
  static const std::regex kScriptMarkers(
      R"(<script|\bcond=|expr=|<assign|<data[\s>]|<foreach|location=|namelist=|<if[\s>]|<param)");
  return std::regex_search(text, kScriptMarkers);
}

TEST(ScxmlExternal, StructuralChartsRead) {
  ASSERT_TRUE(fs::is_directory(charts_dir()))
      << charts_dir() << " is missing: run scripts/install-deps";
  size_t structural = 0;
  for (const auto& path : all_charts()) {
    std::string text = read(path);
    if (needs_script(text)) continue;
    ++structural;
    auto chart = parse_scxml(text);
    EXPECT_TRUE(chart.has_value()) << path << ": " << (chart ? "" : chart.error().debug_text());
    if (chart) {
      EXPECT_FALSE(chart->states.empty()) << path;
    }
  }
  // The pinned release holds 90 such charts; far fewer means the filter went wrong.
  EXPECT_GE(structural, 80u);
}

TEST(ScxmlExternal, OnlyTheseOfTheScriptChartsAreRefused) {
  ASSERT_TRUE(fs::is_directory(charts_dir()));
  // Script expressions where no data model is declared (the literal data model cannot
  // read them), scripts outside the script data model, and a transition outside any state.
  const std::map<std::string, std::string> expected = {
      {"assign/assign_invalid.scxml",
       "UnsupportedExpression { context: \"assign\", expr: \"{p1: 'v1'\" }"},
      {"assign/assign_obj_literal.scxml",
       "UnsupportedExpression { context: \"assign\", expr: \"{p1: 'v1', p2: 'v2'}\" }"},
      {"data/data_invalid.scxml",
       "UnsupportedExpression { context: \"data\", expr: \"{p1: 'v1'\" }"},
      {"data/data_obj_literal.scxml",
       "UnsupportedExpression { context: \"data\", expr: \"{p1: 'v1', p2: 'v2'}\" }"},
      {"error/error.scxml", "UnknownElement { name: \"script\" }"},
      {"internal-transitions/test0.scxml",
       "MisplacedElement { element: \"transition\", parent: \"scxml\" }"},
      {"w3c-ecma/test301.txml.scxml", "UnknownElement { name: \"script\" }"},
  };
  std::map<std::string, std::string> refused;
  size_t total = 0;
  for (const auto& path : all_charts()) {
    ++total;
    auto chart = parse_scxml(read(path));
    if (!chart) {
      refused[fs::relative(path, charts_dir()).generic_string()] = chart.error().debug_text();
    }
  }
  EXPECT_EQ(refused, expected);
  EXPECT_GE(total, 300u);
}

}  // namespace
}  // namespace fenk_statecharts::scxml_parse
