#pragma once
// The client side of the hook daemon, used by `tarv hook`: asks the daemon for a verdict
// and reports finished calls. It talks only to a daemon it can trust: a socket owned by
// this user whose listening process runs this very executable, so that a process the
// agent starts cannot listen on the path and answer "allow" to everything.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <system_error>

#include "hook_event.h"
#include "hook_gate.h"

namespace tarv::hookd {

/// The client's read and write time-out: `TARV_HOOKD_TIMEOUT_MS` trimmed, an unsigned
/// decimal count of milliseconds (a leading "+" allowed); 4000 when it is unset, not a
/// number, or 0.
std::chrono::milliseconds client_timeout();

/// Sets both time-outs of the connected socket `fd` to `client_timeout()`.
std::expected<void, std::error_code> set_client_timeouts(int fd);

/// What a daemon answered to a decision request.
struct DaemonAnswer {
  /// The verdict, when a daemon decided the call with a gate equal to the asker's.
  std::optional<hook::Verdict> verdict;
  /// A daemon answered, but its gate is not the asker's (or it named none): whatever it
  /// said is not taken.
  bool gate_differs = false;
};

/// Asks the daemon at `path` to decide the event; `gate` is the fingerprint of the
/// asking hook's own gate. No verdict when no trusted daemon listens there (no socket,
/// another owner, refused connection, a peer that is not this executable), when its
/// reply carries no decision, or when its gate differs; an error for a failed exchange.
std::expected<DaemonAnswer, std::error_code> try_decide(const std::string& path,
                                                        const hook::HookEvent& event,
                                                        const std::string& gate);

/// Sends a post report of a finished call to the daemon at `path`; nothing is sent, and
/// no error given, when no trusted daemon listens there.
std::expected<void, std::error_code> report_post(const std::string& path, const std::string& tool,
                                                 const std::string& result);

}  // namespace tarv::hookd

namespace tarv::hook {

/// The hook command's question to the daemon at `hookd::socket_path()`, with `gate` the
/// fingerprint of the hook's own gate: every failure (no daemon, an untrusted peer, a
/// time-out, a reply without a decision, a daemon deciding with another gate) gives none,
/// so the call is decided locally. A daemon whose gate differs is named on standard
/// error, since a daemon may only ever decide as the hook itself would.
std::optional<Verdict> try_daemon(const HookEvent& event, const std::string& gate);

/// Reports a finished call to the daemon; every failure is ignored.
void report_to_daemon(const std::string& tool, const std::string& result);

}  // namespace tarv::hook
