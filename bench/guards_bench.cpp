// The per-call cost of the guards on the decision path: the taint scan at its cap, the
// egress check, a budget charge and the confined open against a plain open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "guards/budget.h"
#include "guards/egress.h"
#include "guards/taint.h"
#include "guards/workspace.h"

namespace {

void BM_TaintScanFullLedger(benchmark::State& state) {
  tarv::TaintLedger ledger;
  for (int i = 0; ledger.size() < tarv::TaintLedger::kMaxFingerprints; ++i)
    ledger.record(fmt::format("fingerprint-{:012}", i));
  std::string args(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(ledger.scan(args));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TaintScanFullLedger)->Arg(256)->Arg(4096)->Arg(65536);

void BM_TaintRecordFile(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < 65536; ++i)
    text += fmt::format("token_{:016} = \"value-{}\";\n", i, i);
  for (auto _ : state) {
    tarv::TaintLedger ledger;
    ledger.record(text);
    benchmark::DoNotOptimize(ledger.size());
  }
}
BENCHMARK(BM_TaintRecordFile);

void BM_EgressCheck(benchmark::State& state) {
  std::vector<std::string> hosts = {"api.example.com", "registry.npmjs.org", "[::1]"};
  tarv::EgressPolicy policy(hosts);
  for (auto _ : state)
    benchmark::DoNotOptimize(policy.check("https://user@API.Example.com.:443/v1/items?q=1#top"));
}
BENCHMARK(BM_EgressCheck);

void BM_BudgetCharge(benchmark::State& state) {
  tarv::PrincipalBudgets budgets(
      {.session_cap = std::nullopt, .per_tool_cap = std::nullopt, .rate_limit = 1u << 30});
  std::uint64_t now = 1000;
  for (auto _ : state) benchmark::DoNotOptimize(budgets.charge("alice", "read_file", now));
}
BENCHMARK(BM_BudgetCharge);

struct Tree {
  std::filesystem::path base;
  Tree() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarv-bench-XXXXXX").string();
    base = ::mkdtemp(templ.data());
    std::filesystem::create_directories(base / "a" / "b" / "c");
    std::ofstream(base / "a" / "b" / "c" / "f.txt") << "x";
  }
  ~Tree() { std::filesystem::remove_all(base); }
};

void BM_ConfinedOpen(benchmark::State& state) {
  Tree tree;
  auto ws = tarv::Workspace::create(tree.base);
  auto path = ws->resolve("a/b/c/f.txt");
  for (auto _ : state) benchmark::DoNotOptimize(ws->open_for_read(*path, "a/b/c/f.txt"));
}
BENCHMARK(BM_ConfinedOpen);

void BM_PlainOpen(benchmark::State& state) {
  Tree tree;
  std::string path = (tree.base / "a" / "b" / "c" / "f.txt").string();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(fd);
    ::close(fd);
  }
}
BENCHMARK(BM_PlainOpen);

void BM_GuardSymlink(benchmark::State& state) {
  Tree tree;
  auto ws = tarv::Workspace::create(tree.base);
  auto path = ws->resolve("a/b/c/f.txt");
  for (auto _ : state) benchmark::DoNotOptimize(ws->guard_symlink(*path, "a/b/c/f.txt"));
}
BENCHMARK(BM_GuardSymlink);

}  // namespace

BENCHMARK_MAIN();
