#include "transport/connection_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fenk_mcp::transport::http {
namespace {

TEST(ConnectionTable, CapLeavesMostDescriptorsToTheRestOfTheServer) {
  struct Case {
    std::uint64_t limit;
    std::size_t cap;
  } cases[] = {
      {0, 8},
      {64, 8},
      {96, 8},
      {256, 48},
      {1024, 240},
      {20000, 4984},
      {1048576, 262128},
      {std::numeric_limits<std::uint64_t>::max(), ((std::uint64_t{1} << 30) - 64) / 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connection_cap_for(c.limit), c.cap) << c.limit;
    // Every connection with its call's descriptors, and the fixed ones, stay within it.
    if (c.limit >= 96) {
      EXPECT_LE(c.cap * kDescriptorsPerConnection + kFixedDescriptors, c.limit) << c.limit;
    }
  }
  EXPECT_GE(default_connection_cap(), 8u);
}

/// Admits connections named by their index and records which ones were displaced.
struct Harness {
  explicit Harness(std::size_t cap) : table(ConnectionTable::create(cap)) {}
  bool admit() {
    std::size_t index = slots.size();
    auto slot = table->admit([this, index] { displaced.push_back(index); });
    if (!slot) return false;
    slots.push_back(std::move(slot));
    return true;
  }
  std::shared_ptr<ConnectionTable> table;
  std::vector<std::unique_ptr<ConnectionTable::Slot>> slots;
  std::vector<std::size_t> displaced;
};

TEST(ConnectionTable, AtTheCapTheLongestWaitingIdleConnectionGivesWay) {
  Harness h(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.admit());
  EXPECT_TRUE(h.displaced.empty());
  EXPECT_EQ(h.table->held(), 3u);

  // 0 carries a request; 1 is the longest waiting without one.
  ASSERT_TRUE(h.slots[0]->begin_request());
  ASSERT_TRUE(h.admit());  // 3
  EXPECT_EQ(h.displaced, (std::vector<std::size_t>{1}));
  // A displaced connection may not start the request it was reading.
  EXPECT_FALSE(h.slots[1]->begin_request());
  h.slots[1]->end_request();  // no effect: it is gone

  // 0 answered: it waits again, as the newest.
  h.slots[0]->end_request();
  ASSERT_TRUE(h.admit());  // 4 displaces 2
  ASSERT_TRUE(h.admit());  // 5 displaces 3
  ASSERT_TRUE(h.admit());  // 6 displaces 0
  EXPECT_EQ(h.displaced, (std::vector<std::size_t>{1, 2, 3, 0}));
  EXPECT_EQ(h.table->held(), 3u);

  // Dropping displaced connections does not give their places back twice.
  h.slots[1].reset();
  h.slots[2].reset();
  EXPECT_EQ(h.table->held(), 3u);
  // Dropping a held one does.
  h.slots[6].reset();
  EXPECT_EQ(h.table->held(), 2u);
  ASSERT_TRUE(h.admit());  // 7
  EXPECT_EQ(h.displaced.size(), 4u);
}

TEST(ConnectionTable, ConnectionsWithARequestInProgressAreNeverDisplaced) {
  Harness h(2);
  ASSERT_TRUE(h.admit());
  ASSERT_TRUE(h.admit());
  ASSERT_TRUE(h.slots[0]->begin_request());
  ASSERT_TRUE(h.slots[1]->begin_request());
  EXPECT_FALSE(h.admit());
  EXPECT_FALSE(h.admit());
  EXPECT_TRUE(h.displaced.empty());
  EXPECT_EQ(h.table->held(), 2u);

  // One answered: the next newcomer takes its place, not the other's.
  h.slots[1]->end_request();
  ASSERT_TRUE(h.admit());
  EXPECT_EQ(h.displaced, (std::vector<std::size_t>{1}));
  h.slots.clear();
  EXPECT_EQ(h.table->held(), 0u);
}

}  // namespace
}  // namespace fenk_mcp::transport::http
