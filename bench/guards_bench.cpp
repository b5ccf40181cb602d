// The per-call cost of the guards on the decision path: the taint scan at its cap, the
// egress check, a budget charge, the confined open against a plain open, and the hook
// gate's decision on shell lines from an everyday one to the longest it reads, with the
// heap each decision holds at its peak.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <new>
#include <vector>

#include "guards/budget.h"
#include "guards/egress.h"
#include "guards/taint.h"
#include "guards/workspace.h"
#include "hook/hook_gate.h"

// The heap in use and its high-water mark, for the decisions' peak memory.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* tracked_alloc(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  size_t now = g_live.fetch_add(::malloc_usable_size(p)) + ::malloc_usable_size(p);
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void tracked_free(void* p) {
  if (p == nullptr) return;
  g_live.fetch_sub(::malloc_usable_size(p));
  std::free(p);
}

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

// The hook gate's decision on one shell line, in guardrails: an everyday line, a value
// doubled 26 times (past the bound of one word), and shapes of the longest line the gate
// reads (kMaxCommandBytes) that make the reading work hardest: many short words, one long
// word, many commands, pipes, redirections, deep and many substitutions, long
// here-documents, variables copied into subshells, and one byte past the bound. Each row
// reports the time of one decision and the heap it holds at its peak ("peak_heap", bytes
// allocated through operator new above what was live before it).
struct Shape {
  const char* name;
  std::string line;
};

// `head`, then `unit` as often as fits, blanks, and `tail`: `size` bytes.
std::string filled(std::string_view head, std::string_view unit, std::string_view tail = {},
                   size_t size = tarv::hook::kMaxCommandBytes) {
  std::string out(head);
  while (out.size() + unit.size() + tail.size() <= size) out += unit;
  out.append(size - out.size() - tail.size(), ' ');
  out += tail;
  return out;
}

std::string repeated(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> kShapes = [] {
    std::string doubled = "a=xxxxxxxx;";
    for (int i = 0; i < 26; ++i) doubled += " a=$a$a;";
    std::string vars;
    for (int i = 0; vars.size() < 512 * 1024; ++i) vars += fmt::format("x{}=yyyyyyyy;", i);
    const size_t deep = 100000;
    return std::vector<Shape>{
        {"everyday", "git status --short && npm test -- --watch=false"},
        {"doubled", doubled},
        {"short-words", filled("ls", " a")},
        {"long-word", filled("echo ", "a")},
        {"semicolons", filled("true", ";")},
        {"commands", filled("", "true;")},
        {"pipes", filled("a", "|a")},
        {"redirects", filled("a", " >a")},
        {"quotes", filled("echo ", "\"a\"'b'")},
        {"backslashes", filled("echo ", "\\a")},
        {"substitutions", filled("echo", " $(echo x)")},
        {"nested-substitutions", filled("echo " + repeated("$(", deep), "a", repeated(")", deep))},
        {"nested-quoted", filled("echo " + repeated("\"$(", deep), "a", repeated(")\"", deep))},
        {"backquotes", filled("echo `echo \\`echo \\\\\\`echo ", "a", "\\\\\\``\\``")},
        {"parameters", filled("echo", " $a")},
        {"joined-parameters", filled("echo ", "$a")},
        {"heredoc", filled("cat <<EOF\n", "line of text $x\n", "EOF\n")},
        {"heredoc-parameters", filled("cat <<EOF\n", "$x", "\nEOF\n")},
        {"heredoc-to-shell", filled("sh <<EOF\n", "rm -f a b c d\n", "EOF\n")},
        {"script", filled("sh -c '", "rm -f a; ", "'")},
        {"braces", filled("echo", " {a,b}{c,d}{e,f}")},
        {"doubling", filled("", "a=$a$a;")},
        {"vars-subshells", filled(vars, "( true );")},
        {"vars-substitutions", filled(vars, "echo $(true);")},
        {"globs", filled("echo", " *")},
        {"cd", filled("", "cd a;")},
        {"parens", filled("", "(")},
        {"find", filled("find", " a", " -delete")},
        {"xargs", filled("printf '%s\\n' ", "a ", "| xargs rm -rf")},
        {"case", filled("case x in ", "a) b;; ", "esac")},
        {"for", filled("for x in", " a", "; do rm $x; done")},
        {"split-values", filled("IFS=a; x=" + std::string(60000, 'a') + "; echo", " $x")},
        {"branch-values", filled("", "true && x=$x$x; ", " echo $x")},
        {"home-words", filled("cat", " $HOME/a ~/b")},
        {"past-the-bound", filled("ls", " a", "", tarv::hook::kMaxCommandBytes + 1)},
    };
  }();
  return kShapes;
}

void BM_GateDecidesShellLine(benchmark::State& state) {
  Tree tree;
  // The gate's files as `tarv hook` describes them: the project's, and the user's under a
  // home folder, named also as "~/…" and "$HOME/…".
  const std::filesystem::path home = tree.base / "home";
  const auto bases = tarv::hook::ProtectedFile::naming_bases(home, std::nullopt);
  tarv::hook::HookGate gate{
      *tarv::Workspace::create(tree.base),
      tarv::EgressPolicy({}),
      {},
      tarv::hook::Mode::Guardrails,
      false,
      {tarv::hook::ProtectedFile::describe(tree.base / ".tarv.json", tree.base, bases),
       tarv::hook::ProtectedFile::describe(home / ".config/tarv/config.json", tree.base, bases),
       tarv::hook::ProtectedFile::describe(home / "audit.db", tree.base, bases,
                                           tarv::hook::ProtectedFile::Kind::Evidence)}};
  const Shape& shape = shapes()[static_cast<size_t>(state.range(0))];
  state.SetLabel(fmt::format("{} ({} bytes)", shape.name, shape.line.size()));
  tarv::hook::HookEvent event{tarv::hook::HookKind::Exec, shape.line, "Bash", tree.base.string()};
  size_t peak = 0;
  for (auto _ : state) {
    size_t before = g_live.load();
    g_peak.store(before);
    benchmark::DoNotOptimize(gate.decide(event));
    peak = std::max(peak, g_peak.load() - before);
  }
  state.counters["peak_heap"] = benchmark::Counter(
      static_cast<double>(peak), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(shape.line.size()));
}
BENCHMARK(BM_GateDecidesShellLine)
    ->DenseRange(0, static_cast<int>(shapes().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t n) { return tracked_alloc(n); }
void* operator new[](size_t n) { return tracked_alloc(n); }
void operator delete(void* p) noexcept { tracked_free(p); }
void operator delete[](void* p) noexcept { tracked_free(p); }
void operator delete(void* p, size_t) noexcept { tracked_free(p); }
void operator delete[](void* p, size_t) noexcept { tracked_free(p); }

BENCHMARK_MAIN();
