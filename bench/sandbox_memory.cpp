// Peak memory and cancel latency of run_code calls: one script run by the sandbox runner
// on several threads at once, under one shared memory budget, as a server runs concurrent
// calls. Prints each run's outcome, the wall time, and the process's peak resident size.
//
// Usage: sandbox_memory [--memory BYTES[K|M|G]] [--runs N] [--cancel-after MS] SCRIPT
//   --memory        the budget of all runs together (default: the runner's own default)
//   --runs          how many runs at once (default 1)
//   --cancel-after  sets every run's cancel flag after MS milliseconds and reports how
//                   late each run answered it
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "guards/sandbox.h"
#include "sandbox_kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

uint64_t parse_bytes(std::string_view text) {
  uint64_t n = std::stoull(std::string(text));
  switch (text.empty() ? '\0' : text.back()) {
    case 'K':
      return n << 10;
    case 'M':
      return n << 20;
    case 'G':
      return n << 30;
    default:
      return n;
  }
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int runs = 1;
  long cancel_after_ms = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--memory" && i + 1 < argc) {
      tarv::sandbox::set_memory_budget(parse_bytes(argv[++i]));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (a == "--cancel-after" && i + 1 < argc) {
      cancel_after_ms = std::stol(argv[++i]);
    } else {
      file = std::string(a);
    }
  }
  if (file.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: sandbox_memory [--memory BYTES] [--runs N] [--cancel-after MS] SCRIPT\n");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string source = ss.str();
  ss = std::stringstream();
  const double before_mb = peak_rss_mb();

  std::atomic<bool> cancel{false};
  Clock::time_point cancelled_at{};
  std::vector<tarv::sandbox::SandboxOutcome> outcomes(static_cast<size_t>(runs));
  std::vector<Clock::time_point> ended(static_cast<size_t>(runs));
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int r = 0; r < runs; ++r) {
    threads.emplace_back([&, r] {
      outcomes[static_cast<size_t>(r)] = tarv::sandbox::run_javascript(
          source, tarv::sandbox::SandboxLimits{}, cancel_after_ms >= 0 ? &cancel : nullptr);
      ended[static_cast<size_t>(r)] = Clock::now();
    });
  }
  if (cancel_after_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(cancel_after_ms));
    cancelled_at = Clock::now();
    cancel.store(true);
  }
  for (auto& t : threads) t.join();
  for (int r = 0; r < runs; ++r) {
    const auto& out = outcomes[static_cast<size_t>(r)];
    std::string message = out.message.substr(0, 70);
    auto at = ended[static_cast<size_t>(r)];
    double wall = std::chrono::duration<double>(at - start).count();
    if (cancel_after_ms >= 0 && at > cancelled_at) {
      double late = std::chrono::duration<double>(at - cancelled_at).count();
      std::printf("run %d: %-11s %.2f s, cancel answered %.3f s late: %s\n", r, kind_name(out.kind),
                  wall, late, message.c_str());
    } else {
      std::printf("run %d: %-11s %.2f s: %s\n", r, kind_name(out.kind), wall, message.c_str());
    }
  }
  std::printf("peak RSS: %.0f MB (%.0f MB before the runs)\n", peak_rss_mb(), before_mb);
  return 0;
}
