#pragma once
// The outbound allowlist: whether a URL may be contacted, decided by its scheme and its
// host alone, with this module's own parser of the URL authority.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarv {

/// Allowed hosts and schemes, each trimmed of White_Space and folded to lower case in
/// A to Z. Matching is exact: no wildcards, no subdomains, no ports. Read-only once
/// built, shared without a lock.
class EgressPolicy {
 public:
  /// A policy allowing the given hosts over "https" only.
  explicit EgressPolicy(std::span<const std::string> hosts);

  /// The same hosts with the schemes replaced by the given list; an empty (or all-blank)
  /// list allows no scheme, so every URL is refused.
  EgressPolicy with_schemes(std::span<const std::string> schemes) const;

  /// The normalised host when the URL's scheme and host are allowed, otherwise the
  /// refusal text: no scheme, scheme not allowed, no parsable host, or host not listed.
  std::expected<std::string, std::string> check(std::string_view url) const;

  /// The normalised allowed hosts and schemes.
  const std::unordered_set<std::string>& hosts() const { return hosts_; }
  const std::unordered_set<std::string>& schemes() const { return schemes_; }

 private:
  std::unordered_set<std::string> hosts_;
  std::unordered_set<std::string> schemes_;
};

namespace egress {

/// The host of a URL's authority (the text after "://"), without user information,
/// brackets, port or trailing dots, before case folding; none when it cannot be parsed.
std::optional<std::string> parse_host(std::string_view after_scheme);

}  // namespace egress
}  // namespace tarv
