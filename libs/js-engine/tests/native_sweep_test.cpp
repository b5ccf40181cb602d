// The sweep of charged work in its quick form: every registered native and every engine
// operation whose work grows with its input, in an endless loop over inputs of each kind
// (small ones, under a small step ceiling). Every row must end at a ceiling, and none may
// spend more than kMostTimesTheMedian times the run's median CPU per step charged: a
// native whose work is not charged spends its CPU without steps, and stands out however
// fast the machine is. No absolute time is asserted; bench/native_sweep runs the same
// rows at full size under the sandbox's ceilings.

#include "native_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"

namespace fenk_js_engine::interpreter {
namespace {

/// Elements of every input: enough that a pass over them that charges nothing costs far
/// more than the loop around the call.
constexpr uint32_t kInputSize = 8192;
/// The step ceiling of a row: enough work to measure its CPU per step on.
constexpr uint64_t kRowSteps = 200'000;
/// A row may spend at most this many times the median CPU per step.
constexpr double kMostTimesTheMedian = 20;
/// Rows run at once, each on its own engine thread (CPU time is measured per thread).
constexpr unsigned kWorkers = 4;

/// The quick ceilings: small, so that a row ends within milliseconds.
constexpr sweep::Ceilings kCeilings{.steps = kRowSteps,
                                    .allocations = 1'000'000,
                                    .heap_bytes = 256ull << 20,
                                    .array_buffer_bytes = 64ull << 20};

/// The steps a row is judged by: those it took, and at least the ceiling's. A row that
/// ends sooner at another ceiling (memory, buffers, console output) may spend what a row
/// that reaches the step ceiling may.
double judged_steps(const sweep::RunResult& r) {
  return static_cast<double>(std::max<uint64_t>(r.steps, kRowSteps));
}

/// CPU seconds per judged step.
double rate_of(const sweep::RunResult& r) { return r.cpu_seconds / judged_steps(r); }

/// Runs the rows' scripts on kWorkers engine threads at once.
std::vector<sweep::RunResult> run_all(const std::vector<std::string>& scripts) {
  std::vector<sweep::RunResult> results(scripts.size());
  std::atomic<size_t> next{0};
  std::vector<std::future<void>> workers;
  for (unsigned w = 0; w < kWorkers; ++w) {
    workers.push_back(submit_to_engine_thread([&] {
      for (size_t i = next++; i < scripts.size(); i = next++)
        results[i] = sweep::run_script(scripts[i], kCeilings);
    }));
  }
  for (auto& w : workers) w.get();
  return results;
}

TEST(NativeSweep, EveryRowEndsAtACeilingNearTheMedianCpuPerStep) {
  const std::vector<sweep::Row> rows = sweep::rows();
  std::vector<std::string> scripts;
  scripts.reserve(rows.size());
  for (const sweep::Row& row : rows) scripts.push_back(sweep::row_script(row, kInputSize));
  std::vector<sweep::RunResult> results = run_all(scripts);

  // The median of the rows that reached the step ceiling, each over its own steps.
  std::vector<double> stepped;
  for (const sweep::RunResult& r : results) {
    if (r.steps >= kRowSteps) stepped.push_back(rate_of(r));
  }
  ASSERT_GT(stepped.size(), rows.size() / 2);
  std::nth_element(stepped.begin(), stepped.begin() + static_cast<long>(stepped.size() / 2),
                   stepped.end());
  const double median = stepped[stepped.size() / 2];
  ASSERT_GT(median, 0);

  // Rows far above the median run twice more on their own, and keep their best: a row
  // that was merely disturbed comes back near the median.
  std::vector<double> rates;
  for (const sweep::RunResult& r : results) rates.push_back(rate_of(r));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rates[i] <= kMostTimesTheMedian * median) continue;
    for (int again = 0; again < 2; ++again) {
      sweep::RunResult r;
      run_on_engine_thread([&] { r = sweep::run_script(scripts[i], kCeilings); });
      rates[i] = std::min(rates[i], rate_of(r));
    }
  }

  std::map<std::string, size_t> undriven_kinds;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name());
    EXPECT_TRUE(results[i].fatal) << "ended with " << results[i].ending;
    EXPECT_LE(rates[i], kMostTimesTheMedian * median)
        << rates[i] * 1e9 << " ns per step, " << rates[i] / median << " times the median ("
        << median * 1e9 << " ns); " << results[i].steps << " steps, ended with "
        << results[i].ending;
    if (results[i].undriven) ++undriven_kinds[rows[i].target];
  }

  // The report: the rows that spend most per step.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rates[a] > rates[b]; });
  std::printf("median %.1f ns per step over %zu rows; the highest:\n", median * 1e9, rows.size());
  for (size_t k = 0; k < 15 && k < order.size(); ++k) {
    size_t i = order[k];
    std::printf("  %5.1fx  %-60s %8llu steps  %s\n", rates[i] / median, rows[i].name().c_str(),
                static_cast<unsigned long long>(results[i].steps),
                results[i].ending.substr(0, 40).c_str());
  }

  // A native that no way of calling drives is swept only through its error: it needs a
  // recipe, unless every call refuses by design.
  std::set<std::string> undriven;
  for (const auto& [target, count] : undriven_kinds) {
    if (count == std::size(sweep::kInputKinds)) undriven.insert(target);
  }
  std::set<std::string> by_design;
  for (std::string_view n : sweep::throws_by_design()) by_design.emplace(n);
  for (const std::string& n : undriven) {
    EXPECT_TRUE(by_design.contains(n)) << n << ": no way of calling it drives it; give it a recipe";
  }
  for (const std::string& n : by_design) {
    EXPECT_TRUE(undriven.contains(n)) << n << " is driven now: take it off the by-design list";
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
