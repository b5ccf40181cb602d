/*
 * Decides whether a URL may be contacted by reducing it to a scheme and a host and looking each up
 * in a set. List entries and URL parts are lowercased by the same function, so a lookup is plain
 * string equality. The check settles the scheme first and only then has the host parsed from the
 * text after "://". A port must be well formed but has no say in the decision.
 */
#include "guards/egress.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "fenk_common/text.h"

namespace tarv {
namespace {

std::unordered_set<std::string> normalised(std::span<const std::string> entries) {
  std::unordered_set<std::string> out;
  for (const std::string& e : entries) {
    std::string_view t = fenk_common::trim_white_space(e);
    // Blank entries are dropped, so an empty string never becomes an allowed host or scheme.
    if (!t.empty()) out.insert(fenk_common::ascii_lower(t));
  }
  return out;
}

// An optional "+" and 1+ decimal digits whose value is at most 65535.
bool valid_port(std::string_view port) {
  if (port.starts_with('+')) port.remove_prefix(1);
  if (port.empty()) return false;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after every digit keeps the value at 65535 or less before the next multiplication,
    // so a long run of digits cannot overflow it.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> egress::parse_host(std::string_view rest) {
  // A backslash ends the authority just as a slash does: "a\@b/x" gives the host "a", not "b".
  std::string_view authority = rest.substr(0, rest.find_first_of("/?\\#"));
  // The last "@" ends the user information, so "u@v@h" leaves "h".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;

  std::string_view host;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']', 1);
    if (close == std::string_view::npos) return std::nullopt;
    // Colons inside brackets belong to the host: "[a:b]:443" gives host "a:b" and port "443".
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      has_port = true;
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
  } else {
    host = authority;
  }

  while (host.ends_with('.')) host.remove_suffix(1);
  // A host made only of dots has been stripped to nothing by now.
  if (host.empty()) return std::nullopt;
  for (char ch : host) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x21 || b == 0x7F || ch == '@' || ch == '\\' || ch == '/') {
      return std::nullopt;
    }
  }
  // An empty port, as in "h:", is accepted.
  if (has_port && !port.empty() && !valid_port(port)) return std::nullopt;
  return std::string(host);
}

EgressPolicy::EgressPolicy(std::span<const std::string> hosts)
    : hosts_(normalised(hosts)), schemes_{"https"} {}

EgressPolicy EgressPolicy::with_schemes(std::span<const std::string> schemes) const {
  EgressPolicy out = *this;
  out.schemes_ = normalised(schemes);
  return out;
}

std::expected<std::string, std::string> EgressPolicy::check(std::string_view url) const {
  size_t sep = url.find("://");
  std::string_view raw_scheme = sep == std::string_view::npos
                                    ? std::string_view()
                                    : fenk_common::trim_white_space(url.substr(0, sep));
  if (raw_scheme.empty()) {
    return std::unexpected(fmt::format(
        "URL '{}' has no scheme; an explicit allowed scheme (e.g. https://) is required", url));
  }
  std::string scheme = fenk_common::ascii_lower(raw_scheme);
  if (!schemes_.contains(scheme)) {
    // The set has no defined order, so the names are sorted to keep the message stable.
    std::vector<std::string> allowed(schemes_.begin(), schemes_.end());
    std::sort(allowed.begin(), allowed.end());
    return std::unexpected(
        fmt::format("scheme '{}' is not allowed (allowed: {})", scheme, fmt::join(allowed, ", ")));
  }
  // A separator was found if control gets here, because a missing one leaves the scheme empty and
  // returns above.
  auto host = egress::parse_host(url.substr(sep + 3));
  if (!host) return std::unexpected(fmt::format("could not parse a host from URL '{}'", url));
  std::string folded = fenk_common::ascii_lower(*host);
  if (!hosts_.contains(folded)) {
    return std::unexpected(fmt::format("host '{}' is not on the egress allowlist", folded));
  }
  return folded;
}

}  // namespace tarv
