#include "gateway.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_dir.h"

namespace tarv {
namespace {

TEST(Gateway, RecordsFromManyThreadsKeepOneChain) {
  testing::TempDir dir;
  std::string path = dir.file("g.db");
  Gateway gw(Policy::deny_all(), AuditLog::open_inner(path, std::nullopt).value());
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&gw, t] {
      for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(gw.record(audit::Entry{audit::now_ms(), "t" + std::to_string(t), "deny",
                                           "denied", "tool_not_allowlisted", ""}));
      }
    });
  }
  threads.clear();
  EXPECT_TRUE(gw.check_writable());
  EXPECT_EQ(AuditLog::open_inner(path, std::nullopt).value().verify().value(), 100);
}

}  // namespace
}  // namespace tarv
