/*
 * Checks how the server's settings are read from environment variables. Each case creates an Env
 * first, which sets or unsets the variable, then calls the reader while that Env is alive. Number
 * settings are strict about their form, list settings are split at commas, and some readers treat
 * an empty value differently from an unset one.
 */
#include "server/serve_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

/// Sets a variable for one scope; a null value unsets it.
struct Env {
  const char* name;
  Env(const char* n, const char* v) : name(n) {
    if (v) {
      setenv(n, v, 1);
    } else {
      unsetenv(n);
    }
  }
  // Unsets the variable instead of restoring an earlier value, so nothing set here reaches the
  // next case.
  ~Env() { unsetenv(name); }
};

TEST(ServeSettings, CallBudgetAcceptsDigitsWithAnOptionalPlus) {
  struct Case {
    const char* value;
    std::optional<uint32_t> want;
  };
  // The largest uint32 is accepted; one more, 4294967296, gives none instead of wrapping to 0.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"5", 5u},
      {"+5", 5u},
      {"0", 0u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    Env e("TARV_MAX_CALLS", c.value);
    EXPECT_EQ(tarv::call_budget("TARV_MAX_CALLS"), c.want) << (c.value ? c.value : "(unset)");
  }
}

TEST(ServeSettings, SandboxMemoryIsAByteCountWithAnOptionalUnit) {
  struct Case {
    const char* value;
    std::optional<uint64_t> want;  // none: absent
    bool bad;
  };
  // The ceiling is 2^63 bytes after the unit is applied: 8589934592G is 2^33 times 2^30, exactly
  // 2^63, while 8589934593G is refused. Zero is refused too, with or without a unit.
  const Case cases[] = {
      {nullptr, std::nullopt, false},
      {"  ", std::nullopt, false},
      {"1048576", 1048576u, false},
      {" 512M ", 512ull << 20, false},
      {"3g", 3ull << 30, false},
      {"64k", 64ull << 10, false},
      {"9223372036854775808", 1ull << 63, false},
      {"9223372036854775809", std::nullopt, true},
      {"8589934592G", 1ull << 63, false},
      {"8589934593G", std::nullopt, true},
      {"0", std::nullopt, true},
      {"0M", std::nullopt, true},
      {"M", std::nullopt, true},
      {"1.5G", std::nullopt, true},
      {"-1", std::nullopt, true},
      {"12 M", std::nullopt, true},
      {"lots", std::nullopt, true},
      {"99999999999999999999999", std::nullopt, true},
  };
  for (const auto& c : cases) {
    Env e("TARV_SANDBOX_MEMORY", c.value);
    // The result has two layers: the outer is empty when the variable is unset or blank, the inner
    // when a value was given but cannot be used. A caller can thus tell an absent setting from a
    // bad one.
    auto got = tarv::sandbox_memory_setting();
    const char* label = c.value ? c.value : "(unset)";
    if (!c.want && !c.bad) {
      EXPECT_FALSE(got) << label;
    } else if (c.bad) {
      ASSERT_TRUE(got) << label;
      EXPECT_FALSE(*got) << label;
    } else {
      ASSERT_TRUE(got && *got) << label;
      EXPECT_EQ(**got, *c.want) << label;
    }
  }
}

TEST(ServeSettings, ListsFromCommas) {
  using V = std::vector<std::string>;
  {
    Env e("TARV_EGRESS_SCHEMES", " , ");
    // A list of only blanks and commas has no usable piece, so the default https applies.
    EXPECT_EQ(tarv::egress_schemes(), V{"https"});
  }
  {
    Env e("TARV_EGRESS_SCHEMES", " http ,HTTPS,");
    EXPECT_EQ(tarv::egress_schemes(), (V{"http", "HTTPS"}));  // folded by the egress policy
  }
  {
    Env e("TARV_PREAPPROVED", " , ,");
    EXPECT_TRUE(tarv::preapproved_commands().empty());
  }
  {
    Env e("TARV_PREAPPROVED", " make test , Git status\t,,");
    // Blanks around each piece go and empty pieces are dropped, but inner blanks and letter case
    // stay.
    EXPECT_EQ(tarv::preapproved_commands(), (V{"make test", "Git status"}));
  }
  {
    Env e("TARV_EGRESS_ALLOW", "");
    EXPECT_EQ(tarv::egress_hosts(), V{""});  // one empty piece, dropped by the policy
  }
  {
    Env e("TARV_EGRESS_ALLOW", nullptr);
    EXPECT_TRUE(tarv::egress_hosts().empty());
  }
  {
    Env e("TARV_WORKSPACE", nullptr);
    EXPECT_EQ(tarv::workspace_root(), ".");
  }
  {
    Env e("TARV_WORKSPACE", " ws ");
    EXPECT_EQ(tarv::workspace_root(), " ws ");  // used exactly as set
  }
}

}  // namespace
