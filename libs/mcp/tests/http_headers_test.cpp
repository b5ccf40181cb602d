/*
 * Checks the functions that read and judge HTTP request headers, plus the maker of session ids.
 * Each parsing test maps raw header values to the expected result, with nullopt for both an absent
 * header and a refused value. The origin and host checks also depend on the address the listener
 * is bound to, so their tables pair each value with one.
 */
#include "transport/http_headers.h"

#include <gtest/gtest.h>

#include <set>

namespace fenk_mcp::transport::http {
namespace {

using std::nullopt;
using opt = std::optional<std::string>;

// An empty token differs from no token: "Bearer " gives "", while "Bearer" without a space gives
// nullopt. Only the spellings "Bearer" and "bearer" are accepted, followed by a space and not a
// tab. Control and non-ASCII bytes refuse the whole value.
TEST(HttpHeaders, BearerToken) {
  struct Case {
    std::optional<std::string_view> value;
    opt token;
  } cases[] = {
      {nullopt, nullopt},           {"Bearer abc", "abc"},
      {"bearer  abc \t", "abc"},    {"Bearer ", ""},
      {"Bearer    ", ""},           {"Bearer", nullopt},
      {"BEARER abc", nullopt},      {"Bearer\tabc", nullopt},
      {"Basic abc", nullopt},       {"Bearer ab\x01", nullopt},
      {"Bearer \xc3\xa9", nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bearer_of(c.value), c.token) << (c.value ? *c.value : "(none)");
  }
}

TEST(HttpHeaders, SessionIdAndLastEventId) {
  EXPECT_EQ(session_id_of(" abc "), opt("abc"));
  // A blank id counts as none, unlike a blank bearer token, which is an empty one.
  EXPECT_EQ(session_id_of("   "), nullopt);
  EXPECT_EQ(session_id_of("a\x7f"), nullopt);
  EXPECT_EQ(session_id_of(nullopt), nullopt);

  // The id covers the full unsigned 64-bit range: 18446744073709551615 is accepted and one more is
  // refused, not wrapped to 0. One leading plus and outer spaces are allowed.
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"5", 5},
      {" +5 ", 5},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", nullopt},
      {"-1", nullopt},
      {"+", nullopt},
      {"", nullopt},
      {"5a", nullopt},
      {"1 2", nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(last_event_id_of(c.value), c.id) << c.value;
}

TEST(HttpHeaders, OriginsFromOtherHostsAreRefused) {
  auto lo = boost::asio::ip::make_address("127.0.0.1");
  auto lan = boost::asio::ip::make_address("10.1.2.3");
  auto any = boost::asio::ip::make_address("0.0.0.0");
  // The host must match as a whole, so "localhost.evil.example" fails although it begins with
  // localhost. Any 127.x.x.x address passes on a loopback listener, and an absent origin is
  // allowed. The listener's own address passes too, but not the wildcard 0.0.0.0.
  struct Case {
    std::optional<std::string_view> origin;
    // Refers to the addresses declared above, which must outlive the table.
    const boost::asio::ip::address& bound;
    bool allowed;
  } cases[] = {
      {nullopt, lo, true},
      {"http://localhost:3000", lo, true},
      {"http://LOCALHOST", lo, true},
      {"http://127.0.0.1:8080", lo, true},
      {"http://127.5.6.7", lo, true},
      {"http://[::1]:8080", lo, true},
      {"https://10.1.2.3:443", lan, true},
      {"https://10.1.2.3", lo, false},
      {"http://0.0.0.0", any, false},
      {"https://evil.example", lo, false},
      {"http://localhost.evil.example", lo, false},
      {"http://127.0.0.1.evil.example", lo, false},
      {"http://user@localhost", lo, false},
      {"null", lo, false},
      {"", lo, false},
      {"file://", lo, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_allowed(c.origin, c.bound), c.allowed) << (c.origin ? *c.origin : "(none)");
  }
}

TEST(HttpHeaders, SessionIdsAre32LowerHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = new_session_id();
    // Must hold before the id is dereferenced below.
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 32u);
    for (char c : *id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    seen.insert(*id);
  }
  // The set drops duplicates, so 1000 entries mean that no id came twice.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(HttpHeaders, HostOfALoopbackListener) {
  auto lo = boost::asio::ip::make_address("127.0.0.1");
  auto lo6 = boost::asio::ip::make_address("::1");
  auto lan = boost::asio::ip::make_address("10.1.2.3");
  auto any = boost::asio::ip::make_address("0.0.0.0");
  struct Case {
    std::optional<std::string_view> host;
    const boost::asio::ip::address& bound;
    bool allowed;
  } cases[] = {
      {"localhost", lo, true},
      {"localhost:8080", lo, true},
      {"LocalHost:8080", lo, true},
      {"127.0.0.1", lo, true},
      {" 127.0.0.1:65535 ", lo, true},
      {"[::1]", lo6, true},
      {"[::1]:8080", lo, true},
      {"rebind.example", lo, false},
      {"rebind.example:8080", lo, false},
      {"localhost.rebind.example", lo, false},
      {"127.0.0.2:8080", lo, false},
      {"localhost:", lo, false},
      {"localhost:80x", lo, false},
      {"localhost:123456", lo, false},
      {"[::1]x", lo, false},
      {"::1", lo6, false},
      {"", lo, false},
      {nullopt, lo, false},
      {"rebind.example", lan, true},
      {"rebind.example", any, true},
      {nullopt, any, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_allowed(c.host, c.bound), c.allowed)
        << (c.host ? *c.host : "(none)") << " on " << c.bound.to_string();
  }
}

}  // namespace
}  // namespace fenk_mcp::transport::http
