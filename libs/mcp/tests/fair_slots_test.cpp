#include "fenk_mcp/fair_slots.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <vector>

namespace fenk_mcp {
namespace {

namespace asio = boost::asio;

// At capacity a caller waits its turn without a slot; one cancelled while it waits leaves
// without ever holding one, and a slot given back goes to the first caller still waiting.
TEST(FairSlots, CallersWaitInTurnAndACancelledOneNeverHoldsASlot) {
  asio::io_context io;
  auto slots = std::make_shared<FairSlots>(1);
  auto cancel_b = std::make_shared<CancelSignal>();
  std::optional<FairSlots::Slot> a, c;
  std::optional<bool> b_got, c_got;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        a = co_await slots->acquire(std::make_shared<CancelSignal>());
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto got = co_await slots->acquire(cancel_b);
        b_got = got.has_value();
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        c = co_await slots->acquire(std::make_shared<CancelSignal>());
        c_got = c.has_value();
      },
      asio::detached);
  io.poll();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(b_got, std::nullopt);
  EXPECT_EQ(c_got, std::nullopt);
  EXPECT_EQ(slots->held(), 1u);

  cancel_b->cancel();
  io.restart();
  io.poll();
  EXPECT_EQ(b_got, false);
  EXPECT_EQ(c_got, std::nullopt);

  a.reset();
  io.restart();
  io.poll();
  EXPECT_EQ(c_got, true);
  EXPECT_EQ(slots->held(), 1u);
  c.reset();
  EXPECT_EQ(slots->held(), 0u);

  // A caller cancelled before it asks gets nothing, even with room.
  auto cancelled = std::make_shared<CancelSignal>();
  cancelled->cancel();
  std::optional<bool> late;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto got = co_await slots->acquire(cancelled);
        late = got.has_value();
      },
      asio::detached);
  io.restart();
  io.run();
  EXPECT_EQ(late, false);
  EXPECT_EQ(slots->held(), 0u);
}

// Closing drops every waiting caller at once, even one whose turn would come next, turns
// away later callers, and keeps a slot given back from being handed on.
TEST(FairSlots, CloseDropsEveryWaiterAndHandsNoSlotOn) {
  asio::io_context io;
  auto slots = std::make_shared<FairSlots>(1);
  std::optional<FairSlots::Slot> a;
  std::vector<std::optional<bool>> waited(2);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        a = co_await slots->acquire(std::make_shared<CancelSignal>());
      },
      asio::detached);
  for (auto& got : waited) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          got = (co_await slots->acquire(std::make_shared<CancelSignal>())).has_value();
        },
        asio::detached);
  }
  io.poll();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(waited[0], std::nullopt);

  slots->close();
  a.reset();
  EXPECT_EQ(slots->held(), 0u);
  io.restart();
  io.poll();
  EXPECT_EQ(waited[0], false);
  EXPECT_EQ(waited[1], false);
  EXPECT_EQ(slots->held(), 0u);

  std::optional<bool> late;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        late = (co_await slots->acquire(std::make_shared<CancelSignal>())).has_value();
      },
      asio::detached);
  io.restart();
  io.run();
  EXPECT_EQ(late, false);
}

}  // namespace
}  // namespace fenk_mcp
