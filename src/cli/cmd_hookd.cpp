// `tarv hookd`: the daemon of one working session. It runs until it is killed.
#include <fmt/core.h>

#include <cstdio>

#include "audit/audit_settings.h"
#include "base/process.h"
#include "cli/commands.h"
#include "guards/budget.h"
#include "guards/shell_runner.h"
#include "hook/hook_assembly.h"
#include "hook/hookd.h"
#include "hook/hookd_wire.h"
#include "server/serve_settings.h"

namespace tarv {

CmdResult cmd_hookd() {
  // The agent's commands run as the daemon's user: its keys must be readable neither from
  // its environment nor from its memory.
  hide_env_secrets(shell::is_key_variable);
  forbid_memory_access();
  auto built = build_hook_gate(std::nullopt);
  if (!built) {
    if (!built.error().broken_config.empty()) {
      return std::unexpected(CmdError::text(built.error().broken_config));
    }
    const std::error_code& cause = built.error().workspace;
    return std::unexpected(
        CmdError::os(fmt::format("building the gate: {}", cause.message()), cause.value()));
  }
  auto log = open_audit_log();
  if (!log) return std::unexpected(CmdError::with_cause(log.error().message, log.error().cause));
  if (!log->key()) {
    std::fputs(
        "tarv hookd: audit log is UNKEYED — set TARV_AUDIT_KEY for a forgery-resistant chain.\n",
        stderr);
  }
  std::fputs(fmt::format("tarv hookd: gate ready (mode '{}'); ctrl-c to stop.\n",
                         hook::mode_word(built->mode))
                 .c_str(),
             stderr);

  BudgetLimits limits;
  limits.session_cap = call_budget("TARV_MAX_CALLS");
  limits.per_tool_cap = call_budget("TARV_MAX_CALLS_PER_TOOL");
  limits.rate_limit = call_budget("TARV_RATE_PER_MIN");
  limits.window_secs = 60;

  hookd::Daemon daemon(std::move(built->gate), std::move(*log), PrincipalBudgets(limits),
                       hook::canonical_audit_path(audit_db_path()));
  std::string path = hookd::socket_path();
  std::error_code failed = daemon.serve(path);
  if (!failed) return {};  // stopped by SIGTERM or SIGINT
  if (failed == std::errc::address_in_use) {
    return std::unexpected(
        CmdError::text(fmt::format("another tarv hookd is listening on {}", path)));
  }
  return std::unexpected(CmdError::os(
      fmt::format("tarv hookd: cannot listen on {}: {}", path, failed.message()), failed.value()));
}

}  // namespace tarv
