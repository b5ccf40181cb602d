#pragma once
// The vocabulary of privileges: the seven capabilities a tool can require and a caller
// can hold, and their wire names.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace tarv {

/// One privilege. The enumeration order is the order of every capability set in the
/// program; the wire name ("fs.read", ...) is its only textual form.
class Capability {
 public:
  enum Value : std::uint8_t {
    FsRead = 0,
    FsWrite = 1,
    ProcExec = 2,
    NetOutbound = 3,
    SecretsRead = 4,
    SandboxRun = 5,
    WorkflowAct = 6,
  };
  static constexpr std::size_t kCount = 7;

  constexpr Capability(Value v) : value_(v) {}  // NOLINT: a value is a capability

  /// The capability whose wire name equals `text` byte for byte; none for anything else
  /// (no trimming, no case folding).
  static std::optional<Capability> parse(std::string_view text);

  /// Every capability in enumeration order (a static table).
  static const std::array<Capability, kCount>& all();

  constexpr Value value() const { return value_; }
  /// The wire name, e.g. "net.outbound".
  std::string_view wire_name() const;

  friend constexpr bool operator==(Capability a, Capability b) = default;
  friend constexpr auto operator<=>(Capability a, Capability b) { return a.value_ <=> b.value_; }

 private:
  Value value_;
};

/// An ordered set of capabilities; iteration visits them in enumeration order.
using CapabilitySet = std::set<Capability>;

/// The wire names indexed by enumeration value.
inline constexpr std::array<std::string_view, Capability::kCount> kCapabilityWireNames = {
    "fs.read",      "fs.write",    "proc.exec",   "net.outbound",
    "secrets.read", "sandbox.run", "workflow.act"};

/// The capabilities held by both sets.
CapabilitySet intersect(const CapabilitySet& a, const CapabilitySet& b);

}  // namespace tarv
