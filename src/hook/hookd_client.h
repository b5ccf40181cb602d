#pragma once
// The client side of the hook daemon, used by `tarv hook`: asks the daemon about calls the
// hook's own gate allowed and reports finished calls. It talks only to a socket owned by
// this user whose listening process runs this very executable; since that process may have
// handed the socket to another before it ran tarv, a reply counts only when the record the
// daemon names for the call is in the audit log.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "audit/audit_record.h"
#include "hook/hook_event.h"
#include "hook/hook_gate.h"

namespace tarv::hookd {

/// The time one exchange with the daemon may take, from connecting to the last byte of
/// the reply: `TARV_HOOKD_TIMEOUT_MS` trimmed, an unsigned decimal count of milliseconds
/// (a leading "+" allowed); 4000 when it is unset, not a number, or 0.
std::chrono::milliseconds client_timeout();

/// Whether a daemon may listen at `path`: a socket owned by this user is there.
bool may_be_daemon(const std::string& path);

/// Sets both time-outs of the socket `fd` to `timeout` (at least 1 ms): what is left of the
/// exchange's deadline, which bounds the blocking calls (connecting to a daemon whose
/// backlog is full); the reply itself is read against the deadline.
std::expected<void, std::error_code> set_client_timeouts(int fd, std::chrono::milliseconds timeout);

/// What a daemon answered to a decision request.
struct DaemonAnswer {
  /// The verdict, when a daemon decided the call with a gate equal to the asker's.
  std::optional<hook::Verdict> verdict;
  /// A daemon answered, but its gate is not the asker's (or it named none): whatever it
  /// said is not taken.
  bool gate_differs = false;
  /// The id of the audit record the daemon says it wrote for the call.
  std::optional<std::int64_t> seq;
};

/// Whether `record` is the one a daemon wrote for the call of `tool` that it answered
/// with `verdict`, asked at `asked_ms`: the same tool, the principal `call` that names
/// this call's session and target (see `call_principal`), the daemon's own reason suffix,
/// the verdict's outcome ("allowed" for allow; "blocked" or "contained" for deny), and
/// written no earlier than it was asked, so that an older record, or one of another
/// call, cannot stand for it.
bool record_confirms(const audit::Record& record, const std::string& tool, const std::string& call,
                     const hook::Verdict& verdict, std::int64_t asked_ms);

/// Asks the daemon at `path` to decide the event; `gate` is the fingerprint of the
/// asking hook's own gate, `session` the harness session the call comes from. No verdict
/// when no trusted daemon listens there (no socket, another owner, refused connection, a
/// peer that is not this executable), when its reply carries no decision, or when its
/// gate differs; an error for a failed exchange, one that outlasts `client_timeout()`
/// included. `while_waiting`, when given, runs once the request is sent, before the reply
/// is read.
std::expected<DaemonAnswer, std::error_code> try_decide(
    const std::string& path, const hook::HookEvent& event, const std::string& gate,
    const std::string& session = "", const std::function<void()>& while_waiting = {});

/// Sends a post report of a finished call to the daemon at `path`; nothing is sent, and
/// no error given, when no trusted daemon listens there. The exchange ends at
/// `client_timeout()` whatever the daemon does.
std::expected<void, std::error_code> report_post(const std::string& path, const std::string& tool,
                                                 const std::string& result);

}  // namespace tarv::hookd

namespace tarv::hook {

/// What the daemon made of a call that the hook's own gate allowed.
struct DaemonVerdict {
  enum class Answered {
    /// No daemon decided: none listens, an untrusted peer, a failed exchange, a reply
    /// without a decision, or a daemon deciding with another gate.
    No,
    /// A daemon decided, and the log holds its record of the call.
    Recorded,
    /// A daemon answered, but the log holds no record of the call that bears it out.
    Unrecorded,
  };
  Answered answered = Answered::No;
  /// The daemon's verdict; taken only when `Recorded`.
  Verdict verdict;
};

/// The hook command's question to the daemon at `hookd::socket_path()` about a call that
/// `gate` (writing to the audit database at `audit_db`) allowed; `session` is the harness
/// session the call comes from (see `event_session`). Only the session state the daemon
/// keeps (what was read, what was spent) can change the answer, so the daemon can only
/// turn the allow into a block; and its verdict counts only once the record it names is
/// found in the log by a read-only lookup, written for this call's session and target. A
/// daemon whose gate differs, and one whose record is missing, are named on standard
/// error.
DaemonVerdict ask_daemon(const HookEvent& event, const std::string& session, const HookGate& gate,
                         const std::string& audit_db);

/// Reports a finished call to the daemon; every failure is ignored.
void report_to_daemon(const std::string& tool, const std::string& result);

}  // namespace tarv::hook
