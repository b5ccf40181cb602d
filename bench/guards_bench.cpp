// The per-call cost of the guards on the decision path: the taint scan at its cap, the
// egress check, a budget charge, the confined open against a plain open, and the hook
// gate's decision on shell lines from an everyday one to the longest it reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "guards/budget.h"
#include "guards/egress.h"
#include "guards/taint.h"
#include "guards/workspace.h"
#include "hook/hook_gate.h"

namespace {

// Fills a ledger to its cap with distinct random 24-byte tokens (no two alike in their
// first 16 bytes), many to a record as a file read brings them.
void fill(tarv::TaintLedger& ledger) {
  std::mt19937_64 rng(1);
  for (unsigned i = 0; ledger.size() < tarv::TaintLedger::kMaxFingerprints;) {
    std::string text;
    for (int k = 0; k < 4096; ++k, ++i) text += fmt::format("{:016x}{:08x}\n", rng(), i);
    ledger.record(text);
  }
}

const tarv::TaintLedger& full_ledger() {
  static tarv::TaintLedger ledger = [] {
    tarv::TaintLedger l;
    fill(l);
    return l;
  }();
  return ledger;
}

void BM_TaintScanFullLedger(benchmark::State& state) {
  const tarv::TaintLedger& ledger = full_ledger();
  std::string args(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(ledger.scan(args));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TaintScanFullLedger)->Arg(256)->Arg(4096)->Arg(65536);

// The arguments of a command as an agent writes them: words, paths, a URL with a query, a
// header with a token, base64 and hexadecimal runs, none of them recorded.
void BM_TaintScanFullLedgerCommand(benchmark::State& state) {
  const tarv::TaintLedger& ledger = full_ledger();
  const std::string piece =
      "cd src/server && grep -rn 'taint_guard' . | head -20; curl -sS -H 'Authorization: "
      "Bearer dGhpcyBpcyBub3QgYSByZWFsIHRva2Vu' "
      "'https://api.example.com/v1/items?id=12345&sort=desc' -o /tmp/out.json; "
      "sha256sum build/src/tarv 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n";
  std::string args = "{\"command\":\"";
  while (args.size() < static_cast<size_t>(state.range(0))) args += piece;
  args += "\"}";
  for (auto _ : state) benchmark::DoNotOptimize(ledger.scan_command(args));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(args.size()));
}
BENCHMARK(BM_TaintScanFullLedgerCommand)->Arg(256)->Arg(4096)->Arg(65536);

// Resident memory of the process in bytes.
std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Filling a ledger to its cap: the time it takes and the memory it holds when full, with
// what its first scan builds.
void BM_TaintFillToCap(benchmark::State& state) {
  double held = 0;
  double tables = 0;
  for (auto _ : state) {
    std::int64_t before = resident_bytes();
    auto ledger = std::make_unique<tarv::TaintLedger>();
    fill(*ledger);
    benchmark::DoNotOptimize(ledger->scan("x"));  // with what a scan builds
    held = static_cast<double>(resident_bytes() - before);
    tables = static_cast<double>(ledger->memory_bytes());
    benchmark::DoNotOptimize(ledger->size());
  }
  state.counters["fingerprints"] = static_cast<double>(tarv::TaintLedger::kMaxFingerprints);
  state.counters["MiB_when_full"] = held / (1 << 20);
  state.counters["MiB_tables"] = tables / (1 << 20);
}
BENCHMARK(BM_TaintFillToCap)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// Guardrails on one shell line: 0 an everyday one, 1 a value doubled 26 times (past the
// bound of one word), 2 a megabyte of words, 3 a megabyte of substitutions.
void BM_GateDecidesShellLine(benchmark::State& state) {
  Tree tree;
  tarv::hook::HookGate gate{
      *tarv::Workspace::create(tree.base),
      tarv::EgressPolicy({}),
      {},
      tarv::hook::Mode::Guardrails,
      false,
      {tarv::hook::ProtectedFile::describe(tree.base / ".tarv.json", tree.base)}};
  std::string line;
  switch (state.range(0)) {
    case 0:
      line = "git status --short && npm test -- --watch=false";
      break;
    case 1:
      line = "a=xxxxxxxx;";
      for (int i = 0; i < 26; ++i) line += " a=$a$a;";
      break;
    case 2:
      line = "ls";
      while (line.size() < (1u << 20)) line += " a/b";
      break;
    default:
      line = "echo";
      while (line.size() < (1u << 20)) line += " $(echo x)";
      break;
  }
  tarv::hook::HookEvent event{tarv::hook::HookKind::Exec, line, "Bash", tree.base.string()};
  for (auto _ : state) benchmark::DoNotOptimize(gate.decide(event));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_GateDecidesShellLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
