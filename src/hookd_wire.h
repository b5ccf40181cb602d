#pragma once
// The hook daemon's wire format: one compact JSON object each way per connection. A
// decision request names a normalised tool call; a post report carries a finished
// call's result text; the reply is a decision, an acknowledgement or an error.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hook_event.h"
#include "hook_gate.h"

namespace tarv::hookd {

/// The error text of a request that is neither a post report nor a decision request.
inline constexpr const char* kBadShape = "unrecognised request shape";

/// The socket path: `TARV_HOOKD_SOCK` when set and not empty (unchanged), else
/// `XDG_RUNTIME_DIR` joined with "tarv-hookd.sock", else "/tmp/tarv-hookd.sock".
std::string socket_path();

/// The decision request for one event: "version", "tool", "kind" and exactly one target
/// key chosen by the kind ("path", "command", "url" or "other_tool").
nlohmann::json decision_request(const hook::HookEvent& event);

/// The post report of a finished call: "version", "phase" ("post"), "tool", "result".
nlohmann::json post_report(const std::string& tool, const std::string& result);

/// Reads a decision request back into an event; fails with `kBadShape` when "tool",
/// "kind" or the kind's target is missing or not a string, or the kind is unknown.
std::expected<hook::HookEvent, std::string> request_to_event(const nlohmann::json& request);

/// The reply for a final verdict: {"decision":"allow","reason":""} or
/// {"decision":"deny","reason":message}.
nlohmann::json verdict_reply(const hook::Verdict& verdict);

/// An error reply {"decision":"error","reason":reason}.
nlohmann::json error_reply(const std::string& reason);

/// Reads a reply into a verdict: "allow", "deny" with its "reason" (empty when missing or
/// not a string); none for an error reply or any other shape.
std::optional<hook::Verdict> parse_verdict(const nlohmann::json& reply);

}  // namespace tarv::hookd
