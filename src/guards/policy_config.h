#pragma once
// The operator role policy: a JSON file mapping role names to capability lists, and the
// union of the roles a principal holds.

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "guards/capability.h"
#include "guards/principal_ref.h"

namespace tarv {

/// A loaded role policy; never empty. Read-only once loaded, shared without a lock.
struct PolicyConfig {
  /// Role name (ordered byte-wise) to the capabilities it grants.
  std::map<std::string, CapabilitySet, std::less<>> roles;

  /// Reads and checks the file; on any fault returns its error text and nothing of the
  /// file is kept. Faults are checked in file order of steps: unreadable file, bad JSON,
  /// no "roles" object, then each role in name order, then an empty "roles".
  static std::expected<PolicyConfig, std::string> from_file(const std::string& path);

  /// Parses policy text (what `from_file` does after reading the file).
  static std::expected<PolicyConfig, std::string> from_text(std::string_view text);

  /// The union of the capabilities of every role the principal holds; empty when it holds
  /// none. The profile ceiling is not applied here.
  CapabilitySet grants_for(const PrincipalRef& principal) const;
  CapabilitySet grants_for(const fenk_mcp::Principal& principal) const {
    return grants_for(principal_ref(principal));
  }
};

namespace policyconfig {

/// Whether the principal holds the role (by scope, "tarv:" scope, or "groups"/"roles"
/// claim piece).
bool principal_holds_role(const PrincipalRef& principal, std::string_view role);
inline bool principal_holds_role(const fenk_mcp::Principal& principal, std::string_view role) {
  return principal_holds_role(principal_ref(principal), role);
}

}  // namespace policyconfig
}  // namespace tarv
