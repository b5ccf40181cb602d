// The published parser tests (npm test262-parser-tests, pinned in tests/parser-tests): the
// scripts of pass/ parse to the same tree as their pass-explicit/ twins, and those of fail/
// and early/ are refused; differences by design are listed in expectations.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ast_printer.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, not as an error.
std::string read(const fs::path& p) {
  // Binary mode keeps line endings as stored, since the parser must see the exact bytes.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ParserTests, PublishedSuite) {
  fs::path base = fs::path(TARV_SOURCE_DIR) / "libs/js-engine/tests/parser-tests";
  fs::path root = base / "node_modules/test262-parser-tests";
  // Stops the test here, because directory_iterator below throws on a missing directory.
  ASSERT_TRUE(fs::exists(root / "pass")) << "run scripts/install-deps to install " << root;
  std::map<std::string, std::string> listed;
  {
    std::istringstream in(read(base / "expectations.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto sp = line.find(' ');
      // "pass/a.js some reason" gives the key "pass/a.js" and the reason "some reason". Without a
      // space, find returns npos, npos + 1 wraps to 0, and the whole line becomes both key and
      // reason.
      listed[line.substr(0, sp)] = line.substr(sp + 1);
    }
  }
  std::vector<std::string> unexpected;
  std::map<std::string, bool> seen;
  size_t count = 0;
  for (std::string dir : {"pass", "fail", "early"}) {
    for (auto& e : fs::directory_iterator(root / dir)) {
      std::string file = e.path().filename().string();
      if (file.find(".module.js") != std::string::npos) continue;  // no modules
      std::string name = dir + "/" + file;
      ++count;
      std::string problem;
      auto r = parser::Parser::parse_program(read(e.path()));
      if (dir == "pass") {
        if (!r) {
          problem = r.error().display();
        } else {
          // The twin has the same file name, so its tree can stand as the expected result.
          auto twin = parser::Parser::parse_program(read(root / "pass-explicit" / file));
          testing::PrintOptions opts{false, true};
          if (!twin) {
            problem = "explicit twin: " + twin.error().display();
          } else if (testing::print_program(*r, opts) != testing::print_program(*twin, opts)) {
            problem = "tree differs from the explicit twin";
          }
        }
      } else if (r) {
        problem = "accepted";
      }
      // A listed file that still misbehaves passes silently; the two mismatches below are what
      // fail the test.
      bool is_listed = listed.count(name) > 0;
      seen[name] = !problem.empty();
      if (!problem.empty() && !is_listed) unexpected.push_back(name + ": " + problem);
      if (problem.empty() && is_listed)
        unexpected.push_back(name + ": listed, but behaves; delete its line");
    }
  }
  // Catches stale or mistyped names, and also module files, which are skipped before they reach
  // seen.
  for (auto& [name, reason] : listed) {
    if (!seen.count(name)) unexpected.push_back(name + ": listed, but not in the suite");
  }
  // Without this floor, empty suite directories would yield no mismatches and pass.
  EXPECT_GT(count, 3000u);
  std::string report;
  for (auto& u : unexpected) report += u + "\n";
  EXPECT_TRUE(unexpected.empty()) << report;
}

}  // namespace
}  // namespace fenk_js_engine
