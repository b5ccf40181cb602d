/*
 * Checks the command line, runs one subcommand and turns its outcome into the exit status. main
 * records the arguments first, because the option check, dispatch and run_mission all read them
 * through process_args. An option the table does not know ends the process before a command
 * starts. Apart from the hook, which main calls directly, commands run inside the dispatch
 * coroutine on an io_context shared by several threads. Its completion handler stores the result
 * and stops the context, which lets main go on to report it.
 */
#include "cli.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "commands.h"
#include "fenk_common/utf8.h"
#include "process.h"

namespace tarv {
namespace {

// A fmt format string whose single {} takes the rejected word, so a literal brace added to the
// list would have to be doubled.
constexpr const char* kUsageLine =
    "tarv: unknown subcommand '{}' (use: tarv "
    "[serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|"
    "mission|profiles|report|export]; with --features dralm: "
    "ask|route|manage|trust|voice|models|run-task|conformance|demo-dralm)\n";

// Callers need no return after this: exit_process ends the process without unwinding, even from
// inside a coroutine.
[[noreturn]] void usage_exit(const char* text) {
  std::fputs(text, stderr);
  exit_process(2);
}

// Requires --json as the first word after the subcommand. `tarv mission --example x --json` passes
// the option check in main but is turned away here, since only the front of the list is compared.
CmdTask run_mission() {
  const auto& args = process_args();
  // The min keeps the start iterator inside the list: with one argument it yields 1, and the range
  // is empty instead of starting past the end.
  std::vector<std::string> rest(args.begin() + std::min<size_t>(2, args.size()), args.end());
  if (rest.empty() || rest.front() != "--json") {
    usage_exit(
        "tarv mission: use `tarv mission --json [--example <name>]` (structured NDJSON for the "
        "Vantor)\n");
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != "--example") continue;
    // For `tarv mission --json --example` the list has 2 entries and the match is at 1, so 2 >= 2
    // ends in the usage text. The option check in main lets a missing value through.
    if (i + 1 >= rest.size()) {
      usage_exit(
          "tarv mission: --example needs a name (tidy-folder | summarize-local | "
          "approve-payment | review-code)\n");
    }
    // The first --example decides and later words are ignored. The list lives in the coroutine
    // frame, so the name outlasts the awaited mission.
    co_return co_await mission::run_example_json(rest[i + 1]);
  }
  co_return co_await mission::run_json();
}

// Runs the command on the runtime thread that is executing dispatch and occupies it until the
// command returns.
CmdResult sync(CmdResult (*fn)()) { return fn(); }

/// What a subcommand accepts after its word: its options, those of them that take the
/// next argument as their value, and the usage shown for anything else.
struct Accepts {
  std::string_view word;
  std::vector<std::string_view> flags;
  std::vector<std::string_view> with_value;
  std::string_view usage;
};

// A word without a row here skips the option check entirely, so a new subcommand needs a row as
// well as a branch in dispatch. Positional arguments are not listed, because only words beginning
// with "-" are checked.
const std::vector<Accepts> kAccepts = {
    {"serve", {}, {}, "tarv [serve]"},
    {"hook",
     {"--post"},
     {"--mode", "--harness"},
     "tarv hook [--harness <h>] [--mode <m>] [--post]"},
    {"hookd", {}, {}, "tarv hookd"},
    {"init",
     {"--global", "--force", "--dry-run", "--print"},
     {"--mode"},
     "tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]"},
    {"verify", {}, {}, "tarv verify"},
    {"audit", {"--json"}, {}, "tarv audit [--json]"},
    {"report", {}, {}, "tarv report [<file.html>]"},
    {"export", {}, {}, "tarv export [<file.jsonl>]"},
    {"profiles", {}, {}, "tarv profiles"},
    {"anchor", {}, {}, "tarv anchor"},
    {"anchor-keygen", {}, {}, "tarv anchor-keygen [<key file>]"},
    {"tamper-test", {}, {}, "tarv tamper-test"},
    {"demo", {}, {}, "tarv demo"},
    {"demo-workflow", {}, {}, "tarv demo-workflow"},
    {"mission", {"--json"}, {"--example"}, "tarv mission --json [--example <name>]"},
};

// Compares whole words, so `--mode=x` does not match `--mode` and is refused as unknown.
bool among(const std::vector<std::string_view>& list, std::string_view arg) {
  return std::find(list.begin(), list.end(), arg) != list.end();
}

// Runs before any subcommand touches anything: `tarv report --help` must not write a
// report named "--help", nor `tarv serve --help` start a server.
void check_subcommand_arguments() {
  const auto& args = process_args();
  if (args.size() < 2) return;
  const Accepts* accepts = nullptr;
  for (const auto& a : kAccepts) {
    if (a.word == args[1]) accepts = &a;
  }
  // Unknown words and the help and version words have no row; dispatch deals with them.
  if (accepts == nullptr) return;
  // The first decisive word wins: `tarv audit --bogus --help` reports --bogus, while in `tarv hook
  // --mode --help` the last word is skipped as the value of --mode.
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << help_text();
      // exit_process flushes C streams and runs no destructors, so the C++ stream is flushed by
      // hand.
      std::cout.flush();
      exit_process(0);
    }
    if (among(accepts->with_value, arg)) {
      ++i;  // the value is taken as it stands, even when it begins with "-"
      continue;
    }
    if (!arg.starts_with("-") || among(accepts->flags, arg)) continue;
    std::fputs(
        fmt::format("tarv {}: unknown option '{}' (use: {})\n", accepts->word, arg, accepts->usage)
            .c_str(),
        stderr);
    exit_process(2);
  }
}

}  // namespace

std::string help_text() {
  return fmt::format(
      "tarv - self-hosted gate for AI coding agents  ({})\n"
      "\n"
      "Usage:\n"
      "  tarv [serve]          Run the MCP server (default when no command is given)\n"
      "  tarv hook             PreToolUse gate: allow (exit 0) / block (exit 2)\n"
      "  tarv hookd            Hook daemon - cross-call exfiltration tracking\n"
      "  tarv init <harness>   Wire Tarv in: claude-code | opencode | pi\n"
      "  tarv verify           Recompute + verify the tamper-evident audit chain\n"
      "  tarv audit            Print the audit log\n"
      "  tarv report           Write a verifiable HTML audit report\n"
      "  tarv export           Export the audit log as JSONL\n"
      "  tarv profiles         Print the capability profiles x tools matrix\n"
      "  tarv anchor           Commit the audit head to the external anchor file\n"
      "  tarv anchor-keygen    Mint an Ed25519 keypair for verifiable anchors\n"
      "  tarv demo             Narrated governance demo (offline, ~10s)\n"
      "  tarv demo-workflow    Sanctioned-workflow demo\n"
      "\n"
      "  -h, --help            Show this help\n"
      "  -V, --version         Show version\n",
      TARV_HOMEPAGE);
}

// An exception thrown by a command leaves through this coroutine and reaches the completion
// handler in main as its exception pointer.
CmdTask dispatch() {
  const auto& args = process_args();
  if (args.size() < 2) co_return co_await serve_from_env();
  // Refers into the process-wide argument list, so it stays valid while the coroutine is
  // suspended.
  const std::string& word = args[1];

  if (word == "serve") co_return co_await serve_from_env();
  if (word == "hook") cmd_hook();
  if (word == "hookd") co_return sync(cmd_hookd);
  if (word == "init") co_return sync(cmd_init);
  if (word == "verify") co_return sync(cmd_verify);
  if (word == "audit") co_return sync(cmd_audit);
  if (word == "report") co_return sync(cmd_report);
  if (word == "export") co_return sync(cmd_export);
  if (word == "profiles") co_return sync(cmd_profiles);
  if (word == "anchor") co_return sync(cmd_anchor);
  if (word == "anchor-keygen") co_return sync(cmd_anchor_keygen);
  if (word == "tamper-test") co_return sync(cmd_tamper_test);
  if (word == "demo") co_return co_await demo::run();
  if (word == "demo-workflow") co_return co_await demo::run_workflow();
  if (word == "mission") co_return co_await run_mission();
  if (word == "-h" || word == "help" || word == "--help") {
    std::cout << help_text();
    co_return CmdResult{};
  }
  if (word == "-V" || word == "version" || word == "--version") {
    std::cout << "tarv " TARV_VERSION "\n";
    co_return CmdResult{};
  }
  std::fputs(fmt::format(kUsageLine, word).c_str(), stderr);
  exit_process(2);
}

int main(int argc, char** argv) {
  // Has to come before set_process_args, which would end the process with 101 on the same bad
  // argument instead of the blocking status 2.
  if (argc >= 2 && std::string_view(argv[1]) == "hook") {
    // The hook must block rather than end with a status its harness reads as "go ahead".
    for (int i = 2; i < argc; ++i) {
      if (!fenk_common::is_valid_utf8(argv[i])) {
        std::fprintf(stderr, "tarv hook: argument %d is not valid UTF-8 — failing closed\n", i);
        exit_process(2);
      }
    }
  }
  set_process_args(argc, argv);
  check_subcommand_arguments();
  // A harness runs the hook before every tool call; it is synchronous and needs no
  // runtime, so it does not pay for starting the worker threads.
  if (process_args().size() >= 2 && process_args()[1] == "hook") cmd_hook();

  boost::asio::io_context runtime;
  // The threads start before any task is spawned; without this guard their run() could find no
  // work and return at once.
  auto work = boost::asio::make_work_guard(runtime);
  std::vector<std::jthread> workers;
  // hardware_concurrency may return 0, hence the lower bound of 1. The calling thread counts as
  // one of n: with 8, the loop starts 7 workers and main's own run() is the eighth.
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  try {
    for (unsigned i = 1; i < n; ++i) workers.emplace_back([&runtime] { runtime.run(); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
    // Returning instead would destroy the jthreads first, and joining them would block while the
    // work guard keeps their run() going.
    std::abort();
  }

  std::optional<CmdResult> result;
  boost::asio::co_spawn(runtime, dispatch(), [&](std::exception_ptr ep, CmdResult r) {
    if (ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        r = std::unexpected(CmdError::with_diagnostic(e.what(), e.what()));
      } catch (...) {
        r = std::unexpected(CmdError::text("unknown internal error"));
      }
    }
    // Stored before the stop, because main reads the result as soon as its own run() returns.
    result = std::move(r);
    runtime.stop();
  });
  runtime.run();

  std::cout.flush();
  // A value gives status 0; an error is printed and gives 1; no result at all gives 1 without a
  // message.
  if (result && result->has_value()) exit_process(0);
  if (result) std::fprintf(stderr, "Error: %s\n", result->error().diagnostic().c_str());
  // Tasks still running are dropped with the process.
  exit_process(1);
}

}  // namespace tarv
