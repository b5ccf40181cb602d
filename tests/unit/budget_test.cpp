#include "guards/budget.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarv {
namespace {

std::string charge(PrincipalBudgets& b, std::string_view who, std::string_view tool,
                   std::uint64_t now) {
  auto r = b.charge(who, tool, now);
  return r ? "ok" : r.error();
}

TEST(Budget, RateWindowIsFixedAndStartsAtTheFirstCallAfterItEnds) {
  PrincipalBudgets b({.rate_limit = 2});
  struct Step {
    std::uint64_t now;
    const char* want;
  } steps[] = {{100, "ok"}, {101, "ok"},   {159, "rate"}, {160, "ok"},
               {161, "ok"}, {219, "rate"}, {220, "ok"}};
  for (const auto& s : steps) EXPECT_EQ(charge(b, "p", "read_file", s.now), s.want) << s.now;
  EXPECT_EQ(b.usage("p")->window_start, 220u);
  EXPECT_EQ(b.usage("p")->window_calls, 1u);
  EXPECT_EQ(b.usage("p")->session_calls, 5u);
}

TEST(Budget, FirstCallIsNeverRateLimitedUnlessTheLimitIsZero) {
  PrincipalBudgets one({.rate_limit = 1});
  EXPECT_EQ(charge(one, "p", "t", 0), "ok");
  EXPECT_EQ(charge(one, "q", "t", 59), "ok");  // another principal's window starts at 0 too
  PrincipalBudgets zero({.session_cap = 0, .rate_limit = 0});
  EXPECT_EQ(charge(zero, "p", "t", 1000), "rate");
  EXPECT_EQ(charge(zero, "p", "t", 5000), "rate");
  PrincipalBudgets no_session({.session_cap = 0});
  EXPECT_EQ(charge(no_session, "p", "t", 5), "session");
}

TEST(Budget, ChecksRunInOrderRateSessionTool) {
  PrincipalBudgets b({.session_cap = 2, .per_tool_cap = 1, .rate_limit = 2});
  EXPECT_EQ(charge(b, "p", "read_file", 10), "ok");
  EXPECT_EQ(charge(b, "p", "read_file", 11), "tool:read_file");
  EXPECT_EQ(charge(b, "p", "write_file", 12), "ok");
  // Rate, session and tool are all reached: rate decides; after the window, session.
  EXPECT_EQ(charge(b, "p", "read_file", 13), "rate");
  EXPECT_EQ(charge(b, "p", "read_file", 100), "session");
  EXPECT_EQ(charge(b, "p", "other", 100), "session");
}

TEST(Budget, PerToolCapCountsPerToolAndRefusalsDoNotCount) {
  PrincipalBudgets b({.session_cap = 3, .per_tool_cap = 1});
  EXPECT_EQ(charge(b, "p", "read_file", 1), "ok");
  EXPECT_EQ(charge(b, "p", "read_file", 2), "tool:read_file");
  EXPECT_EQ(charge(b, "p", "write_file", 3), "ok");
  EXPECT_EQ(charge(b, "p", "run_code", 4), "ok");
  EXPECT_EQ(charge(b, "p", "http_fetch", 5), "session");
  EXPECT_EQ(b.usage("p")->session_calls, 3u);
  EXPECT_EQ(b.usage("p")->tool_calls.at("read_file"), 1u);
}

TEST(Budget, PrincipalsAreIndependentAndTheEmptySubjectIsOne) {
  PrincipalBudgets b({.session_cap = 1});
  EXPECT_EQ(charge(b, "alice", "t", 1), "ok");
  EXPECT_EQ(charge(b, "alice", "t", 2), "session");
  EXPECT_EQ(charge(b, "bob", "t", 3), "ok");
  EXPECT_EQ(charge(b, "", "t", 4), "ok");
  EXPECT_EQ(charge(b, "", "u", 5), "session");
  EXPECT_EQ(charge(b, "Alice", "t", 6), "ok");  // subjects compare exactly
  // A refused first charge still creates the entry.
  PrincipalBudgets none({.session_cap = 0});
  EXPECT_EQ(charge(none, "carol", "t", 1), "session");
  ASSERT_NE(none.usage("carol"), nullptr);
  EXPECT_EQ(none.usage("carol")->session_calls, 0u);
}

TEST(Budget, ClockJumpingBackDoesNotReopenTheWindow) {
  PrincipalBudgets b({.rate_limit = 1});
  EXPECT_EQ(charge(b, "p", "t", 1000), "ok");
  EXPECT_EQ(charge(b, "p", "t", 10), "rate");
  EXPECT_EQ(charge(b, "p", "t", 1060), "ok");
}

TEST(Budget, WindowEndSaturates) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  PrincipalBudgets b({.rate_limit = 1});
  EXPECT_EQ(charge(b, "p", "t", kMax - 10), "ok");
  EXPECT_EQ(charge(b, "p", "t", kMax - 1), "rate");
}

TEST(Budget, WithoutLimitsChargingOnlyCounts) {
  PrincipalBudgets b({});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(charge(b, "p", "t", 7), "ok");
  EXPECT_EQ(b.usage("p")->session_calls, 1000u);
  EXPECT_EQ(b.usage("p")->window_calls, 1000u);
}

}  // namespace
}  // namespace tarv
