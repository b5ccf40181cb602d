// Runs every fixture program of tests/js. A fixture states its outcome in header comments:
//   // result: TEXT     the run succeeds and its value displays as TEXT
//   // error: TEXT      the run fails and the error displays as TEXT
//   // console: LINE    one console line, in order (none when absent)
//   // max_steps: N, // max_allocations: N, // max_heap_bytes: N   lowered ceilings
// A fixture whose run ends with the unbuilt Fatal of a name other parts still owe is
// reported as blocked, not failed; it must pass once that name is built.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

// Each .js file is loaded into a Fixture, run in its own Interpreter on the engine thread, and
// compared with what its header stated. The header lines stay in the source, since they are plain
// comments to the parser. run_fixture returns an Outcome and, unless the fixture passed, a report
// that the test prints for a blocked run or raises as a failure for a failed one. One bad fixture
// does not stop the ones after it.
struct Fixture {
  std::string name;
  std::string source;
  std::optional<std::string> result;
  std::optional<std::string> error;
  std::vector<std::string> console;
  std::optional<uint64_t> max_steps, max_allocations, max_heap_bytes;
};

Fixture read_fixture(const std::filesystem::path& path) {
  Fixture f;
  f.name = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  f.source = ss.str();
  std::istringstream lines(f.source);
  std::string line;
  // Works on whatever `line` the loop below has just read. The match is exact: "//result: 1",
  // without the space, is no field.
  auto field = [&](const char* key) -> std::optional<std::string> {
    std::string prefix = std::string("// ") + key + ":";
    if (line.rfind(prefix, 0) != 0) return std::nullopt;
    std::string v = line.substr(prefix.size());
    // Drops one space only, so "// console:  a" keeps " a". A bare "// result:" yields an empty
    // string, which is still a stated result, unlike nullopt.
    if (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
  };
  while (std::getline(lines, line)) {
    // The whole file is scanned, not just its top: a later "// result:" line at column 0 replaces
    // the earlier one, and a later console line is appended.
    if (line.rfind("//", 0) != 0) continue;
    if (auto v = field("result")) f.result = *v;
    if (auto v = field("error")) f.error = *v;
    if (auto v = field("console")) f.console.push_back(*v);
    // std::stoull throws when the text does not start with a number, so a ceiling needs digits.
    if (auto v = field("max_steps")) f.max_steps = std::stoull(*v);
    if (auto v = field("max_allocations")) f.max_allocations = std::stoull(*v);
    if (auto v = field("max_heap_bytes")) f.max_heap_bytes = std::stoull(*v);
  }
  return f;
}

enum class Outcome { Passed, Blocked, Failed };

Outcome run_fixture(const Fixture& f, std::string& report) {
  Outcome outcome = Outcome::Failed;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(f.source);
    std::string got_error;
    std::string got_result;
    std::vector<std::string> lines;
    bool ok = false;
    if (!program) {
      // Parse errors share got_error with run errors, so a fixture can expect either through "//
      // error:".
      got_error = program.error().display();
    } else {
      Interpreter in;
      in.verify_resolution = true;
      if (f.max_steps) in.max_steps = *f.max_steps;
      if (f.max_allocations) in.max_allocations = *f.max_allocations;
      if (f.max_heap_bytes) in.max_heap_bytes = *f.max_heap_bytes;
      auto r = in.run(*program);
      if (r) {
        ok = true;
        got_result = r->to_js_string();
      } else {
        got_error = r.error().display();
      }
      // Copied even after a failed run, so an error fixture must also list what it printed before
      // failing.
      for (const auto& l : in.console_lines) lines.emplace_back(l);
    }
    // An empty optional never equals a string, so a run that succeeds where only an error was
    // stated does not match.
    bool matches = ok ? f.result == got_result : f.error == got_error;
    matches = matches && lines == f.console;
    if (matches) {
      outcome = Outcome::Passed;
      return;
    }
    const std::string unbuilt = " is not implemented yet — execution aborted";
    // A fixture that itself expects the unbuilt message is never blocked; its mismatch counts as
    // failed.
    if (!ok && got_error.find(unbuilt) != std::string::npos &&
        (!f.error || f.error->find(unbuilt) == std::string::npos)) {
      outcome = Outcome::Blocked;
      report = f.name + ": blocked: " + got_error;
      return;
    }
    report = f.name + ": got " + (ok ? "result: " + got_result : "error: " + got_error);
    for (const auto& l : lines) report += "\n  console: " + l;
    report +=
        "\n  expected " + (f.result ? "result: " + *f.result : "error: " + f.error.value_or("?"));
    for (const auto& l : f.console) report += "\n  console: " + l;
  });
  return outcome;
}

TEST(Fixtures, EveryProgramGivesItsOutcome) {
  std::filesystem::path dir = std::filesystem::path(TARV_SOURCE_DIR) / "libs/js-engine/tests/js";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".js") files.push_back(entry.path());
  }
  // Directory iteration order is unspecified; sorting keeps the reports in a stable order.
  std::sort(files.begin(), files.end());
  // Without this, an empty directory would pass with nothing run.
  ASSERT_FALSE(files.empty());
  int passed = 0, blocked = 0, failed = 0;
  for (const auto& path : files) {
    Fixture f = read_fixture(path);
    if (!f.result && !f.error) {
      ADD_FAILURE() << f.name << ": states no result and no error";
      ++failed;
      continue;
    }
    std::string report;
    switch (run_fixture(f, report)) {
      case Outcome::Passed:
        ++passed;
        break;
      case Outcome::Blocked:
        ++blocked;
        std::cout << report << "\n";
        break;
      case Outcome::Failed:
        ++failed;
        ADD_FAILURE() << report;
        break;
    }
  }
  std::cout << passed << " passed, " << blocked << " blocked, " << failed << " failed\n";
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
