/*
 * Converts capabilities to wire names and back through one shared name table, and intersects two
 * capability sets.
 */
#include "guards/capability.h"

#include <algorithm>
#include <iterator>

namespace tarv {

const std::array<Capability, Capability::kCount>& Capability::all() {
  static constexpr std::array<Capability, kCount> kAll = {
      FsRead, FsWrite, ProcExec, NetOutbound, SecretsRead, SandboxRun, WorkflowAct};
  return kAll;
}

std::optional<Capability> Capability::parse(std::string_view text) {
  for (Capability c : all()) {
    if (c.wire_name() == text) return c;
  }
  return std::nullopt;
}

// The index is unchecked, so each enumerator needs a table entry at the position equal to its
// value.
std::string_view Capability::wire_name() const { return kCapabilityWireNames[value_]; }

CapabilitySet intersect(const CapabilitySet& a, const CapabilitySet& b) {
  CapabilitySet out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

}  // namespace tarv
