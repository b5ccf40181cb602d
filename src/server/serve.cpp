// `tarv serve`: builds the tool server from the environment and serves it over the
// transport the environment selects.
#include "server/serve.h"

#include <fenk_mcp/stdio_transport.h>
#include <fmt/core.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "audit/audit_settings.h"
#include "base/process.h"
#include "cli/cmd_audit_util.h"
#include "cli/commands.h"
#include "guards/sandbox.h"
#include "guards/shell_runner.h"
#include "server/blocking_pool.h"
#include "server/serve_settings.h"

namespace tarv {
namespace {

constexpr const char* kInstructions =
    "Tarv governs every tool call: deny-by-default capability gating with a tamper-evident "
    "audit trail. Allowed calls are executed and recorded; denied calls are refused and "
    "recorded.";

void note(const std::string& line) { std::fputs(line.c_str(), stderr); }

// How long a command may take to end on SIGTERM before it is killed.
constexpr std::chrono::seconds kCommandGrace{2};

const Profile& default_profile() {
  const Profile& reviewer = profile::reviewer();
  auto name = trimmed_setting("TARV_PROFILE");
  if (!name) return reviewer;
  if (const Profile* found = profile::by_name(*name)) return *found;
  note(fmt::format("tarv: unknown profile '{}', falling back to '{}'\n", *name, reviewer.name));
  return reviewer;
}

std::unique_ptr<Approver> approver_from_env() {
  if (env_text("TARV_HITL") == "tty") return std::make_unique<TtyApprover>();
  auto commands = preapproved_commands();
  if (!commands.empty()) return std::make_unique<Preapproved>(std::move(commands));
  return std::make_unique<DenyByDefault>();
}

// How long the calls under way may take, once cancelled, to end and be recorded.
constexpr std::chrono::seconds kCallsGrace{5};

/// The server that the signals below stop, once it is built.
struct Serving {
  std::mutex mu;
  std::weak_ptr<server::TarvServer> server;
};

Serving& serving() {
  static Serving s;
  return s;
}

// Commands run in process groups of their own, so they would outlive a server that just
// ended, and a call under way would end unrecorded. On the signals that end a server, every
// call under way is cancelled (a script stops, a command's group is ended: SIGTERM, then
// SIGKILL two seconds later) and new ones are refused; once they have been recorded, or a
// few seconds have passed, the server itself ends, by the same signal.
void end_commands_on_signals(const boost::asio::any_io_executor& executor) {
  auto signals = std::make_shared<boost::asio::signal_set>(executor, SIGINT, SIGTERM, SIGHUP);
  signals->async_wait([signals](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    std::shared_ptr<server::TarvServer> server;
    {
      std::lock_guard lock(serving().mu);
      server = serving().server.lock();
    }
    if (server) server->stop_calls();
    shell::end_running(kCommandGrace);
    if (server) (void)server->wait_calls(kCallsGrace);
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  });
}

}  // namespace

fenk_mcp::ServerInfo server_info() {
  fenk_mcp::ServerInfo info;
  info.capabilities.tools = fenk_mcp::ToolsCapability{false};
  info.server_info = fenk_mcp::ImplementationInfo{"tarv", TARV_VERSION};
  info.instructions = kInstructions;
  return info;
}

const Profile* max_profile() {
  auto name = trimmed_setting("TARV_MAX_PROFILE");
  if (!name) return nullptr;
  const Profile* found = profile::by_name(*name);
  if (found == nullptr) {
    note(fmt::format("tarv: unknown TARV_MAX_PROFILE '{}' — ignoring (no ceiling)\n", *name));
  }
  return found;
}

std::expected<std::shared_ptr<server::TarvServer>, CmdError> build_server() {
  // 1. Every catalog tool on the allowlist with the capabilities it requires.
  std::vector<ToolDef> catalog = tools::p0_catalog();
  Policy policy = Policy::deny_all();
  for (const auto& def : catalog) policy.allow_tool(def.name, def.capabilities);

  // 2. The default profile decides calls that carry no principal.
  const Profile& profile = default_profile();
  for (Capability c : profile.capabilities) policy.grants.insert(c);
  note(fmt::format("tarv: capability profile '{}' — {}\n", profile.name, profile.description));

  // 3. The audit log, with room kept for the record of a call that fills its disk.
  auto log = open_audit_log({.reserve = true});
  if (!log) return std::unexpected(to_cmd_error(log.error()));
  if (!log->key()) {
    note(
        "tarv: audit log is UNKEYED — tamper-evident against casual edits only. Set "
        "TARV_AUDIT_KEY (hex, ≥16 bytes) or TARV_AUDIT_KEY_FILE for a forgery-resistant keyed "
        "chain.\n");
  }

  // 4. The workspace root, made canonical.
  std::string root = workspace_root();
  auto workspace = Workspace::create(root);
  if (!workspace) {
    return std::unexpected(CmdError::message(
        fmt::format("cannot use the workspace '{}': {}", root, workspace.error().message())));
  }
  // The audit trail and the program itself are no part of it, wherever they lie: not for
  // the file tools, and not for the commands run_command runs.
  std::vector<std::filesystem::path> evidence = evidence_paths();
  *workspace = workspace->with_fenced(evidence);
  std::vector<hook::ProtectedFile> command_fence =
      hook::describe_evidence(evidence, secret_key_paths(), workspace->root());

  // 5. Egress.
  EgressPolicy egress = EgressPolicy(egress_hosts()).with_schemes(egress_schemes());

  // 6. Approval of shell commands.
  std::unique_ptr<Approver> approver = approver_from_env();

  // 7. The server.
  auto server = std::make_shared<server::TarvServer>(Gateway(std::move(policy), std::move(*log)),
                                                     std::move(catalog), std::move(*workspace),
                                                     std::move(egress), std::move(approver));
  server->with_command_fence(std::move(command_fence));

  // 8. Budgets, installed whether or not a limit is set.
  BudgetLimits limits;
  limits.session_cap = call_budget("TARV_MAX_CALLS");
  limits.per_tool_cap = call_budget("TARV_MAX_CALLS_PER_TOOL");
  limits.rate_limit = call_budget("TARV_RATE_PER_MIN");
  limits.window_secs = 60;
  server->with_budget(PrincipalBudgets(limits));

  // 8b. One memory budget for all sandbox runs at once.
  uint64_t sandbox_memory = sandbox::default_memory_budget();
  if (auto setting = sandbox_memory_setting()) {
    if (*setting) {
      sandbox_memory = **setting;
    } else {
      note(fmt::format(
          "tarv: TARV_SANDBOX_MEMORY '{}' is not a byte count (digits, then K, M or G) — using "
          "a quarter of physical memory\n",
          setting->error()));
    }
  }
  sandbox::set_memory_budget(sandbox_memory);

  // 9. The ceiling for authenticated callers.
  if (const Profile* ceiling = max_profile()) {
    note(
        fmt::format("tarv: deployment ceiling — every authenticated caller capped at '{}' "
                    "(TARV_MAX_PROFILE).\n",
                    ceiling->name));
    server->with_ceiling(*ceiling);
  }

  // 10. The operator role policy.
  if (auto path = trimmed_setting("TARV_POLICY_FILE")) {
    auto config = PolicyConfig::from_file(*path);
    if (!config) return std::unexpected(CmdError::text("TARV_POLICY_FILE: " + config.error()));
    std::string names;
    for (const auto& [name, caps] : config->roles) names += (names.empty() ? "" : ", ") + name;
    note(fmt::format("tarv: operator policy file loaded — {} custom role(s): {}\n",
                     config->roles.size(), names));
    server->with_policy_config(std::move(*config));
  }
  std::lock_guard lock(serving().mu);
  serving().server = server;
  return server;
}

CmdTask serve_from_env() {
  fenk_mcp::ServerInfo info = server_info();
  auto executor = co_await boost::asio::this_coro::executor;
  end_commands_on_signals(executor);
  if (auto addr = trimmed_setting("TARV_HTTP_ADDR")) {
    CmdResult served = co_await serve_http(*addr, std::move(info));
    shell::end_running(kCommandGrace);
    co_return served;
  }
  auto server = build_server();
  if (!server) co_return std::unexpected(server.error());
  // A call runs off the runtime's threads, which go on reading the input meanwhile: a
  // cancellation or the end of input reaches the call even on a machine of one core.
  (*server)->with_blocking_pool(std::make_shared<BlockingPool>());
  auto served = co_await fenk_mcp::server::run(
      *server, fenk_mcp::StdioTransport::from_process(executor), std::move(info));
  if (!served)
    co_return std::unexpected(
        CmdError::with_diagnostic(served.error().display(), served.error().diagnostic()));
  co_return CmdResult{};
}

}  // namespace tarv
