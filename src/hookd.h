#pragma once
// The hook daemon: decides the tool calls of one working session for `tarv hook` over a
// Unix-domain socket, remembers what the session read (taint ledger) so that a later
// shell command or fetch carrying it is contained, charges usage budgets across calls,
// and audits every decision itself.

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "audit.h"
#include "budget.h"
#include "hook_gate.h"
#include "taint.h"

namespace tarv::hookd {

/// How long the daemon waits for a connected client to finish its request before it
/// drops the connection, so that one stalled client cannot hold up every later call.
inline constexpr int kRequestTimeoutMs = 4000;

/// The largest request the daemon reads; a post report carries a whole tool result, so
/// the bound is generous, but a client cannot make the daemon hold unbounded memory.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

/// One session's daemon: the gate (read-only), the audit log it owns, and the budgets
/// and taint ledger, each behind its own mutex held for one step.
class Daemon {
 public:
  /// Starts with an empty taint ledger.
  Daemon(hook::HookGate gate, AuditLog audit, PrincipalBudgets budgets);

  /// Decides one decision request and audits it: the gate first, then for an allowed
  /// exec or fetch the taint scan, then the budget charge. Gives the reply object:
  /// allow, deny with the message, or the "unrecognised request shape" error.
  nlohmann::json decide_response(const nlohmann::json& request);

  /// Answers one request text: a post report is recorded in the taint ledger and
  /// acknowledged, anything else is decided; text that is not JSON gets the error reply.
  /// Gives the compact reply text.
  std::string answer(std::string_view request_text);

  /// Binds the socket at `path` (removing what was there, permissions 0600) and serves
  /// connections one after another. Returns only when the socket cannot be set up.
  std::error_code serve(const std::string& path);

  /// The gate's mode.
  hook::Mode mode() const { return gate_.mode; }

 private:
  void serve_connection(int fd);
  void record_result(const std::string& result);
  void audit_decision(const std::string& tool, const hook::GateOutcome& outcome);

  hook::HookGate gate_;
  AuditLog audit_;
  std::mutex budgets_mutex_;
  PrincipalBudgets budgets_;
  std::mutex taint_mutex_;
  TaintLedger taint_;
};

}  // namespace tarv::hookd
