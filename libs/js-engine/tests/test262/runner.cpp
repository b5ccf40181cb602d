/*
 * Expands the selection into test files, runs them on engine threads and compares the outcomes
 * with a list of known failures. Each test's frontmatter decides its harness files, its strict and
 * sloppy runs and the error it should end with; the executor supplies the error, which is judged
 * and turned into text. Workers write only to their own slot, and a mutex guards the shared
 * harness results. Expectations are applied after the workers have finished, because that step
 * updates counters without a lock. The formatters then read the finished report.
 */
#include "runner.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::test262 {

namespace fs = std::filesystem;

namespace {

// Carriage return is stripped along with space and tab because getline leaves it on lines that end
// in CR LF. The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// "[a, b]" or "a" into items.
std::vector<std::string> inline_list(std::string_view v) {
  std::vector<std::string> out;
  v = trim(v);
  if (v.empty()) return out;
  if (v.front() == '[') {
    v.remove_prefix(1);
    if (!v.empty() && v.back() == ']') v.remove_suffix(1);
  }
  size_t start = 0;
  // With no comma left, the end of the text acts as one, which takes the last item and then moves
  // start past the size to end the loop. Blank items are dropped, so "[]" gives an empty list and
  // "[a, , b]" gives a and b.
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    if (comma == std::string_view::npos) comma = v.size();
    auto item = trim(v.substr(start, comma - start));
    if (!item.empty()) out.emplace_back(item);
    start = comma + 1;
  }
  return out;
}

// Returns false, leaving *out untouched, when the file cannot be opened. Binary mode keeps the
// line endings as they are in the file.
bool read_file(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// User plus system time of the whole process, all threads included, so callers subtract an earlier
// reading to get the cost of a span.
double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

bool Frontmatter::has_flag(std::string_view f) const {
  return std::find(flags.begin(), flags.end(), f) != flags.end();
}

// Reads only the small subset of YAML used here, line by line: an unindented "key: value" sets the
// current key, and indented lines belong to it. For example, "negative:" followed by "  phase:
// parse" sets negative_phase to "parse". Without both markers the result is empty, which means a
// test with no flags that is expected to succeed.
Frontmatter parse_frontmatter(std::string_view source) {
  Frontmatter fm;
  size_t begin = source.find("/*---");
  if (begin == std::string_view::npos) return fm;
  size_t end = source.find("---*/", begin);
  if (end == std::string_view::npos) return fm;
  std::string_view block = source.substr(begin + 5, end - begin - 5);
  std::string key;  // the current top-level key with an indented body
  size_t pos = 0;
  while (pos < block.size()) {
    // Some tests end their lines with CR alone (or CR LF).
    size_t nl = block.find_first_of("\r\n", pos);
    if (nl == std::string_view::npos) nl = block.size();
    std::string_view line = block.substr(pos, nl - pos);
    pos = nl + 1;
    // Skips the empty line found between the CR and LF of one line ending, and makes sure that
    // front() below has a character to read.
    if (trim(line).empty()) continue;
    bool indented = line.front() == ' ' || line.front() == '\t';
    if (!indented) {
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        // Forgetting the key keeps later indented lines from being added to an earlier list.
        key.clear();
        continue;
      }
      key = std::string(trim(line.substr(0, colon)));
      std::string_view value = trim(line.substr(colon + 1));
      if (key == "includes") {
        // With nothing after the colon this is an empty list, which the indented "- item" lines
        // below then fill. Both list styles therefore end in the same field.
        fm.includes = inline_list(value);
      } else if (key == "flags") {
        fm.flags = inline_list(value);
      } else if (key == "features") {
        fm.features = inline_list(value);
      }
      continue;
    }
    std::string_view t = trim(line);
    if (key == "includes" || key == "flags" || key == "features") {
      if (t.size() >= 2 && t[0] == '-' && t[1] == ' ') {
        std::string item(trim(t.substr(2)));
        if (key == "includes") fm.includes.push_back(item);
        if (key == "flags") fm.flags.push_back(item);
        if (key == "features") fm.features.push_back(item);
      }
    } else if (key == "negative") {
      size_t colon = t.find(':');
      if (colon != std::string_view::npos) {
        auto k = trim(t.substr(0, colon));
        std::string v(trim(t.substr(colon + 1)));
        if (k == "phase") fm.negative_phase = v;
        if (k == "type") fm.negative_type = v;
      }
    }
  }
  return fm;
}

// Keeps the lines in file order, duplicates included; run() settles overlaps. A malformed line
// discards what was read so far and names the file and line in *error.
std::vector<Selection> read_selection(const fs::path& file, std::string* error) {
  std::vector<Selection> out;
  std::string text;
  if (!read_file(file, &text)) {
    *error = fmt::format("cannot read {}", file.string());
    return out;
  }
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    auto t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    size_t sp = t.find(' ');
    // Without a space, sp is npos and the whole line becomes the mode, while the path stays empty
    // and is refused below.
    std::string_view mode = t.substr(0, sp);
    std::string_view path = sp == std::string_view::npos ? "" : trim(t.substr(sp + 1));
    if ((mode != "parse" && mode != "run") || path.empty()) {
      *error = fmt::format("{}:{}: expected 'parse PATH' or 'run PATH'", file.string(), n);
      return {};
    }
    out.push_back(Selection{mode == "parse" ? Mode::Parse : Mode::Run, std::string(path)});
  }
  return out;
}

// A directory that does not exist counts as an empty list, not an error. When *error is set the
// returned entries may be incomplete, so the caller must check it before using them.
Expectations read_expectations(const fs::path& dir, std::string* error) {
  Expectations ex;
  if (!fs::exists(dir)) return ex;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".txt") files.push_back(e.path());
  }
  // Directory iteration has no defined order; sorting fixes the order of the entries and which of
  // two duplicates is named as the earlier one.
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::string text;
    if (!read_file(f, &text)) {
      *error = fmt::format("cannot read {}", f.string());
      return ex;
    }
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      auto t = trim(line);
      if (t.empty() || t.front() == '#') continue;
      std::string origin = fmt::format("{}:{}", f.filename().string(), n);
      size_t sp = t.find(' ');
      std::string key(t.substr(0, sp));
      std::string_view rest = sp == std::string_view::npos ? "" : trim(t.substr(sp + 1));
      // The reason is ours and never holds the separator; a failure text may. The line is
      // trimmed, so a separator found has text on both sides.
      size_t bar = rest.rfind(" | ");
      if (bar == std::string_view::npos) {
        *error = fmt::format("{}: expected '<test or feature:NAME> <failure> | <reason>'", origin);
        return ex;
      }
      std::string failure(trim(rest.substr(0, bar)));
      std::string reason(trim(rest.substr(bar + 3)));
      bool feature = key.rfind("feature:", 0) == 0;
      auto& same = ex.by_key[key];
      // A test path may be listed once. A feature may have several entries as long as their
      // failure texts differ, since tests that need it can fail in different ways.
      for (size_t i : same) {
        if (!feature || ex.entries[i].failure == failure) {
          *error =
              fmt::format("{}: {} is listed twice (also at {})", origin, key, ex.entries[i].origin);
          return ex;
        }
      }
      // The index is stored instead of a pointer because the vector may move its entries as it
      // grows.
      same.push_back(ex.entries.size());
      ex.entries.push_back(Expectations::Entry{key, failure, reason, origin});
    }
  }
  return ex;
}

// An entry for the exact path hides the entries for the test's features, which are consulted only
// when there is none. The pointers lead into entries, so run() can count through them, and they
// become invalid if that vector grows.
std::vector<Expectations::Entry*> Expectations::covering(const std::string& path,
                                                         const Frontmatter& fm) {
  std::vector<Entry*> out;
  auto add = [&](std::string_view key) {
    auto it = by_key.find(key);
    if (it == by_key.end()) return;
    for (size_t i : it->second) out.push_back(&entries[i]);
  };
  add(path);
  if (!out.empty()) return out;
  for (auto& f : fm.features) add("feature:" + f);
  return out;
}

// A file in the shim directory replaces the suite's harness file of the same name. An empty shim
// path turns this off.
fs::path harness_file(const fs::path& root, const fs::path& shims, const std::string& name) {
  if (!shims.empty() && fs::is_regular_file(shims / name)) return shims / name;
  return root / "harness" / name;
}

// Parse mode stops after the parser, so the includes play no part there; run mode hands the whole
// request to run_test.
Execution default_executor(const Request& request) {
  if (request.mode == Mode::Run) return run_test(request);
  Execution ex;
  auto r = parser::Parser::parse_program(request.source);
  if (!r) ex.error = std::move(r).error();
  return ex;
}

// Produces the text that expectations are matched against, so changing a wording here makes
// existing entries stop matching. A named error reads "TypeError: message", and any other thrown
// value reads "Uncaught" and its text.
std::string failure_text(const Execution& ex) {
  std::string text;
  if (!ex.error) {
    text = "no error";
  } else if (auto* s = ex.error->as_syntax()) {
    text = "SyntaxError: " + s->message;
  } else if (auto* f = ex.error->as_fatal()) {
    text = "Fatal: " + f->message;
  } else if (!ex.uncaught.empty()) {
    // Must come before the branches below: run_test has already replaced the thrown value with a
    // plain native error, and the original text survives only in this field.
    text = "Uncaught " + ex.uncaught;
  } else if (ex.error->is_thrown_value()) {
    text = "Uncaught " + ex.error->thrown_value().to_js_string();
  } else {
    std::string_view name =
        ex.thrown_name.empty() ? native_error_name(ex.error->native_kind()) : ex.thrown_name;
    text = fmt::format("{}: {}", name, ex.error->message());
  }
  // One line, as an expectations entry holds it.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

// Recognizes a feature the engine lacks by the ending of its Fatal message. The part before the
// ending goes to *missing, so "X is not implemented yet — execution aborted" yields "X". Changing
// the message in the engine without changing kSuffix would turn blocked tests into failed ones.
bool is_blocked(const Execution& ex, std::string* missing) {
  if (!ex.error) return false;
  auto* f = ex.error->as_fatal();
  if (!f) return false;
  static constexpr std::string_view kSuffix = " is not implemented yet — execution aborted";
  const std::string& m = f->message;
  if (m.size() < kSuffix.size() || m.compare(m.size() - kSuffix.size(), kSuffix.size(), kSuffix)) {
    return false;
  }
  if (missing) *missing = m.substr(0, m.size() - kSuffix.size());
  return true;
}

// Returns nullopt when the test behaved as its frontmatter asks, otherwise the reason it did not.
// An expected parse error is checked first because it applies in both modes.
std::optional<std::string> judge(Mode mode, const Frontmatter& fm, const Execution& ex) {
  if (fm.negative_phase == "parse") {
    if (!ex.error) return std::string("no error: expected a SyntaxError at parse time");
    if (!ex.error->is_syntax()) return failure_text(ex);
    return std::nullopt;
  }
  // Parse mode cannot observe a runtime error, so a test that should throw at run time only has to
  // parse here.
  if (mode == Mode::Parse) {
    if (ex.error) return failure_text(ex);
    return std::nullopt;
  }
  if (fm.negative_phase == "runtime") {
    std::string type = fm.negative_type.value_or("?");
    if (!ex.error) return fmt::format("no error: expected a {} at run time", type);
    // The recorded name takes priority because run_test rewraps thrown objects as a generic Error,
    // after which the error's kind no longer tells a TypeError from a RangeError.
    if (!ex.thrown_name.empty()) {
      if (ex.thrown_name == type) return std::nullopt;
    } else if (auto* t = ex.error->as_thrown()) {
      if (native_error_name(t->error.kind) == type) return std::nullopt;
    }
    return failure_text(ex);
  }
  if (ex.error) return failure_text(ex);
  return std::nullopt;
}

namespace {

struct Job {
  std::string rel;
  fs::path file;
  Mode mode;
  size_t selected_by = 0;  // length of the selected path that chose the test
};

// The generated property-escape and character-class-escape tests exercise the matcher over
// every code point, through the same few harness functions: they run once, and without the
// by-name check of every resolved identifier, which the rest of the suite makes.
bool runs_once(const std::string& rel) {
  return rel.find("built-ins/RegExp/property-escapes/generated/") != std::string::npos ||
         rel.find("built-ins/RegExp/CharacterClassEscapes/") != std::string::npos;
}

}  // namespace

// The options are changed by the call: the counters of their expectations are increased and not
// reset, so a second run needs freshly read expectations. The harness root is set before the
// workers start because run_test looks its harness files up there.
Report run(Options& options) {
  Report report;
  set_harness_root(options.root, options.shims);
  auto wall0 = std::chrono::steady_clock::now();
  double cpu0 = cpu_seconds();

  std::vector<Job> jobs;
  for (auto& sel : options.selection) {
    fs::path base = options.root / sel.path;
    std::vector<fs::path> files;
    if (size_t glob = sel.path.find("/**/"); glob != std::string::npos) {
      // Every file of that name below the folder.
      base = options.root / sel.path.substr(0, glob);
      std::string name = sel.path.substr(glob + 4);
      if (fs::is_directory(base)) {
        for (auto& e : fs::recursive_directory_iterator(base)) {
          if (e.is_regular_file() && e.path().filename() == name) files.push_back(e.path());
        }
      }
      if (files.empty()) {
        report.results.push_back(
            TestResult{sel.path, Outcome::Failed, "selected pattern matches no file", 0, {}});
        continue;
      }
    } else if (fs::is_regular_file(base)) {
      files.push_back(base);
    } else if (fs::is_directory(base)) {
      for (auto& e : fs::recursive_directory_iterator(base)) {
        if (!e.is_regular_file() || e.path().extension() != ".js") continue;
        // Fixture files are support code for other tests and are not tests by themselves.
        if (e.path().filename().string().find("_FIXTURE") != std::string::npos) continue;
        files.push_back(e.path());
      }
    } else {
      report.results.push_back(
          TestResult{sel.path, Outcome::Failed, "selected path does not exist", 0, {}});
      continue;
    }
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      // The path relative to the root, with forward slashes, is the test's identity from here on:
      // the filter, the duplicate check and the expectations all use it.
      std::string rel = fs::relative(f, options.root).generic_string();
      if (!options.filter.empty() && rel.find(options.filter) == std::string::npos) continue;
      jobs.push_back(Job{rel, f, sel.mode, sel.path.size()});
    }
  }

  // A test under several selected paths takes the mode of the longest (most specific)
  // one, so a line can give a folder inside a selected directory another mode.
  {
    std::unordered_map<std::string, size_t> best;
    std::vector<Job> kept;
    for (size_t i = 0; i < jobs.size(); ++i) {
      // The map holds each test's position in kept. With "parse test/built-ins" and "run
      // test/built-ins/Array", an Array test appears twice with lengths 14 and 20, and the second
      // job replaces the first in place. Of two equal lengths the earlier line wins.
      auto [it, fresh] = best.try_emplace(jobs[i].rel, kept.size());
      if (fresh) {
        kept.push_back(std::move(jobs[i]));
      } else if (jobs[i].selected_by > kept[it->second].selected_by) {
        kept[it->second] = std::move(jobs[i]);
      }
    }
    jobs = std::move(kept);
  }

  // Harness files are parsed once and shared by every test that includes them.
  std::mutex harness_mu;
  std::unordered_map<std::string, std::optional<std::string>> harness_errors;
  // The lock is released while the file is read and parsed, so slow work does not hold up other
  // workers. Two of them may check the same file at once, but they store the same answer. A stored
  // nullopt means the file is usable, which differs from having no entry.
  auto harness_error = [&](const std::string& name) -> std::optional<std::string> {
    {
      std::lock_guard lock(harness_mu);
      auto it = harness_errors.find(name);
      if (it != harness_errors.end()) return it->second;
    }
    std::string text;
    std::optional<std::string> err;
    if (!read_file(harness_file(options.root, options.shims, name), &text)) {
      err = "harness file " + name + " is missing";
    } else {
      auto ex = options.executor(Request{Mode::Parse, text, false, {}});
      if (ex.error) err = "harness file " + name + ": " + failure_text(ex);
    }
    std::lock_guard lock(harness_mu);
    harness_errors[name] = err;
    return err;
  };

  std::vector<TestResult> results(jobs.size());
  std::vector<Frontmatter> metas(jobs.size());
  // Uses char because vector<bool> packs neighbours into one word, and workers writing different
  // indexes would then race. Like the two vectors above, it is sized up front so that no write can
  // move it.
  std::vector<char> skipped(jobs.size(), 0);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (;;) {
      // Hands each index to one worker, which lets quick workers take more tests than those held
      // up by slow ones.
      size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      const Job& job = jobs[i];
      TestResult& r = results[i];
      r.path = job.rel;
      auto t0 = std::chrono::steady_clock::now();
      std::string source;
      if (!read_file(job.file, &source)) {
        r.outcome = Outcome::Failed;
        r.detail = "cannot read the test file";
        continue;
      }
      Frontmatter fm = parse_frontmatter(source);
      // Module tests are marked and later dropped, so they appear in no counter and in no result.
      if (fm.has_flag("module")) {
        skipped[i] = 1;
        continue;
      }
      std::vector<std::string> includes;
      // A raw test must run exactly as written, with no harness. For the others the order matters,
      // since run_test executes these files in sequence before the test itself.
      if (!fm.has_flag("raw")) {
        includes = {"assert.js", "sta.js"};
        if (fm.has_flag("async")) includes.push_back("doneprintHandle.js");
        for (auto& inc : fm.includes) includes.push_back(inc);
      }
      std::optional<std::string> failure;
      std::string detail;
      std::string missing;
      bool blocked = false;
      for (auto& inc : includes) {
        // A broken harness file fails the test before it is executed, because the mode loop below
        // stops at once when a failure is set.
        if (auto e = harness_error(inc)) {
          failure = detail = *e;
          break;
        }
      }
      bool once = runs_once(job.rel);
      std::vector<bool> modes;
      // Raw text must not gain a directive, so it runs once as it stands. A test without a mode
      // flag runs both ways and has to succeed in each.
      if (fm.has_flag("raw") || fm.has_flag("noStrict") || once) {
        modes = {false};
      } else if (fm.has_flag("onlyStrict")) {
        modes = {true};
      } else {
        modes = {false, true};
      }
      for (bool strict : modes) {
        if (failure || blocked) break;
        // The directive only takes effect as the first statement, so it goes before the whole
        // source, and line numbers in strict runs are one higher.
        std::string text = strict ? "\"use strict\";\n" + source : source;
        Execution ex = options.executor(Request{job.mode, text, strict, includes, !once});
        // Checked before judging, so that a missing feature is not reported as a wrong result.
        if (is_blocked(ex, &missing)) {
          blocked = true;
          break;
        }
        if (auto why = judge(job.mode, fm, ex)) {
          // The failure stays free of the mode prefix because expectations are matched from its
          // first character; the detail is the version for the reader.
          failure = *why;
          detail = std::string(strict ? "[strict] " : "[sloppy] ") + *why;
        }
      }
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (blocked) {
        r.outcome = Outcome::Blocked;
        r.detail = missing;
      } else if (failure) {
        r.outcome = Outcome::Failed;
        r.failure = *failure;
        r.detail = detail;
      } else {
        r.outcome = job.mode == Mode::Parse ? Outcome::Parsed : Outcome::Passed;
      }
      // Kept for the pass after the workers, which looks up expectations by feature.
      metas[i] = std::move(fm);
    }
  };
  size_t threads = options.jobs ? options.jobs : engine_thread_count();
  // No more threads than tests, but at least one: 8 threads for 3 tests become 3, and an empty job
  // list gets one worker that returns immediately.
  threads = std::max<size_t>(1, std::min(threads, jobs.size()));
  std::vector<std::future<void>> futures;
  for (size_t t = 0; t < threads; ++t) futures.push_back(submit_to_engine_thread(worker));
  // Waits for the workers, which is what lets the loop below read the slots without a lock.
  for (auto& f : futures) f.get();

  for (size_t i = 0; i < jobs.size(); ++i) {
    if (skipped[i]) continue;
    TestResult& r = results[i];
    if (r.outcome != Outcome::Blocked) {
      auto cover = options.expectations.covering(r.path, metas[i]);
      if (!cover.empty() && r.outcome == Outcome::Failed) {
        auto it = std::find_if(cover.begin(), cover.end(), [&](const Expectations::Entry* e) {
          // An entry matches by prefix, so "TypeError: a" also covers "TypeError: a is not
          // callable". The first matching entry gets the credit.
          return r.failure.starts_with(e->failure);
        });
        if (it != cover.end()) {
          ++(*it)->failing;
          r.outcome = Outcome::Expected;
          r.detail = (*it)->reason;
        } else {
          // The test was listed but failed in another way. It stays failed, and this counter keeps
          // a path entry from later being called unselected.
          ++cover[0]->other;
          r.detail +=
              fmt::format(" (listed at {} for \"{}\")", cover[0]->origin, cover[0]->failure);
        }
      } else if (!cover.empty()) {
        // A test that only parsed says nothing of an absent feature; a listed test path that
        // parses or runs cleanly is stale either way.
        bool feature = cover[0]->key.rfind("feature:", 0) == 0;
        // For a feature each passing test is reported here by name, while a path entry only counts
        // the pass and is reported once in the loop over entries below.
        if (feature && r.outcome == Outcome::Passed) {
          ++cover[0]->passing;
          report.stale.push_back(fmt::format("{}: passes, but {} ({}) lists it as failing", r.path,
                                             cover[0]->key, cover[0]->origin));
        } else if (!feature) {
          ++cover[0]->passing;
        }
      }
    }
    switch (r.outcome) {
      case Outcome::Passed:
        ++report.passed;
        break;
      case Outcome::Parsed:
        ++report.parsed;
        break;
      case Outcome::Expected:
        ++report.expected;
        break;
      case Outcome::Blocked:
        ++report.blocked;
        break;
      case Outcome::Failed:
        ++report.failed;
        break;
    }
    report.results.push_back(std::move(r));
  }
  for (auto& e : options.expectations.entries) {
    bool feature = e.key.rfind("feature:", 0) == 0;
    if (!feature && e.passing > 0) {
      // With a filter set, an entry without a failing test proves nothing, as its tests may have
      // been left out, so the checks in the next branch need an empty filter. An entry that saw
      // its test pass is stale in either case.
      report.stale.push_back(
          fmt::format("{} ({}): listed, but passes; delete its line", e.key, e.origin));
    } else if (options.filter.empty() && e.failing == 0) {
      if (feature) {
        report.stale.push_back(fmt::format(
            "{} ({}): listed, but no selected test fails with \"{}\"", e.key, e.origin, e.failure));
      } else if (e.other == 0) {
        report.stale.push_back(
            fmt::format("{} ({}): listed, but not a selected test", e.key, e.origin));
      }
    }
  }
  report.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  report.cpu_seconds = cpu_seconds() - cpu0;
  return report;
}

std::string format_directory_table(const Report& report, size_t depth) {
  struct Counts {
    size_t passed = 0, parsed = 0, expected = 0, blocked = 0, failed = 0;
  };
  std::map<std::string, Counts> rows;
  Counts total;
  for (auto& r : report.results) {
    std::string_view p = r.path;
    if (p.rfind("test/", 0) == 0) p.remove_prefix(5);
    // The directory is the first `depth` components; a file that sits higher up is counted
    // under the directory that holds it.
    size_t end = 0;
    // With depth 2, "built-ins/Array/from/a.js" stops at the second slash and gives
    // "built-ins/Array", while "built-ins/a.js" has only one slash and gives "built-ins".
    for (size_t d = 0; d < depth; ++d) {
      size_t slash = p.find('/', d == 0 ? 0 : end + 1);
      if (slash == std::string_view::npos) break;
      end = slash;
    }
    std::string dir(p.substr(0, end));
    // Counts each result in its row and in the total with the same switch, so the last line
    // matches the sum of the rows.
    for (Counts* c : {&rows[dir], &total}) {
      switch (r.outcome) {
        case Outcome::Passed:
          ++c->passed;
          break;
        case Outcome::Parsed:
          ++c->parsed;
          break;
        case Outcome::Expected:
          ++c->expected;
          break;
        case Outcome::Blocked:
          ++c->blocked;
          break;
        case Outcome::Failed:
          ++c->failed;
          break;
      }
    }
  }
  std::string out = fmt::format("{:<48} {:>8} {:>8} {:>8} {:>8} {:>8}\n", "directory", "passed",
                                "parsed", "expected", "blocked", "failed");
  auto row = [&](const std::string& name, const Counts& c) {
    out += fmt::format("{:<48} {:>8} {:>8} {:>8} {:>8} {:>8}\n", name, c.passed, c.parsed,
                       c.expected, c.blocked, c.failed);
  };
  for (auto& [dir, c] : rows) row(dir, c);
  row("total", total);
  return out;
}

std::string format_report(const Report& report, size_t max_failures) {
  std::string out;
  size_t shown = 0;
  std::map<std::string, size_t> missing;
  for (auto& r : report.results) {
    if (r.outcome == Outcome::Failed) {
      // The counter also advances for failures that are not printed, which gives the remainder
      // below: 250 failures with a limit of 200 print "... and 50 more failures".
      if (shown++ < max_failures) out += fmt::format("FAILED {}: {}\n", r.path, r.detail);
    } else if (r.outcome == Outcome::Blocked) {
      // For a blocked test the detail is the name of the missing feature, so this groups tests by
      // what stops them.
      ++missing[r.detail];
    }
  }
  if (shown > max_failures) out += fmt::format("... and {} more failures\n", shown - max_failures);
  for (auto& s : report.stale) out += "STALE " + s + "\n";
  for (auto& [name, n] : missing) out += fmt::format("BLOCKED by {}: {} tests\n", name, n);
  std::vector<const TestResult*> slow;
  for (auto& r : report.results) slow.push_back(&r);
  size_t k = std::min<size_t>(20, slow.size());
  // Only the first k places need sorting, and working on pointers leaves the report in its own
  // order.
  std::partial_sort(
      slow.begin(), slow.begin() + k, slow.end(),
      [](const TestResult* a, const TestResult* b) { return a->seconds > b->seconds; });
  out += "slowest tests:\n";
  for (size_t i = 0; i < k; ++i)
    out += fmt::format("  {:.3f}s {}\n", slow[i]->seconds, slow[i]->path);
  out += fmt::format("wall time {:.1f} s, CPU time {:.1f} s\n", report.wall_seconds,
                     report.cpu_seconds);
  out += fmt::format("{} passed, {} parsed, {} expected, {} blocked, {} failed\n", report.passed,
                     report.parsed, report.expected, report.blocked, report.failed);
  return out;
}

}  // namespace fenk_js_engine::test262
