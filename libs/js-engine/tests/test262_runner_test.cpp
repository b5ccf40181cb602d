// The test262 runner's own table: a tiny suite written to a temporary folder, one test per
// outcome, the expectations with the failures they name, and the metadata reader.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runner.h"

namespace fenk_js_engine::test262 {
namespace {

namespace fs = std::filesystem;

// Checks the runner end to end on small suites written to a temporary folder, plus direct tables
// for the metadata reader, the failure text and the directory table. A fixture test writes its
// sources, then most go through run_suite, which stores the expectation lines, builds the options
// and returns the report that find searches by test name. The folder is the shared state, so all
// files have to be written before the run that reads them, and a later write to the same path
// replaces the earlier one. Tests that need several selections fill in Options themselves and call
// run directly.
class TinySuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the folder distinct, so test binaries running side
    // by side don't delete or overwrite each other's files.
    root_ = fs::temp_directory_path() /
            ("tiny262-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; a leftover file under
    // test/ would be selected and change the counts.
    fs::remove_all(root_);
    // A minimal harness that later tests overwrite when they need more. This assert throws a plain
    // Error, so tests that look for the Test262Error name write their own version first.
    write("harness/assert.js", "function assert(c) { if (!c) throw new Error('x'); }\n");
    write("harness/sta.js", "function Test262Error(m) { this.message = m; }\n");
    write("harness/doneprintHandle.js", "function $DONE() {}\n");
    // Deliberately unparsable: a test that includes it has to fail because of the harness file,
    // however valid its own source is.
    write("harness/broken.js", "function (\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before any later run reads it. Opening truncates, which is what lets a test replace a
    // harness file from SetUp.
    std::ofstream(root_ / rel) << text;
  }

  // Runs everything below test/ in one mode. The expectation text becomes x.txt, which is why the
  // assertions look for origins such as x.txt:3, the third line of the string passed in.
  Report run_suite(const std::string& expectations, Mode mode = Mode::Parse,
                   Executor executor = default_executor, fs::path shims = {}) {
    write("expectations/x.txt", expectations);
    Options o;
    o.executor = std::move(executor);
    o.root = root_;
    o.shims = std::move(shims);
    o.selection = {Selection{mode, "test"}};
    std::string error;
    o.expectations = read_expectations(root_ / "expectations", &error);
    // A malformed expectation line is reported here as itself instead of surfacing later as a
    // puzzling outcome. The check doesn't stop the test, so the run still follows.
    EXPECT_EQ(error, "");
    // Two jobs keep the run small; leaving the default of 0 would take every engine thread.
    o.jobs = 2;
    return run(o);
  }

  // Returns a pointer into the report's own results, so the report must outlive it and stay
  // unchanged. Null means the test was not collected, which the module and _FIXTURE checks rely
  // on; callers that dereference at once assume the test was.
  const TestResult* find(const Report& r, const std::string& name) {
    for (auto& t : r.results) {
      if (t.path == "test/" + name) return &t;
    }
    return nullptr;
  }

  fs::path root_;
};

// Ends with a newline after the closing marker, so the source appended to it starts on its own
// line.
constexpr const char* kNegative = "/*---\nnegative:\n  phase: parse\n  type: SyntaxError\n---*/\n";

// Thirteen sources cover the parse mode outcomes in one run. Two are excluded from collection,
// leaving eleven results: four parsed, two expected and five failed, the numbers the summary line
// must show.
TEST_F(TinySuite, OneTestPerOutcome) {
  write("test/pass.js", "var x = 1;\n");
  write("test/negative-refused.js", std::string(kNegative) + "var = ;\n");
  write("test/negative-accepted.js", std::string(kNegative) + "var x;\n");
  write("test/fail.js", "var = ;\n");
  // A with statement is legal in sloppy code and an early error in strict code, so the two runs of
  // this source disagree, and one failing run is enough to fail the test.
  write("test/strict-only-failure.js", "with (a) {}\n");
  write("test/no-strict.js", "/*---\nflags: [noStrict]\n---*/\nwith (a) {}\n");
  // Raw source is run as it stands. Its own directive makes it strict, so the with statement is
  // refused; the same statement in no-strict.js parses.
  write("test/raw.js", "/*---\nflags: [raw]\n---*/\n'use strict';\nwith (a) {}\n");
  write("test/listed.js", "var = ;\n");
  write("test/feature.js", "/*---\nfeatures: [absent-thing]\n---*/\nvar = ;\n");
  write("test/stale.js", "var x;\n");
  write("test/module.js", "/*---\nflags: [module]\n---*/\nexport var x;\n");
  write("test/dep_FIXTURE.js", "var = ;\n");
  write("test/broken-include.js", "/*---\nincludes: [broken.js]\n---*/\nvar x;\n");
  Report r = run_suite(
      "# comment\ntest/listed.js SyntaxError | fails on purpose\n"
      "test/stale.js SyntaxError | passes by now\nfeature:absent-thing SyntaxError | not built\n");
  EXPECT_EQ(find(r, "pass.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "negative-refused.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "negative-accepted.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "negative-accepted.js")->failure,
            "no error: expected a SyntaxError at parse time");
  EXPECT_EQ(find(r, "fail.js")->outcome, Outcome::Failed);
  // A search limited to position 0 is a prefix test: the kind of error is fixed, while the
  // parser's wording after it may change.
  EXPECT_EQ(find(r, "fail.js")->failure.rfind("SyntaxError: ", 0), 0u)
      << find(r, "fail.js")->failure;
  auto* strict = find(r, "strict-only-failure.js");
  EXPECT_EQ(strict->outcome, Outcome::Failed);
  EXPECT_NE(strict->detail.find("[strict]"), std::string::npos) << strict->detail;
  EXPECT_EQ(find(r, "no-strict.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "raw.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "listed.js")->outcome, Outcome::Expected);
  EXPECT_EQ(find(r, "feature.js")->outcome, Outcome::Expected);
  EXPECT_EQ(find(r, "stale.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "module.js"), nullptr);
  EXPECT_EQ(find(r, "dep_FIXTURE.js"), nullptr);
  auto* inc = find(r, "broken-include.js");
  EXPECT_EQ(inc->outcome, Outcome::Failed);
  EXPECT_NE(inc->detail.find("harness file broken.js"), std::string::npos);
  // Just the entry for stale.js is left over: the listed.js line and the feature line each matched
  // a test that failed as they say.
  ASSERT_EQ(r.stale.size(), 1u);
  EXPECT_NE(r.stale[0].find("test/stale.js"), std::string::npos);
  EXPECT_FALSE(r.ok());
  std::string text = format_report(r);
  EXPECT_NE(text.find("0 passed, 4 parsed, 2 expected, 0 blocked, 5 failed"), std::string::npos)
      << text;
  EXPECT_NE(text.find("wall time"), std::string::npos);
  EXPECT_NE(text.find("slowest tests:"), std::string::npos);
}

// An entry names the failure it expects: the start of "<ErrorName>: <message>" or of the
// Fatal text. A listed test that fails another way is a failure, and names its entry.
TEST_F(TinySuite, AnEntryMatchesOnlyTheFailureItNames) {
  // Throws Test262Error in place of the fixture's Error, so the failure of assertion.js starts
  // with the name its entry lists.
  write("harness/assert.js", "function assert(c) { if (!c) throw new Test262Error('no'); }\n");
  write("test/as-listed.js", "null.x;\n");
  write("test/kind-only.js", "null.x;\n");
  write("test/other-kind.js", "throw new RangeError('too far');\n");
  write("test/other-message.js", "throw new TypeError('something new');\n");
  write("test/fatal.js", "eval('1');\n");
  write("test/assertion.js", "assert(false);\n");
  // Matching is by prefix: "TypeError" alone covers any message of that kind, as for kind-only.js.
  // The other-kind.js line has the right message under the wrong kind, and the other-message.js
  // line the right kind with the wrong message, so neither may match.
  Report r = run_suite(
      "test/as-listed.js TypeError: Cannot read properties of null | by design\n"
      "test/kind-only.js TypeError | by design\n"
      "test/other-kind.js TypeError: too far | by design\n"
      "test/other-message.js TypeError: the old text | by design\n"
      "test/fatal.js Fatal: code generation | denied\n"
      "test/assertion.js Test262Error: no | by design\n",
      Mode::Run);
  EXPECT_EQ(find(r, "as-listed.js")->outcome, Outcome::Expected) << find(r, "as-listed.js")->detail;
  EXPECT_EQ(find(r, "as-listed.js")->detail, "by design");
  EXPECT_EQ(find(r, "kind-only.js")->outcome, Outcome::Expected);
  EXPECT_EQ(find(r, "fatal.js")->outcome, Outcome::Expected) << find(r, "fatal.js")->detail;
  EXPECT_EQ(find(r, "assertion.js")->outcome, Outcome::Expected) << find(r, "assertion.js")->detail;
  for (const char* name : {"other-kind.js", "other-message.js"}) {
    const TestResult* t = find(r, name);
    EXPECT_EQ(t->outcome, Outcome::Failed) << name;
    // The detail has to point at the entry that was tried, so a maintainer can tell a changed
    // failure from an unlisted one. The line number is left open.
    EXPECT_NE(t->detail.find("(listed at x.txt:"), std::string::npos) << t->detail;
  }
  EXPECT_EQ(find(r, "other-kind.js")->failure, "RangeError: too far");
  // A failed entry is not stale as well: its test is reported once, as failed.
  EXPECT_TRUE(r.stale.empty()) << r.stale[0];
  EXPECT_EQ(r.expected, 4u);
  EXPECT_EQ(r.failed, 2u);
}

// A feature may be listed once per failure its tests show; each test of it that passes is
// stale on its own, and so is a line that no test fails by.
TEST_F(TinySuite, FeatureEntriesCheckEachTest) {
  // The four tests that start with this block share one feature and so the same three candidate
  // entries; plain.js has no metadata and must stay untouched by them.
  const std::string absent = "/*---\nfeatures: [absent-thing]\n---*/\n";
  write("test/missing.js", absent + "absentThing();\n");
  write("test/property.js", absent + "Object.absentThing.length;\n");
  write("test/other-fault.js", absent + "throw new RangeError('new fault');\n");
  write("test/passes-anyway.js", absent + "var y = 2;\n");
  write("test/plain.js", "var z = 3;\n");
  Report r = run_suite(
      "feature:absent-thing ReferenceError: absentThing is not defined | not built\n"
      "feature:absent-thing TypeError: Cannot read properties of undefined | not built\n"
      "feature:absent-thing SyntaxError: never | not built\n"
      "feature:unused-thing TypeError | not built\n",
      Mode::Run);
  EXPECT_EQ(find(r, "missing.js")->outcome, Outcome::Expected) << find(r, "missing.js")->detail;
  EXPECT_EQ(find(r, "property.js")->outcome, Outcome::Expected) << find(r, "property.js")->detail;
  // RangeError matches none of the feature's three entries, so naming a listed feature does not
  // excuse a new kind of failure.
  EXPECT_EQ(find(r, "other-fault.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "passes-anyway.js")->outcome, Outcome::Passed);
  EXPECT_EQ(find(r, "plain.js")->outcome, Outcome::Passed);
  std::string stale;
  // Joined into one text so that the checks below don't depend on the order in which stale entries
  // are reported.
  for (auto& s : r.stale) stale += s + "\n";
  EXPECT_EQ(r.stale.size(), 3u) << stale;
  EXPECT_NE(stale.find("test/passes-anyway.js: passes, but feature:absent-thing (x.txt:1)"),
            std::string::npos)
      << stale;
  EXPECT_NE(stale.find("feature:absent-thing (x.txt:3): listed, but no selected test fails with "
                       "\"SyntaxError: never\""),
            std::string::npos)
      << stale;
  EXPECT_NE(stale.find("feature:unused-thing (x.txt:4)"), std::string::npos) << stale;
  EXPECT_FALSE(r.ok());
}

// Covers the line format and the duplicate rule. A path may be listed once, whatever the failure,
// while a feature may be repeated as long as the failure text differs.
TEST_F(TinySuite, ExpectationLinesAreChecked) {
  struct Case {
    const char* text;
    const char* error;  // empty: read without error
  };
  // The three malformed lines lack, in turn, the separator, the failure and the reason. A reason
  // of blanks counts as missing, so no entry can be added without saying why.
  const Case cases[] = {
      {"test/a.js TypeError: x | reason\n", ""},
      // The reason follows the last separator; the failure may hold one.
      {"test/a.js SyntaxError: a | b | reason\n", ""},
      {"test/a.js a reason without a failure\n", "x.txt:1: expected '<test or feature:NAME>"},
      {"test/a.js  | reason\n", "x.txt:1: expected '<test or feature:NAME>"},
      {"test/a.js TypeError |  \n", "x.txt:1: expected '<test or feature:NAME>"},
      {"test/a.js TypeError | r\ntest/a.js RangeError | r\n",
       "x.txt:2: test/a.js is listed twice (also at x.txt:1)"},
      {"feature:f TypeError | r\nfeature:f RangeError | r\n", ""},
      {"feature:f TypeError | r\nfeature:f TypeError | r\n",
       "x.txt:2: feature:f is listed twice (also at x.txt:1)"},
  };
  for (const Case& c : cases) {
    // Overwrites the one expectation file, so each case is read alone and its line numbers start
    // again at 1.
    write("expectations/x.txt", c.text);
    std::string error;
    Expectations e = read_expectations(root_ / "expectations", &error);
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.text;
    } else {
      // Compares the start of the message, so the table holds the position and the gist while the
      // rest of the wording stays free.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
  }
  write("expectations/x.txt", "test/a.js SyntaxError: a | b | reason\n");
  std::string error;
  Expectations e = read_expectations(root_ / "expectations", &error);
  ASSERT_EQ(e.entries.size(), 1u);
  // Splitting at the last separator leaves the earlier " | " inside the failure. Splitting at the
  // first would give "SyntaxError: a" and push "b" into the reason.
  EXPECT_EQ(e.entries[0].failure, "SyntaxError: a | b");
  EXPECT_EQ(e.entries[0].reason, "reason");
}

// Needs no suite on disk: the executions are built by hand, which also reaches forms such as a
// memory limit without provoking them.
TEST(FailureText, Forms) {
  struct Case {
    Execution ex;
    const char* text;
  };
  // Leaving the name and the uncaught text empty stands for an error the engine raised itself,
  // whose name then has to come from the error's kind.
  auto with = [](JsError e, std::string name = "", std::string uncaught = "") {
    Execution ex;
    ex.error = std::move(e);
    ex.thrown_name = std::move(name);
    ex.uncaught = std::move(uncaught);
    return ex;
  };
  // In the Test262Error case the constructor name wins over the native kind Error, and the line
  // break becomes a space because a failure must fit on one expectation line. In the last case
  // there is no constructor name, so the shown value 7 is used.
  const Case cases[] = {
      {Execution{}, "no error"},
      {with(JsError::syntax("Unexpected token", {3, 4})), "SyntaxError: Unexpected token"},
      {with(JsError::fatal("memory limit exceeded")), "Fatal: memory limit exceeded"},
      {with(JsError::type_error("x is not a function")), "TypeError: x is not a function"},
      {with(JsError::native(NativeErrorKind::Error, "two\nlines"), "Test262Error"),
       "Test262Error: two lines"},
      {with(JsError::native(NativeErrorKind::Error, "Uncaught 7"), "", "7"), "Uncaught 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_text(c.ex), c.text);
}

// Our own replacement of a harness file is read in its place.
TEST_F(TinySuite, AShimReplacesItsHarnessFile) {
  // The suite's version calls Function, which run mode ends with a Fatal, so the including test
  // fails before its own check of made can matter.
  write("harness/helper.js", "var made = new Function('return 1')();\n");
  write("shims/helper.js", "var made = 1;\n");
  write("test/uses-helper.js", "/*---\nincludes: [helper.js]\n---*/\nif (made !== 1) throw 0;\n");
  // The shim file already exists at this point but no shims folder is passed, so the suite's own
  // file must be read.
  Report plain = run_suite("", Mode::Run);
  EXPECT_EQ(find(plain, "uses-helper.js")->outcome, Outcome::Failed);
  EXPECT_NE(find(plain, "uses-helper.js")->failure.find(kCodegenBlocked), std::string::npos)
      << find(plain, "uses-helper.js")->failure;
  EXPECT_EQ(harness_file(root_, root_ / "shims", "helper.js"), root_ / "shims" / "helper.js");
  // With no replacement of that name, the lookup falls back to the harness folder.
  EXPECT_EQ(harness_file(root_, root_ / "shims", "assert.js"), root_ / "harness" / "assert.js");
  // Same files as the first run, with the shims folder now given. The harness text read for the
  // first run must not be reused here, or the test would fail again.
  Report shimmed = run_suite("", Mode::Run, default_executor, root_ / "shims");
  EXPECT_EQ(find(shimmed, "uses-helper.js")->outcome, Outcome::Passed)
      << find(shimmed, "uses-helper.js")->detail;
}

TEST_F(TinySuite, UnbuiltFatalIsBlockedAndFailsTheRun) {
  write("test/run.js", "var x = 1;\n");
  // Stands in for an engine whose run step is unbuilt: the Fatal carries the "is not implemented
  // yet" wording by which the runner tells a blocked test from a failed one.
  Report r = run_suite("", Mode::Run, [](const Request& request) {
    // Harness files are still parsed; running ends on an unbuilt name.
    if (request.mode == Mode::Parse) return default_executor(request);
    Execution ex;
    ex.error = JsError::fatal("Interpreter::run is not implemented yet — execution aborted");
    return ex;
  });
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(r.results[0].outcome, Outcome::Blocked);
  // The detail is the name cut from the front of the message, which the report then uses to group
  // blocked tests.
  EXPECT_EQ(r.results[0].detail, "Interpreter::run");
  EXPECT_NE(format_report(r).find("BLOCKED by Interpreter::run: 1 tests"), std::string::npos);
  // The gate never passes on something unbuilt.
  EXPECT_EQ(r.blocked, 1u);
  EXPECT_FALSE(r.ok());
}

// Code generation is denied by design: a test that reaches eval or Function fails (it is never
// blocked, and never passes by catching the denial), so only a listed line makes it expected.
TEST_F(TinySuite, CodeGenerationFailsAndIsExpectedOnlyWhenListed) {
  write("harness/assert.js", "function assert(c) { if (!c) throw new Test262Error('no'); }\n");
  // The catch block and the true assertion would let this test pass if the denial were an ordinary
  // exception. A Fatal cannot be caught by script, so it still ends the test.
  write("test/eval-listed.js", "try { eval('1'); } catch (e) {} assert(true);\n");
  write("test/function-unlisted.js", "try { Function('return 1'); } catch (e) {}\n");
  Report r =
      run_suite(fmt::format("test/eval-listed.js Fatal: {} | denied by the security policy\n",
                            kCodegenBlocked),
                Mode::Run);
  EXPECT_EQ(r.blocked, 0u);
  EXPECT_EQ(find(r, "eval-listed.js")->outcome, Outcome::Expected);
  EXPECT_EQ(find(r, "eval-listed.js")->detail, "denied by the security policy");
  // The same kind of Fatal without an entry is a failure, not a block, since its text doesn't
  // report something unimplemented.
  EXPECT_EQ(find(r, "function-unlisted.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "function-unlisted.js")->failure, fmt::format("Fatal: {}", kCodegenBlocked));
  EXPECT_NE(find(r, "function-unlisted.js")->detail.find(kCodegenBlocked), std::string::npos)
      << find(r, "function-unlisted.js")->detail;
}

TEST_F(TinySuite, DirectoryTableCountsEachOutcomeUnderItsDirectory) {
  // Filled by hand with results alone. The report's own counters stay at 0, so the table must
  // count the results themselves to give the numbers below.
  Report r;
  auto add = [&](std::string path, Outcome o) {
    TestResult t;
    t.path = std::move(path);
    t.outcome = o;
    r.results.push_back(std::move(t));
  };
  // Deeper folders fold into their row at depth 2, so this test counts under built-ins/Array
  // together with b.js and e.js.
  add("test/built-ins/Array/prototype/at/a.js", Outcome::Passed);
  add("test/built-ins/Array/b.js", Outcome::Expected);
  add("test/built-ins/Array/e.js", Outcome::Parsed);
  // Lies directly in built-ins and gets that row to itself; the row does not add up the folders
  // below it.
  add("test/built-ins/c.js", Outcome::Failed);
  add("test/harness/d.js", Outcome::Passed);
  add("test/harness/f.js", Outcome::Blocked);
  std::string t = format_directory_table(r, 2);
  // Repeats the table's column layout, a 48-wide name and five 8-wide numbers, so a change of
  // widths or column order there has to be made here too.
  auto row = [](const char* dir, int passed, int parsed, int expected, int blocked, int failed) {
    return fmt::format("{:<48} {:>8} {:>8} {:>8} {:>8} {:>8}", dir, passed, parsed, expected,
                       blocked, failed);
  };
  EXPECT_NE(t.find(row("built-ins/Array", 1, 1, 1, 0, 0)), std::string::npos) << t;
  EXPECT_NE(t.find(row("built-ins", 0, 0, 0, 0, 1)), std::string::npos) << t;
  EXPECT_NE(t.find(row("harness", 1, 0, 0, 1, 0)), std::string::npos) << t;
  EXPECT_NE(t.find(row("total", 2, 1, 1, 1, 1)), std::string::npos) << t;
}

TEST_F(TinySuite, RunModeOutcomes) {
  // A runtime negative passes when the thrown object's constructor name equals the listed type.
  // The two blocks cover an error thrown by the script and one the engine raises for null.x.
  const std::string runtime_neg =
      "/*---\nnegative:\n  phase: runtime\n  type: Test262Error\n---*/\n";
  const std::string type_neg = "/*---\nnegative:\n  phase: runtime\n  type: TypeError\n---*/\n";
  write("harness/assert.js", "function assert(c) { if (!c) throw new Test262Error('no'); }\n");
  write("test/runs.js", "var x = 1; assert(x === 1);\n");
  write("test/throws.js", "throw new Test262Error('boom');\n");
  write("test/assert-fails.js", "assert(false);\n");
  write("test/negative-runtime.js", runtime_neg + "throw new Test262Error('x');\n");
  write("test/negative-native.js", type_neg + "null.x;\n");
  write("test/negative-missing.js", type_neg + "var y;\n");
  write("test/print.js", "print('hello');\n");
  // Assigning to an undeclared name throws in strict code but creates a global in sloppy code. If
  // the flag were ignored, ok would stay false and the assertion would fail.
  write("test/strict-mode.js",
        "/*---\nflags: [onlyStrict]\n---*/\nvar ok = false; try { undeclared = 1; } catch (e) { ok "
        "= true; } assert(ok);\n");
  write("test/async-done.js", "/*---\nflags: [async]\n---*/\n$DONE();\n");
  // Finishes without an error but without calling $DONE, so an async test must be judged by its
  // completion signal, not by a clean end.
  write("test/async-missing.js", "/*---\nflags: [async]\n---*/\nvar z;\n");
  // Replaces the fixture's empty $DONE with one that prints the completion marker, which
  // async-done.js needs in order to pass. Writing it after the tests is fine, as nothing is read
  // before the run.
  write("harness/doneprintHandle.js",
        "function $DONE(e) { print(e ? 'Test262:AsyncTestFailure:' + e : "
        "'Test262:AsyncTestComplete'); }\n");
  // The variable declared by the evaluated script must be visible to the test afterwards, so both
  // have to share one global scope. This host function works although eval is denied.
  write("test/eval-script.js",
        "$262.evalScript('var fromScript = 3;'); assert(fromScript === 3);\n");
  Report r = run_suite("", Mode::Run);
  EXPECT_EQ(find(r, "runs.js")->outcome, Outcome::Passed) << find(r, "runs.js")->detail;
  EXPECT_EQ(find(r, "throws.js")->outcome, Outcome::Failed);
  EXPECT_NE(find(r, "throws.js")->detail.find("Test262Error: boom"), std::string::npos)
      << find(r, "throws.js")->detail;
  EXPECT_EQ(find(r, "assert-fails.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "negative-runtime.js")->outcome, Outcome::Passed)
      << find(r, "negative-runtime.js")->detail;
  EXPECT_EQ(find(r, "negative-native.js")->outcome, Outcome::Passed)
      << find(r, "negative-native.js")->detail;
  EXPECT_EQ(find(r, "negative-missing.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "print.js")->outcome, Outcome::Passed);
  EXPECT_EQ(find(r, "strict-mode.js")->outcome, Outcome::Passed)
      << find(r, "strict-mode.js")->detail;
  EXPECT_EQ(find(r, "async-done.js")->outcome, Outcome::Passed) << find(r, "async-done.js")->detail;
  EXPECT_EQ(find(r, "async-missing.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "eval-script.js")->outcome, Outcome::Passed)
      << find(r, "eval-script.js")->detail;
}

TEST_F(TinySuite, TheMostSpecificLineGivesTheMode) {
  // Throws when run, parses cleanly: passing shows that it was only parsed.
  write("test/later/feature.js", "throw new Test262Error('ran');\n");
  write("test/now.js", "var ok = 1;\n");
  Options o;
  o.root = root_;
  // The file under test/later is covered by both lines. The longer path decides its mode, and the
  // two results expected below show that it is collected once, not once per line.
  o.selection = {Selection{Mode::Run, "test"}, Selection{Mode::Parse, "test/later"}};
  o.jobs = 2;
  Report r = run(o);
  ASSERT_EQ(r.results.size(), 2u);
  EXPECT_EQ(find(r, "later/feature.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "now.js")->outcome, Outcome::Passed);
}

TEST_F(TinySuite, ANamePatternSelectsThatFileInEveryFolder) {
  // Throws when run: failing shows that the pattern's run mode won over the folder's parse.
  write("test/a/length.js", "throw new Test262Error('ran');\n");
  write("test/b/c/length.js", "throw new Test262Error('ran');\n");
  write("test/b/other.js", "throw new Test262Error('ran');\n");
  Options o;
  o.root = root_;
  // The third pattern matches nothing on purpose: a selection line that finds no file must show up
  // in the report instead of silently testing nothing.
  o.selection = {Selection{Mode::Parse, "test"}, Selection{Mode::Run, "test/**/length.js"},
                 Selection{Mode::Run, "test/**/absent.js"}};
  o.jobs = 2;
  Report r = run(o);
  ASSERT_EQ(r.results.size(), 4u);
  EXPECT_EQ(find(r, "a/length.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "b/c/length.js")->outcome, Outcome::Failed);
  EXPECT_EQ(find(r, "b/other.js")->outcome, Outcome::Parsed);
  EXPECT_EQ(find(r, "**/absent.js")->detail, "selected pattern matches no file");
}

// The counterpart of the failing suites: one plain parse and one refused negative both count as
// parsed, and with an empty expectation file nothing can be stale.
TEST_F(TinySuite, CleanRunIsOk) {
  write("test/a.js", "var a;\n");
  write("test/b.js", std::string(kNegative) + "(\n");
  Report r = run_suite("");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.parsed, 2u);
}

TEST(Frontmatter, Forms) {
  // Mixes both list styles, inline brackets and indented dashes. The dash line under info belongs
  // to a text block and must not end up in any list.
  auto fm = parse_frontmatter(
      "/*---\ndescription: >\n  text\ninfo: |\n  - not a list item\nincludes: [a.js, b.js]\n"
      "flags:\n  - onlyStrict\n  - async\nfeatures: [x]\nnegative:\n  phase: parse\n"
      "  type: SyntaxError\n---*/\n");
  EXPECT_EQ(fm.includes, (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_EQ(fm.flags, (std::vector<std::string>{"onlyStrict", "async"}));
  EXPECT_EQ(fm.features, (std::vector<std::string>{"x"}));
  EXPECT_EQ(fm.negative_phase, "parse");
  EXPECT_EQ(fm.negative_type, "SyntaxError");
  EXPECT_TRUE(parse_frontmatter("var x;").includes.empty());
  // Lines may end with CR alone or CR LF.
  for (const char* eol : {"\r", "\r\n"}) {
    // The exact comparisons below also catch a stray CR left on a value, such as "raw" followed by
    // one, which would stop flags from being recognized.
    std::string text = std::string("/*---") + eol + "includes: [c.js]" + eol + "flags:" + eol +
                       "  - raw" + eol + "---*/" + eol;
    fm = parse_frontmatter(text);
    EXPECT_EQ(fm.includes, (std::vector<std::string>{"c.js"})) << eol;
    EXPECT_EQ(fm.flags, (std::vector<std::string>{"raw"})) << eol;
  }
}

}  // namespace
}  // namespace fenk_js_engine::test262
