#pragma once
// The hook gate: decides one normalised harness tool call allow or deny, without
// running anything, by the gate's mode, the workspace boundary, the destructive-command
// tests, the egress allowlist and (in containment) the capabilities the call needs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capability.h"
#include "egress.h"
#include "hook_event.h"
#include "hook_mode.h"
#include "workspace.h"

namespace tarv::hook {

/// The gate's answer to the harness: allow, or deny with the message it shows.
struct Verdict {
  bool allow = true;
  std::string message;  // empty for allow

  static Verdict allowed() { return {}; }
  static Verdict denied(std::string message) { return {false, std::move(message)}; }
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

/// One decision: the verdict, the machine-readable reason the audit record stores, and
/// the record's decision ("allow"/"deny") and outcome ("allowed"/"blocked"/"contained").
struct GateOutcome {
  Verdict verdict;
  std::string reason;
  std::string decision;
  std::string outcome;

  static GateOutcome allow(std::string reason);
  /// A denial whose message is the reason itself.
  static GateOutcome deny(std::string reason);
};

/// The label of the first destructive pattern the command line matches ("rm-rf-root",
/// "mkfs", "dd-to-device", "fork-bomb", "chmod-root", "overwrite-disk",
/// "curl-pipe-shell"), or none. Plain substring tests on the normalised command.
std::optional<std::string_view> destructive_label(std::string_view command);

/// The gate; read-only once built.
struct HookGate {
  Workspace workspace;
  EgressPolicy egress;
  CapabilitySet capabilities;
  Mode mode = Mode::RideAlong;
  /// Whether any configuration layer set an egress list; without one, guardrails lets
  /// fetches through unchecked.
  bool egress_configured = false;
  /// The gate's own configuration and the harness files that wire it in; outside
  /// ride-along no write may touch them, so the agent cannot loosen its own gate.
  std::vector<std::filesystem::path> protected_files;

  /// Decides one call by the mode. Never fails.
  GateOutcome decide(const HookEvent& event) const;
  /// The checks of guardrails (`strict` false) and containment (`strict` true).
  GateOutcome guard(const HookEvent& event, bool strict) const;

  /// Whether a write to `target` (relative to the workspace root unless absolute)
  /// would reach one of the protected files.
  bool touches_protected_file(std::string_view target) const;
};

}  // namespace tarv::hook
