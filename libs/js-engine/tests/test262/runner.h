#pragma once
// The test262 runner: reads a selection of directories of the conformance suite, runs each
// test in-process on engine threads as INTERPRETING.md says (harness includes, strict and
// sloppy runs, raw tests, negative tests by phase and type), in parse or run mode per
// directory, and compares the outcomes with the expectation lists of divergences by design.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_js_engine/error.h"

namespace fenk_js_engine::test262 {

/// The metadata block of one test file.
struct Frontmatter {
  std::vector<std::string> includes;
  std::vector<std::string> flags;
  std::vector<std::string> features;
  std::optional<std::string> negative_phase;
  std::optional<std::string> negative_type;

  bool has_flag(std::string_view f) const;
};

/// Parses the `/*--- ... ---*/` block; a file without one has empty metadata.
Frontmatter parse_frontmatter(std::string_view source);

enum class Mode { Parse, Run };

/// One line of selection.txt: a mode and a directory (or file) below the suite's root, or
/// "DIR/**/NAME": every file called NAME anywhere below DIR.
struct Selection {
  Mode mode;
  std::string path;
};

/// Reads selection.txt: "parse test/language" per line, '#' comments.
std::vector<Selection> read_selection(const std::filesystem::path& file, std::string* error);

/// The lists of divergences by design. Each entry names the failure it expects, so a listed
/// test that fails another way is still a failure.
struct Expectations {
  struct Entry {
    std::string key;      // test path, or "feature:NAME"
    std::string failure;  // the start of the failure text the test must show
    std::string reason;
    std::string origin;  // file:line
    size_t failing = 0;  // tests this entry matched that failed as it says
    size_t passing = 0;  // tests this entry matched that passed
    size_t other = 0;    // tests this entry matched that failed another way
  };
  std::vector<Entry> entries;
  /// A test path has one entry; a feature may have one per failure its tests show.
  std::map<std::string, std::vector<size_t>, std::less<>> by_key;

  /// The entries that cover a test: its path's, else those of every feature it names.
  std::vector<Entry*> covering(const std::string& path, const Frontmatter& fm);
};

/// Reads every `*.txt` of the directory, '#' comments. A line is
/// "<key> <failure> | <reason>": the test path or `feature:NAME`, the start of the failure it
/// shows (see `failure_text`) and, after the last " | ", why it diverges by design.
Expectations read_expectations(const std::filesystem::path& dir, std::string* error);

enum class Outcome { Passed, Parsed, Expected, Blocked, Failed };

/// What one execution of a test source gave: nothing (completed), or the engine's error.
struct Execution {
  std::optional<JsError> error;
  std::string thrown_name;  ///< run mode: the constructor name of a thrown object
  std::string uncaught;     ///< run mode: a thrown value without a constructor name, shown
};

/// One execution the runner asks for. Harness text is passed by name so run mode can share
/// the parsed harness; parse mode needs only the test's own source.
struct Request {
  Mode mode;
  const std::string& source;
  bool strict;
  const std::vector<std::string>& includes;
  /// Run mode: look up every identifier the resolver placed by name as well.
  bool verify_resolution = true;
};

using Executor = std::function<Execution(const Request&)>;

/// The built-in executor: parse mode parses with `Parser::parse_program`; run mode runs the
/// test with `run_test`.
Execution default_executor(const Request& request);

/// Run mode: where the harness files are read from, and the folder of our own replacements
/// for harness files that cannot run here (both set by `run`).
void set_harness_root(const std::filesystem::path& root, const std::filesystem::path& shims = {});
/// The file a harness include is read from: our replacement in `shims` when there is one,
/// else the suite's own.
std::filesystem::path harness_file(const std::filesystem::path& root,
                                   const std::filesystem::path& shims, const std::string& name);
/// Run mode: runs a test source after its harness files in a fresh interpreter.
Execution run_test(const Request& request);

/// The failure an execution shows, on one line: "<ErrorName>: <message>" for an error thrown
/// or raised as a native error (the thrown object's constructor name, "SyntaxError" for an
/// early error), "Fatal: <text>" for a Fatal, "Uncaught <value>" for a thrown primitive.
std::string failure_text(const Execution& ex);

/// Judges one execution against the test's metadata: empty when it passed, else its failure:
/// `failure_text` of the error, or "no error: expected a {type}" for a negative test that
/// neither failed to parse nor threw.
std::optional<std::string> judge(Mode mode, const Frontmatter& fm, const Execution& ex);

/// Whether an execution ended on an unbuilt native or service ("... is not implemented
/// yet — execution aborted"); the name it reports goes to `missing`.
bool is_blocked(const Execution& ex, std::string* missing);
/// The Fatal with which run mode ends a test that calls eval or Function. Code generation is
/// denied by the engine's security policy; a Fatal rather than the product's TypeError keeps
/// a test from catching the denial and passing by accident. Such a test fails, and
/// `expectations/dynamic-code.txt` lists it as a divergence by design.
inline constexpr std::string_view kCodegenBlocked =
    "code generation (eval / Function) is denied by the security policy";

struct TestResult {
  std::string path;  // relative to the suite root
  Outcome outcome = Outcome::Passed;
  std::string detail{};
  double seconds = 0;
  std::string failure;  // the judged failure, before expectations are applied
};

struct Options {
  std::filesystem::path root;
  std::filesystem::path shims;  // our own replacements of harness files, by file name
  std::vector<Selection> selection;
  Expectations expectations;
  std::string filter;
  size_t jobs = 0;  // 0: every engine thread
  Executor executor = default_executor;
};

struct Report {
  std::vector<TestResult> results;
  std::vector<std::string> stale;  // listed tests that pass, entries that select nothing
  size_t passed = 0, parsed = 0, expected = 0, blocked = 0, failed = 0;
  double wall_seconds = 0;
  double cpu_seconds = 0;
  bool ok() const { return failed == 0 && blocked == 0 && stale.empty(); }
};

/// Collects the selected tests (module tests and _FIXTURE files excluded) and runs them.
Report run(Options& options);

/// The summary text: failures, stale entries, blocked names, the 20 slowest tests, wall and
/// CPU time and the outcome line "N passed, N parsed, N expected, N blocked, N failed".
std::string format_report(const Report& report, size_t max_failures = 200);

/// A table of outcomes per directory, `depth` path components below "test/" deep
/// ("built-ins/Array" at depth 2), with a total row.
std::string format_directory_table(const Report& report, size_t depth = 2);

}  // namespace fenk_js_engine::test262
