#include "guards/egress.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

const std::string kNoScheme =
    "URL '{}' has no scheme; an explicit allowed scheme (e.g. https://) is required";

std::string outcome(const EgressPolicy& p, std::string_view url) {
  auto r = p.check(url);
  return r ? "ok:" + *r : "refused:" + r.error();
}

TEST(Egress, CheckTable) {
  std::vector<std::string> hosts = {
      " API.Example.com\t", "", "  ", "::1", "10.0.0.1", "allowed", "xn--bcher-kva.example", "a:b"};
  EgressPolicy p(hosts);
  struct Case {
    std::string url, want;
  } cases[] = {
      // Allowlist entries match in any case; scheme case, trailing dots, path, query,
      // fragment do not matter.
      {"https://api.example.com/v1?q=1#frag", "ok:api.example.com"},
      {"HTTPS://API.EXAMPLE.COM./x", "ok:api.example.com"},
      {"https://api.example.com...", "ok:api.example.com"},
      {" https ://api.example.com", "ok:api.example.com"},
      {"https://api.example.com:443/", "ok:api.example.com"},
      {"https://api.example.com:/", "ok:api.example.com"},
      {"https://api.example.com:+8443", "ok:api.example.com"},
      {"https://api.example.com:00443", "ok:api.example.com"},
      {"https://api.example.com?x=@evil", "ok:api.example.com"},
      {"https://api.example.com\\@evil", "ok:api.example.com"},
      {"https://xn--bcher-kva.example/", "ok:xn--bcher-kva.example"},
      // User information is dropped up to the last "@".
      {"https://user@allowed/", "ok:allowed"},
      {"https://user:pw@allowed:8080/", "ok:allowed"},
      {"https://a@b@allowed", "ok:allowed"},
      // Classic bypasses.
      {"https://allowed@evil/", "refused:host 'evil' is not on the egress allowlist"},
      {"https://evil/#@allowed", "refused:host 'evil' is not on the egress allowlist"},
      {"https://evil/?@allowed", "refused:host 'evil' is not on the egress allowlist"},
      {"https://evil\\@allowed", "refused:host 'evil' is not on the egress allowlist"},
      {"https://allowed.evil/", "refused:host 'allowed.evil' is not on the egress allowlist"},
      {"https://sub.api.example.com/",
       "refused:host 'sub.api.example.com' is not on the egress allowlist"},
      {"https://EVIL.com./", "refused:host 'evil.com' is not on the egress allowlist"},
      {"https://allowe%64/", "refused:host 'allowe%64' is not on the egress allowlist"},
      {"https://%61llowed", "refused:host '%61llowed' is not on the egress allowlist"},
      {"https://allowed%2F@evil", "refused:host 'evil' is not on the egress allowlist"},
      {"https://10.0.0.1.evil", "refused:host '10.0.0.1.evil' is not on the egress allowlist"},
      // IPv6 brackets.
      {"https://[::1]/", "ok:::1"},
      {"https://[::1]:8443/x", "ok:::1"},
      {"https://[::1]:", "ok:::1"},
      {"https://[::1/", "refused:could not parse a host from URL 'https://[::1/'"},
      {"https://[::1]x/", "refused:could not parse a host from URL 'https://[::1]x/'"},
      {"https://[::1]]:1", "refused:could not parse a host from URL 'https://[::1]]:1'"},
      {"https://[]/", "refused:could not parse a host from URL 'https://[]/'"},
      // Unbracketed: the port is after the last colon, so "a:b" splits as host a, port b.
      {"https://::1", "refused:host ':' is not on the egress allowlist"},
      {"https://a:b:443", "ok:a:b"},
      // Ports.
      {"https://allowed:65535", "ok:allowed"},
      {"https://allowed:65536", "refused:could not parse a host from URL 'https://allowed:65536'"},
      {"https://allowed:99999999999999999999",
       "refused:could not parse a host from URL 'https://allowed:99999999999999999999'"},
      {"https://allowed:8o", "refused:could not parse a host from URL 'https://allowed:8o'"},
      {"https://allowed:-1", "refused:could not parse a host from URL 'https://allowed:-1'"},
      {"https://allowed:+", "refused:could not parse a host from URL 'https://allowed:+'"},
      {"https://allowed: 80", "refused:could not parse a host from URL 'https://allowed: 80'"},
      // Empty and malformed hosts.
      {"https://", "refused:could not parse a host from URL 'https://'"},
      {"https:///path", "refused:could not parse a host from URL 'https:///path'"},
      {"https://@/", "refused:could not parse a host from URL 'https://@/'"},
      {"https://user@", "refused:could not parse a host from URL 'https://user@'"},
      {"https://...", "refused:could not parse a host from URL 'https://...'"},
      {"https://:443", "refused:could not parse a host from URL 'https://:443'"},
      {"https://al lowed", "refused:could not parse a host from URL 'https://al lowed'"},
      {"https://allowed\t", "refused:could not parse a host from URL 'https://allowed\t'"},
      {"https://all\x7fowed", "refused:could not parse a host from URL 'https://all\x7fowed'"},
      {"https://b\xc3\xbc"
       "cher.example",
       "refused:host 'b\xc3\xbc"
       "cher.example' is not on the egress allowlist"},
      // Schemes.
      {"http://allowed/", "refused:scheme 'http' is not allowed (allowed: https)"},
      {"ftp://allowed/", "refused:scheme 'ftp' is not allowed (allowed: https)"},
      {"allowed/path", "refused:" + std::string("URL 'allowed/path' has no scheme; an explicit "
                                                "allowed scheme (e.g. https://) is required")},
      {"://allowed",
       "refused:URL '://allowed' has no scheme; an explicit allowed scheme (e.g. https://) is "
       "required"},
      {" \t://allowed",
       "refused:URL ' \t://allowed' has no scheme; an explicit allowed scheme (e.g. https://) is "
       "required"},
      {"https:allowed",
       "refused:URL 'https:allowed' has no scheme; an explicit allowed scheme (e.g. https://) is "
       "required"},
      // The scheme is tested before the host is looked at.
      {"gopher://", "refused:scheme 'gopher' is not allowed (allowed: https)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(p, c.url), c.want) << c.url;
}

TEST(Egress, WithSchemesReplacesTheDefault) {
  std::vector<std::string> hosts = {"allowed"};
  std::vector<std::string> schemes = {"http", "HTTPS ", " "};
  EgressPolicy p = EgressPolicy(hosts).with_schemes(schemes);
  EXPECT_EQ(outcome(p, "http://allowed"), "ok:allowed");
  EXPECT_EQ(outcome(p, "HTTPS://allowed"), "ok:allowed");
  EXPECT_EQ(outcome(p, "ws://allowed"),
            "refused:scheme 'ws' is not allowed (allowed: http, https)");

  EgressPolicy none = EgressPolicy(hosts).with_schemes({});
  EXPECT_EQ(outcome(none, "https://allowed"), "refused:scheme 'https' is not allowed (allowed: )");
  std::vector<std::string> blanks = {" ", ""};
  EXPECT_EQ(outcome(EgressPolicy(hosts).with_schemes(blanks), "https://allowed"),
            "refused:scheme 'https' is not allowed (allowed: )");

  std::vector<std::string> only_ftp = {"FTP"};
  EXPECT_EQ(outcome(EgressPolicy(hosts).with_schemes(only_ftp), "https://allowed"),
            "refused:scheme 'https' is not allowed (allowed: ftp)");
}

TEST(Egress, EntriesWithDotsPortsOrSchemesNeverMatch) {
  std::vector<std::string> hosts = {"allowed.", "allowed:443", "https://allowed", "ALL\xc3\x89"};
  EgressPolicy p(hosts);
  for (const char* url : {"https://allowed", "https://allowed.", "https://allowed:443"})
    EXPECT_EQ(outcome(p, url), "refused:host 'allowed' is not on the egress allowlist") << url;
  // Only A-Z fold: the non-ASCII letter stays as given on both sides.
  EXPECT_EQ(outcome(p, "https://all\xc3\x89"), "ok:all\xc3\x89");
  EXPECT_EQ(outcome(p, "https://all\xc3\xa9"),
            "refused:host 'all\xc3\xa9' is not on the egress allowlist");
  EXPECT_TRUE(p.hosts().contains("all\xc3\x89"));
}

TEST(Egress, EmptyAllowlistRefusesEveryHost) {
  EgressPolicy p(std::span<const std::string>{});
  EXPECT_EQ(outcome(p, "https://example.com"),
            "refused:host 'example.com' is not on the egress allowlist");
}

}  // namespace
}  // namespace tarv
