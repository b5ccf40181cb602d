#pragma once
// What the role and profile lookups read of an authenticated caller. The transports'
// principal (subject, scopes, claims) is turned into this view at the call site, so the
// lookups do not depend on how the protocol library stores claims.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fenk_mcp/auth.h"

namespace tarv {

/// A borrowed view of a principal's scopes and of its "groups" and "roles" claims (each
/// present only when the claim exists and holds a text). It must not outlive the
/// principal it was made from.
struct PrincipalRef {
  std::span<const std::string> scopes;
  std::optional<std::string_view> groups;
  std::optional<std::string_view> roles;
};

/// The view of a transport's principal. A "groups" or "roles" claim that is not a JSON
/// string counts as absent.
PrincipalRef principal_ref(const fenk_mcp::Principal& principal);

/// True when the principal holds the name (a profile or role name): a scope equal to
/// it or to "tarv:" and it, or a piece of the "groups" or "roles" claim (split at every
/// comma, empty pieces kept, nothing trimmed) equal to either. Exact and case-sensitive.
bool holds_name(const PrincipalRef& principal, std::string_view name);

}  // namespace tarv
