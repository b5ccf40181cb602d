// The sweep of charged work at full size: every native of the realm's registry and every
// engine operation whose work grows with its input, in an endless loop over 1M-element
// inputs of each kind, under the sandbox's default ceilings. Each row must end at a
// ceiling within kMostCpuSeconds of CPU and never go kMostCancelSeconds without reading
// its cancel flag (each run is watched); the rows that went longest are then cancelled
// for real, and must answer within the same time. The rows come from the realm's own registry
// (libs/js-engine/tests/support/native_sweep.cpp), so a native is swept the day it is
// registered; the engine's tests run the same rows small and check their CPU per step.
//
// Usage: native_sweep [--size N] [--steps N] [--jobs N] [--all] [--worst N]
//                     [--print ROW] [--file F] [SUBSTRING ...]
//   --size N    elements of every input (default 1048576)
//   --steps N   the step ceiling (default: the sandbox's)
//   --jobs N    rows run at once, each on an engine thread (default 2); CPU times are the
//               thread's own, so a busy machine lengthens them less than wall times
//   --all       prints every row as it ends, not only the report
//   --worst N   rows in the report's table of the costliest (default 25)
//   --print ROW prints the script of the row named ROW ("Array.prototype.map | array")
//   --file F    runs the script file F under the same ceilings instead of the rows
//   SUBSTRING   runs only the rows whose name contains one of them
#include "native_sweep.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/error.h"
#include "guards/sandbox.h"

namespace {

using fenk_js_engine::sweep::Row;
using fenk_js_engine::sweep::RunResult;

/// A row must end at a ceiling within this much CPU.
constexpr double kMostCpuSeconds = 6.0;
/// A cancel must be answered within this much CPU of the run's thread.
constexpr double kMostCancelSeconds = 1.0;
/// CPU into a row's loop at which its cancel run sets the flag.
constexpr double kCancelAfterSeconds = 0.5;
/// Rows cancelled for real: those that went longest without reading the flag.
constexpr size_t kCancelledRows = 12;

double thread_cpu(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct RowReport {
  RunResult run;
  /// CPU of the loop: the run's less what building its input costs.
  double loop_cpu = 0;
  /// CPU from setting the cancel flag to the run's end; negative when not measured.
  double cancel_cpu = -1;
  double cancel_wall = -1;
  std::string cancel_ending;
  bool failed = false;
  std::string why;
};

/// Runs a row with a cancel flag that another thread sets once the run's thread has spent
/// `after` CPU seconds; gives the CPU and wall seconds from the flag to the run's end.
void cancel_run(const std::string& script, const fenk_js_engine::sweep::Ceilings& ceilings,
                double after, RowReport& report) {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::atomic<bool> started{false};
  clockid_t clock{};
  double set_cpu = 0, end_cpu = 0;
  std::chrono::steady_clock::time_point set_wall{}, end_wall{};
  RunResult run;
  auto job = fenk_js_engine::submit_to_engine_thread([&] {
    pthread_getcpuclockid(pthread_self(), &clock);
    started = true;
    run = fenk_js_engine::sweep::run_script(script, ceilings, &cancel);
    end_cpu = thread_cpu(clock);
    end_wall = std::chrono::steady_clock::now();
    done = true;
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double begin = thread_cpu(clock);
  while (!done) {
    double now = thread_cpu(clock);
    if (now - begin >= after) {
      set_wall = std::chrono::steady_clock::now();
      set_cpu = now;
      cancel = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  job.get();
  report.cancel_ending = run.ending;
  if (!cancel) return;  // the run ended before the flag was due
  report.cancel_cpu = end_cpu - set_cpu;
  report.cancel_wall = std::chrono::duration<double>(end_wall - set_wall).count();
}

bool is_cancelled(const std::string& ending) {
  return ending.find(fenk_js_engine::kCancelledText) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  tarv::sandbox::SandboxLimits limits;
  fenk_js_engine::sweep::Ceilings ceilings{.steps = limits.max_steps,
                                           .allocations = limits.max_allocations,
                                           .heap_bytes = 1ull << 30,
                                           .array_buffer_bytes = limits.max_array_buffer_bytes};
  uint32_t size = 1u << 20;
  unsigned jobs = 2;
  size_t worst = 25;
  bool all = false;
  std::string print;
  std::vector<std::string> filters;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      size = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (a == "--steps" && i + 1 < argc) {
      ceilings.steps = std::stoull(argv[++i]);
    } else if (a == "--jobs" && i + 1 < argc) {
      jobs = std::max(1u, static_cast<unsigned>(std::stoul(argv[++i])));
    } else if (a == "--worst" && i + 1 < argc) {
      worst = std::stoul(argv[++i]);
    } else if (a == "--print" && i + 1 < argc) {
      print = argv[++i];
    } else if (a == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else if (a == "--all") {
      all = true;
    } else {
      filters.emplace_back(a);
    }
  }
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    RunResult r;
    fenk_js_engine::run_on_engine_thread(
        [&] { r = fenk_js_engine::sweep::run_script(text.str(), ceilings, nullptr, true); });
    std::printf("%s: %.4f CPU s, %llu steps, %.1f ns/step, %.3f s unread: %s\n", file.c_str(),
                r.cpu_seconds, static_cast<unsigned long long>(r.steps),
                r.cpu_seconds * 1e9 / static_cast<double>(std::max<uint64_t>(r.steps, 1)),
                r.longest_unread, r.ending.c_str());
    return r.fatal ? 0 : 1;
  }
  std::vector<Row> rows;
  for (Row& r : fenk_js_engine::sweep::rows()) {
    std::string name = r.name();
    if (!print.empty()) {
      if (name == print) {
        std::printf("%s", fenk_js_engine::sweep::row_script(r, size).c_str());
        return 0;
      }
      continue;
    }
    bool hit = filters.empty();
    for (const auto& f : filters) hit = hit || name.find(f) != std::string::npos;
    if (hit) rows.push_back(std::move(r));
  }
  if (!print.empty()) {
    std::fprintf(stderr, "no row named %s\n", print.c_str());
    return 2;
  }

  // What building each kind of input costs, taken off a row's CPU to give its loop's.
  std::map<fenk_js_engine::sweep::InputKind, double> setup_cpu;
  for (auto kind : fenk_js_engine::sweep::kInputKinds) {
    std::string script = fenk_js_engine::sweep::setup_script(kind, size);
    RunResult r;
    fenk_js_engine::run_on_engine_thread(
        [&] { r = fenk_js_engine::sweep::run_script(script, ceilings, nullptr, true); });
    setup_cpu[kind] = r.cpu_seconds;
    std::printf("building the %s input: %.2f CPU s, %.3f s without reading the cancel flag (%s)\n",
                std::string(fenk_js_engine::sweep::kind_name(kind)).c_str(), r.cpu_seconds,
                r.longest_unread, r.ending.c_str());
  }
  std::fflush(stdout);

  std::vector<RowReport> reports(rows.size());
  std::atomic<size_t> next{0};
  std::mutex print_lock;
  auto worker = [&] {
    for (size_t i = next++; i < rows.size(); i = next++) {
      std::string script = fenk_js_engine::sweep::row_script(rows[i], size);
      RowReport& rep = reports[i];
      fenk_js_engine::run_on_engine_thread(
          [&] { rep.run = fenk_js_engine::sweep::run_script(script, ceilings, nullptr, true); });
      rep.loop_cpu = std::max(0.0, rep.run.cpu_seconds - setup_cpu[rows[i].kind]);
      if (!rep.run.fatal) {
        rep.failed = true;
        rep.why = "did not end at a ceiling";
      } else if (rep.run.cpu_seconds > kMostCpuSeconds) {
        rep.failed = true;
        rep.why = "over the CPU limit";
      }
      if (rep.run.longest_unread > kMostCancelSeconds) {
        rep.failed = true;
        rep.why +=
            rep.why.empty() ? "cancel flag unread too long" : "; cancel flag unread too long";
      }
      if (all || rep.failed) {
        std::lock_guard<std::mutex> hold(print_lock);
        double per_step =
            rep.run.cpu_seconds * 1e9 / static_cast<double>(std::max<uint64_t>(rep.run.steps, 1));
        std::printf("%-64s %8.4f s %11llu steps %7.1f ns/step %6.3f unread %s%s%s\n",
                    rows[i].name().c_str(), rep.run.cpu_seconds,
                    static_cast<unsigned long long>(rep.run.steps), per_step,
                    rep.run.longest_unread, rep.run.ending.substr(0, 48).c_str(),
                    rep.failed ? "  FAILED: " : "", rep.why.c_str());
        std::fflush(stdout);
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();

  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The rows that went longest without reading the flag are cancelled for real: the flag
  // is set half a second into the loop and the time to the run's end is measured.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return reports[a].run.longest_unread > reports[b].run.longest_unread;
  });
  for (size_t k = 0; k < kCancelledRows && k < order.size(); ++k) {
    size_t i = order[k];
    RowReport& rep = reports[i];
    if (rep.loop_cpu < kCancelAfterSeconds) continue;
    cancel_run(fenk_js_engine::sweep::row_script(rows[i], size), ceilings,
               setup_cpu[rows[i].kind] + kCancelAfterSeconds, rep);
    if (rep.cancel_cpu >= 0 &&
        (rep.cancel_cpu > kMostCancelSeconds || !is_cancelled(rep.cancel_ending))) {
      rep.failed = true;
      rep.why += rep.why.empty() ? "cancel answered late" : "; cancel answered late";
    }
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return reports[a].run.cpu_seconds > reports[b].run.cpu_seconds;
  });
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return reports[a].run.cpu_seconds > reports[b].run.cpu_seconds;
  });
  std::printf("\n| %-62s | %7s | %8s | %-46s |\n", "row (costliest)", "CPU s", "unread s",
              "ending");
  std::printf("|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(9, '-').c_str(),
              std::string(10, '-').c_str(), std::string(48, '-').c_str());
  for (size_t k = 0; k < worst && k < order.size(); ++k) {
    const RowReport& r = reports[order[k]];
    std::printf("| %-62s | %7.2f | %8.3f | %-46s |\n", rows[order[k]].name().c_str(),
                r.run.cpu_seconds, r.run.longest_unread, r.run.ending.substr(0, 46).c_str());
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return reports[a].run.longest_unread > reports[b].run.longest_unread;
  });
  std::printf(
      "\nlongest without reading the cancel flag (CPU s), and a real cancel (CPU s and "
      "wall s from the flag to the end):\n");
  for (size_t k = 0; k < kCancelledRows && k < order.size(); ++k) {
    const RowReport& r = reports[order[k]];
    std::printf("  %6.3f  %6.3f %6.3f  %s\n", r.run.longest_unread, r.cancel_cpu, r.cancel_wall,
                rows[order[k]].name().c_str());
  }
  // Natives that no way of calling drove with any kind of input: swept only through the
  // error they throw.
  std::map<std::string, size_t> undriven;
  for (size_t i = 0; i < rows.size(); ++i)
    if (reports[i].run.undriven) ++undriven[rows[i].target];
  std::printf("\nnot driven by any input:");
  for (const auto& [target, count] : undriven) {
    if (count == std::size(fenk_js_engine::sweep::kInputKinds)) std::printf(" %s;", target.c_str());
  }
  size_t failed = 0;
  for (const RowReport& r : reports) failed += r.failed ? 1 : 0;
  double max_cpu = 0;
  for (const RowReport& r : reports) max_cpu = std::max(max_cpu, r.run.cpu_seconds);
  std::printf("\n\n%zu rows, %zu failed; worst row %.2f CPU s\n", rows.size(), failed, max_cpu);
  return failed == 0 ? 0 : 1;
}
