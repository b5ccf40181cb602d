/*
 * Answers a tool call by finding the tool in the allowlist and comparing its required capabilities
 * with the given grants, and renders a refusal as text.
 */
#include "guards/policy.h"

namespace tarv {

std::string DenyReason::as_str() const {
  if (kind_ == Kind::ToolNotAllowlisted) return "tool_not_allowlisted";
  return "missing_capability:" + std::string(capability_->wire_name());
}

void Policy::allow_tool(std::string name, std::span<const Capability> capabilities) {
  tools.insert_or_assign(std::move(name), CapabilitySet(capabilities.begin(), capabilities.end()));
}

Decision Policy::decide_with_grants(std::string_view tool, const CapabilitySet& grants) const {
  auto it = tools.find(tool);
  if (it == tools.end()) return Decision::deny(DenyReason::tool_not_allowlisted());
  // A tool registered with no capabilities skips this loop and is allowed under any grants.
  for (Capability required : it->second) {  // ascending enumeration order
    if (!grants.contains(required)) return Decision::deny(DenyReason::missing_capability(required));
  }
  return Decision::allow();
}

}  // namespace tarv
