#include "cli/cli.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/process.h"
#include "cli/commands.h"
#include "fenk_common/utf8.h"
#include "guards/shell_runner.h"

namespace tarv {
namespace {

constexpr const char* kUsageLine =
    "tarv: unknown subcommand '{}' (use: tarv "
    "[serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|"
    "mission|profiles|report|export]; with --features dralm: "
    "ask|route|manage|trust|voice|models|run-task|conformance|demo-dralm)\n";

[[noreturn]] void usage_exit(const char* text) {
  std::fputs(text, stderr);
  exit_process(2);
}

CmdTask run_mission() {
  const auto& args = process_args();
  std::vector<std::string> rest(args.begin() + std::min<size_t>(2, args.size()), args.end());
  if (rest.empty() || rest.front() != "--json") {
    usage_exit(
        "tarv mission: use `tarv mission --json [--example <name>]` (structured NDJSON for the "
        "Vantor)\n");
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != "--example") continue;
    if (i + 1 >= rest.size()) {
      usage_exit(
          "tarv mission: --example needs a name (tidy-folder | summarize-local | "
          "approve-payment | review-code)\n");
    }
    co_return co_await mission::run_example_json(rest[i + 1]);
  }
  co_return co_await mission::run_json();
}

// The subcommands that run start to end on the calling thread, by their word.
CmdResult (*sync_command(std::string_view word))() {
  static constexpr std::pair<std::string_view, CmdResult (*)()> kSync[] = {
      {"hookd", cmd_hookd},
      {"init", cmd_init},
      {"verify", cmd_verify},
      {"audit", cmd_audit},
      {"report", cmd_report},
      {"export", cmd_export},
      {"profiles", cmd_profiles},
      {"anchor", cmd_anchor},
      {"anchor-keygen", cmd_anchor_keygen},
      {"tamper-test", cmd_tamper_test},
  };
  for (auto [w, fn] : kSync) {
    if (w == word) return fn;
  }
  return nullptr;
}

// The words whose work runs on the asynchronous runtime (none: serving).
bool runs_on_runtime(const std::vector<std::string>& args) {
  if (args.size() < 2) return true;
  const std::string& word = args[1];
  return word == "serve" || word == "demo" || word == "demo-workflow" || word == "mission";
}

// An exception that escaped a subcommand, as the error it ends with.
CmdError escaped(std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    return CmdError::with_diagnostic(e.what(), e.what());
  } catch (...) {
    return CmdError::text("unknown internal error");
  }
}

[[noreturn]] void finish(const std::optional<CmdResult>& result) {
  if (result && result->has_value()) exit_process(0);
  std::fflush(stdout);
  if (result) std::fprintf(stderr, "Error: %s\n", result->error().diagnostic().c_str());
  // Tasks still running are dropped with the process.
  exit_process(1);
}

/// What a subcommand accepts after its word: its options, those of them that take the
/// next argument as their value (each a list of words parted by blanks), and the usage
/// shown for anything else.
struct Accepts {
  std::string_view word;
  std::string_view flags;
  std::string_view with_value;
  std::string_view usage;
};

// A constant table: nothing is built at load time for it.
constexpr Accepts kAccepts[] = {
    {"serve", "", "", "tarv [serve]"},
    {"hook", "--post", "--mode --harness", "tarv hook [--harness <h>] [--mode <m>] [--post]"},
    {"hookd", "", "", "tarv hookd"},
    {"init", "--global --force --dry-run --print", "--mode",
     "tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]"},
    {"verify", "", "", "tarv verify"},
    {"audit", "--json", "", "tarv audit [--json]"},
    {"report", "", "", "tarv report [<file.html>]"},
    {"export", "", "", "tarv export [<file.jsonl>]"},
    {"profiles", "", "", "tarv profiles"},
    {"anchor", "", "", "tarv anchor"},
    {"anchor-keygen", "", "", "tarv anchor-keygen [<key file>]"},
    {"tamper-test", "", "", "tarv tamper-test"},
    {"demo", "", "", "tarv demo"},
    {"demo-workflow", "", "", "tarv demo-workflow"},
    {"mission", "--json", "--example", "tarv mission --json [--example <name>]"},
};

bool among(std::string_view words, std::string_view arg) {
  while (!words.empty()) {
    std::size_t end = std::min(words.find(' '), words.size());
    if (words.substr(0, end) == arg) return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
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
  if (accepts == nullptr) return;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(help_text().c_str(), stdout);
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

// The subcommands that run on the runtime: serving, the demos and the missions.
CmdTask dispatch() {
  const auto& args = process_args();
  if (args.size() < 2 || args[1] == "serve") co_return co_await serve_from_env();
  const std::string& word = args[1];
  if (word == "demo") co_return co_await demo::run();
  if (word == "demo-workflow") co_return co_await demo::run_workflow();
  co_return co_await run_mission();
}

int main(int argc, char** argv) {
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
  const auto& args = process_args();

  // Most commands are short and synchronous: the hook runs before every tool call of an
  // agent. They run here, on the calling thread, and never pay for the runtime's worker
  // threads, which only serving, the demos and the missions use.
  if (!runs_on_runtime(args)) {
    const std::string& word = args[1];
    if (word == "hook") cmd_hook();
    if (auto fn = sync_command(word)) {
      std::optional<CmdResult> result;
      try {
        result = fn();
      } catch (...) {
        result = std::unexpected(escaped(std::current_exception()));
      }
      finish(result);
    }
    if (word == "-h" || word == "help" || word == "--help") {
      std::fputs(help_text().c_str(), stdout);
      exit_process(0);
    }
    if (word == "-V" || word == "version" || word == "--version") {
      std::fputs("tarv " TARV_VERSION "\n", stdout);
      exit_process(0);
    }
    std::fputs(fmt::format(kUsageLine, word).c_str(), stderr);
    exit_process(2);
  }

  if (args.size() < 2 || args[1] == "serve") {
    // The server runs the agent's commands as its own user: its keys must not be readable
    // from them, neither in its environment nor in its memory. Done before other threads.
    hide_env_secrets(shell::is_key_variable);
    forbid_memory_access();
  }

  boost::asio::io_context runtime;
  auto work = boost::asio::make_work_guard(runtime);
  std::vector<std::jthread> workers;
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  try {
    for (unsigned i = 1; i < n; ++i) workers.emplace_back([&runtime] { runtime.run(); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
    std::abort();
  }

  std::optional<CmdResult> result;
  boost::asio::co_spawn(runtime, dispatch(), [&](std::exception_ptr ep, CmdResult r) {
    if (ep) r = std::unexpected(escaped(ep));
    result = std::move(r);
    runtime.stop();
  });
  runtime.run();
  finish(result);
}

}  // namespace tarv
