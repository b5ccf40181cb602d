#pragma once
// The deny-by-default gateway policy: the allowlist of tools with the capabilities each
// requires, and the one rule by which every tool call is allowed or refused.

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "guards/capability.h"

namespace tarv {

/// Why a call is refused: the tool is not allowlisted, or the caller lacks a capability.
class DenyReason {
 public:
  enum class Kind { MissingCapability, ToolNotAllowlisted };

  /// The tool is allowlisted but the caller lacks `c`.
  static DenyReason missing_capability(Capability c) {
    return DenyReason(Kind::MissingCapability, c);
  }
  /// The tool name is not on the allowlist.
  static DenyReason tool_not_allowlisted() {
    return DenyReason(Kind::ToolNotAllowlisted, std::nullopt);
  }

  /// Which of the two refusals this is.
  Kind kind() const { return kind_; }
  /// The missing capability; present only for `MissingCapability`.
  std::optional<Capability> capability() const { return capability_; }

  /// The machine-readable reason: "tool_not_allowlisted", or "missing_capability:"
  /// directly followed by the capability's wire name.
  std::string as_str() const;

  friend bool operator==(const DenyReason&, const DenyReason&) = default;

 private:
  DenyReason(Kind kind, std::optional<Capability> c) : kind_(kind), capability_(c) {}
  Kind kind_;
  std::optional<Capability> capability_;
};

/// The result of a policy check: `Allow`, or `Deny` with its reason.
class Decision {
 public:
  /// The call may run.
  static Decision allow() { return Decision(std::nullopt); }
  /// The call is refused for `r`.
  static Decision deny(DenyReason r) { return Decision(r); }

  /// True for `Allow`.
  bool is_allow() const { return !reason_; }
  /// The refusal reason; present only for `Deny`.
  const std::optional<DenyReason>& deny_reason() const { return reason_; }

  friend bool operator==(const Decision&, const Decision&) = default;

 private:
  explicit Decision(std::optional<DenyReason> r) : reason_(std::move(r)) {}
  std::optional<DenyReason> reason_;
};

/// The allowlist (`tools`) and the default grant set (`grants`, used for calls without a
/// principal). Built once before serving and read-only afterwards, so it can be read
/// from any thread without a lock.
struct Policy {
  /// Tool name (exact, case-sensitive) to the capabilities it requires.
  std::map<std::string, CapabilitySet, std::less<>> tools;
  /// The default grant set.
  CapabilitySet grants;

  /// An empty allowlist and empty grants: every decision is `ToolNotAllowlisted`.
  static Policy deny_all() { return Policy{}; }

  /// Registers (or replaces) the tool's required set; duplicates in the list collapse.
  void allow_tool(std::string name, std::span<const Capability> capabilities);
  void allow_tool(std::string name, std::initializer_list<Capability> capabilities) {
    allow_tool(std::move(name),
               std::span<const Capability>(capabilities.begin(), capabilities.size()));
  }

  /// Allows the tool only when it is allowlisted and `grants` holds every required
  /// capability; otherwise denies naming the first missing capability in enumeration
  /// order. Extra grants never matter; only `tools` is read.
  Decision decide_with_grants(std::string_view tool, const CapabilitySet& grants) const;
};

}  // namespace tarv
