#include "audit/audit_settings.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(RedactUserinfo, HidesCredentialsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@notary.example/x", "https://***@notary.example/x"},
      {"https://a@b@notary.example", "https://***@notary.example"},
      {"https://notary.example/path@x", "https://notary.example/path@x"},
      {"https://notary.example?q=a@b", "https://notary.example?q=a@b"},
      {"https://notary.example", "https://notary.example"},
      {"user:pw@host", "***@host"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(redact_userinfo(in), want) << in;
}

}  // namespace
}  // namespace tarv
