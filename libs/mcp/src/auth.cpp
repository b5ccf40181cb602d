#include "fenk_mcp/auth.h"

#include <algorithm>

namespace fenk_mcp {

bool Principal::has_scope(std::string_view scope) const {
  return std::any_of(scopes.begin(), scopes.end(),
                     [&](const std::string& s) { return s == scope; });
}

std::expected<Principal, AuthError> AllowAnonymous::authenticate(
    std::optional<std::string_view>) const {
  return Principal{};
}

}  // namespace fenk_mcp
