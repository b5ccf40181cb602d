#pragma once
// The hook daemon's wire format: one compact JSON object each way per connection. A
// decision request names a normalised tool call; a post report carries a finished
// call's result text; the reply is a decision, an acknowledgement or an error.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hook/hook_event.h"
#include "hook/hook_gate.h"

namespace tarv::hookd {

/// The error text of a request that is neither a post report nor a decision request.
inline constexpr const char* kBadShape = "unrecognised request shape";

/// The socket path: `TARV_HOOKD_SOCK` when set and not empty (unchanged), else
/// `XDG_RUNTIME_DIR` joined with "tarv-hookd.sock", else "/tmp/tarv-hookd.sock".
std::string socket_path();

/// The error text of a request whose gate fingerprint is not the daemon's.
inline constexpr const char* kGateDiffers = "the gate differs from this daemon's";

/// The decision request for one event: "version", "tool", "kind" and exactly one target
/// key chosen by the kind ("path", "command", "url" or "other_tool"); "gate", the
/// fingerprint of the asking hook's own gate, and "session", the harness session the call
/// comes from, each when one is given.
nlohmann::json decision_request(const hook::HookEvent& event, const std::string& gate = "",
                                const std::string& session = "");

/// The "session" of a decision request: its text, or the empty text when there is none.
std::string request_session(const nlohmann::json& request);

/// The principal of the daemon's audit record of one call: "hookd-call:" and 32 hex digits
/// of SHA-256 over the call's session, kind and target (as the hook normalised it). It ties
/// the record to that one call without copying the command or URL (which may carry the
/// very data the daemon contains) into the log.
std::string call_principal(const std::string& session, const hook::HookEvent& event);

/// The post report of a finished call: "version", "phase" ("post"), "tool", "result".
nlohmann::json post_report(const std::string& tool, const std::string& result);

/// Reads a decision request back into an event; fails with `kBadShape` when "tool",
/// "kind" or the kind's target is missing or not a string, or the kind is unknown.
std::expected<hook::HookEvent, std::string> request_to_event(const nlohmann::json& request);

/// The reply for a final verdict: {"decision":"allow","gate":g,"reason":"","seq":n} or
/// {"decision":"deny","gate":g,"reason":message,"seq":n}, g the fingerprint of the gate
/// that decided (left out when empty) and n the id of the audit record the daemon wrote
/// for the call (left out when it wrote none).
nlohmann::json verdict_reply(const hook::Verdict& verdict, const std::string& gate = "",
                             std::optional<std::int64_t> seq = std::nullopt);

/// The reply to a request from a hook whose gate differs: an error naming the daemon's
/// own gate, {"decision":"error","gate":g,"reason":kGateDiffers}.
nlohmann::json gate_mismatch_reply(const std::string& gate);

/// The "gate" of a reply, when it carries one.
std::optional<std::string> reply_gate(const nlohmann::json& reply);

/// The "seq" of a reply, when it carries a positive integer there.
std::optional<std::int64_t> reply_seq(const nlohmann::json& reply);

/// An error reply {"decision":"error","reason":reason}.
nlohmann::json error_reply(const std::string& reason);

/// Reads a reply into a verdict: "allow", "deny" with its "reason" (empty when missing or
/// not a string); none for an error reply or any other shape.
std::optional<hook::Verdict> parse_verdict(const nlohmann::json& reply);

}  // namespace tarv::hookd
