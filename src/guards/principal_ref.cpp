/*
 * Reduces a principal to its scopes and two text claims, then searches those for a name. Scopes
 * are tried first, then the claims piece by piece, and every candidate goes through the same
 * comparison, so a name counts equally wherever it is found.
 */
#include "guards/principal_ref.h"

namespace tarv {
namespace {

bool matches(std::string_view candidate, std::string_view name) {
  if (candidate == name) return true;
  constexpr std::string_view kPrefix = "tarv:";
  return candidate.size() == kPrefix.size() + name.size() && candidate.starts_with(kPrefix) &&
         candidate.substr(kPrefix.size()) == name;
}

bool claim_holds(std::optional<std::string_view> claim, std::string_view name) {
  if (!claim) return false;
  std::string_view rest = *claim;
  while (true) {
    size_t comma = rest.find(',');
    // Without a further comma, the position is npos and substr takes the whole remainder, so the
    // last piece is tested before the loop ends.
    if (matches(rest.substr(0, comma), name)) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::optional<std::string_view> text_claim(const fenk_mcp::Principal& p, const char* name) {
  auto it = p.claims.find(name);
  if (it == p.claims.end() || !it->second.is_string()) return std::nullopt;
  return std::string_view(it->second.get_ref<const std::string&>());
}

}  // namespace

PrincipalRef principal_ref(const fenk_mcp::Principal& principal) {
  return {principal.scopes, text_claim(principal, "groups"), text_claim(principal, "roles")};
}

bool holds_name(const PrincipalRef& principal, std::string_view name) {
  for (const std::string& scope : principal.scopes) {
    if (matches(scope, name)) return true;
  }
  return claim_holds(principal.groups, name) || claim_holds(principal.roles, name);
}

}  // namespace tarv
