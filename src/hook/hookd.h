#pragma once
// The hook daemon: decides the tool calls of one working session for `tarv hook` over a
// Unix-domain socket, remembers what the session read (taint ledger) so that a later
// shell command or fetch carrying it is contained, charges usage budgets across calls,
// and audits every decision itself.

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "audit/audit.h"
#include "guards/budget.h"
#include "guards/taint.h"
#include "hook/hook_gate.h"

namespace tarv::hookd {

/// How long the daemon waits for a connected client to finish its request (and to take
/// its reply) before it drops the connection. Every connection has its own deadline and
/// all are read at once, so stalled clients hold up nobody else.
inline constexpr int kRequestTimeoutMs = 4000;

/// The largest request the daemon reads; a post report carries a whole tool result, so
/// the bound is generous, but a client cannot make the daemon hold unbounded memory.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

/// The most connections read at once; past it the oldest unfinished one is dropped, so
/// a flood of idle connections cannot shut real clients out.
inline constexpr std::size_t kMaxConnections = 512;

/// One session's daemon: the gate (read-only), the audit log it owns, and the budgets
/// and taint ledger, each behind its own mutex held for one step.
class Daemon {
 public:
  /// Starts with the empty taint ledger `taint` (one of the full size unless given).
  /// `audit_db` is the canonical path of the audit database (see
  /// `hook::canonical_audit_path`), part of the gate's fingerprint.
  Daemon(hook::HookGate gate, AuditLog audit, PrincipalBudgets budgets,
         const std::string& audit_db = "", TaintLedger taint = TaintLedger());

  /// Decides one decision request and audits it: the gate first, then for an allowed
  /// exec or fetch the taint scan, then the budget charge. Gives the reply object:
  /// allow, deny with the message, or the "unrecognised request shape" error; a request
  /// that names another gate than this daemon's is not decided (and not recorded).
  /// Decision replies carry this daemon's gate fingerprint and the id of the record
  /// written for the call, which the asking hook looks up before it takes the verdict;
  /// the record names the call's session and target in its principal.
  nlohmann::json decide_response(const nlohmann::json& request);

  /// Answers one request text: a post report is recorded in the taint ledger and
  /// acknowledged, anything else is decided; text that is not JSON gets the error reply.
  /// Gives the compact reply text.
  std::string answer(std::string_view request_text);

  /// Binds the socket at `path` (permissions 0600) and serves until SIGTERM or SIGINT,
  /// then removes its socket. Refuses (address in use) while another daemon answers at
  /// the path, and (file exists) when something other than a socket is there; replaces a
  /// socket nobody answers on. Other errors: the socket could not be set up.
  std::error_code serve(const std::string& path);

  /// The gate's mode.
  hook::Mode mode() const { return gate_.mode; }
  /// The fingerprint of the gate this daemon decides with.
  const std::string& gate_fingerprint() const { return fingerprint_; }

 private:
  void record_result(const std::string& result, std::string_view tool);
  /// Appends the decision's record, whose principal `call` names the call (see
  /// `call_principal`); its id, or none when it could not be written.
  std::optional<std::int64_t> audit_decision(const std::string& tool,
                                             const hook::GateOutcome& outcome, std::string call);

  hook::HookGate gate_;
  std::string fingerprint_;
  AuditLog audit_;
  std::mutex budgets_mutex_;
  PrincipalBudgets budgets_;
  std::mutex taint_mutex_;
  TaintLedger taint_;
};

}  // namespace tarv::hookd
