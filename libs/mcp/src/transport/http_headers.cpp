/*
 * Turns raw header values into checked ones and decides whether a request's Origin and Host are
 * acceptable. The token, session id and event id readers refuse bytes outside the permitted set
 * before trimming, and give nothing rather than a partial value. The Origin and Host checks
 * compare text and literal addresses without resolving any name. No state is kept between calls.
 */
#include "http_headers.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace fenk_mcp::transport::http {

namespace {

bool visible_or_tab(std::string_view v) {
  return std::all_of(v.begin(), v.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::string_view trim(std::string_view v) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> bearer_of(std::optional<std::string_view> authorization) {
  if (!authorization || !visible_or_tab(*authorization)) return std::nullopt;
  std::string_view v = *authorization;
  if (v.size() < 7) return std::nullopt;
  if (v.substr(0, 7) != "Bearer " && v.substr(0, 7) != "bearer ") return std::nullopt;
  // "Bearer  abc " yields "abc", while "Bearer " alone yields an empty token rather than none, so
  // callers must handle both.
  return std::string(trim(v.substr(7)));
}

std::optional<std::string> session_id_of(std::optional<std::string_view> value) {
  if (!value || !visible_or_tab(*value)) return std::nullopt;
  std::string_view v = trim(*value);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

std::optional<std::uint64_t> last_event_id_of(std::optional<std::string_view> value) {
  if (!value || !visible_or_tab(*value)) return std::nullopt;
  std::string_view v = trim(*value);
  // Drops a single plus, which from_chars would not accept: "+42" reads as 42, but "+" and "++42"
  // fail the test below.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Digits alone can still overflow: 18446744073709551616, one past the maximum, sets ec and gives
  // none.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

bool origin_allowed(std::optional<std::string_view> origin, const boost::asio::ip::address& bound) {
  if (!origin) return true;
  std::string_view v = trim(*origin);
  auto scheme_end = v.find("://");
  if (scheme_end == std::string_view::npos) return false;  // "null" and other opaque origins
  std::string_view authority = v.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;

  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets are dropped because make_address expects a bare IPv6 address: "[::1]:8080"
    // becomes "::1".
    host = std::string(authority.substr(1, close - 1));
  } else {
    auto colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
  }
  std::transform(host.begin(), host.end(), host.begin(), lower);
  if (host.empty()) return false;
  if (host == "localhost") return true;

  boost::system::error_code ec;
  auto addr = boost::asio::ip::make_address(host, ec);
  if (ec) return false;
  if (addr.is_v4() && (addr.to_v4().to_uint() >> 24) == 127) return true;
  if (addr.is_v6() && addr.to_v6().is_loopback()) return true;
  return !bound.is_unspecified() && addr == bound;
}

bool host_allowed(std::optional<std::string_view> host, const boost::asio::ip::address& bound) {
  bool loopback = (bound.is_v4() && (bound.to_v4().to_uint() >> 24) == 127) ||
                  (bound.is_v6() && bound.to_v6().is_loopback());
  if (!loopback) return true;
  if (!host) return false;
  std::string v(trim(*host));
  std::transform(v.begin(), v.end(), v.begin(), lower);
  std::string_view name = v;
  std::string_view port;
  auto colon = v.rfind(':');
  // A colon inside brackets belongs to the address. In "[::1]" the last colon is at 2, before the
  // bracket at 4, so nothing is split; in "[::1]:8080" it is at 5 and starts the port.
  if (colon != std::string::npos && (v.front() != '[' || colon > v.find(']'))) {
    name = std::string_view(v).substr(0, colon);
    port = std::string_view(v).substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

std::optional<std::string> new_session_id() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (unsigned char b : bytes) {
    // High half first, so 0x3a becomes "3a" and 16 bytes fill the reserved 32 characters.
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0x0F]);
  }
  return id;
}

}  // namespace fenk_mcp::transport::http
