#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "fenk_mcp/transport.h"

namespace fenk_mcp {
namespace {

// A transport whose send gives up its thread halfway, so that an unguarded second
// sender would overlap it.
class SlowTransport final : public Transport {
 public:
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> sent{0};

  boost::asio::awaitable<RecvResult> recv() override { co_return std::optional<Frame>{}; }
  boost::asio::awaitable<SendResult> send(Frame) override {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    for (int i = 0; i < 3; ++i) {
      co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                                 boost::asio::use_awaitable);
    }
    inside.fetch_sub(1);
    sent.fetch_add(1);
    co_return SendResult{};
  }
};

TEST(TransportHandle, SendsNeverOverlapAcrossThreads) {
  boost::asio::thread_pool pool(4);
  auto owned = std::make_unique<SlowTransport>();
  SlowTransport* transport = owned.get();
  auto handle = std::make_shared<TransportHandle>(pool.get_executor(), std::move(owned));
  constexpr int kSenders = 8, kEach = 50;
  for (int s = 0; s < kSenders; ++s) {
    boost::asio::co_spawn(
        pool,
        [handle]() -> boost::asio::awaitable<void> {
          for (int i = 0; i < kEach; ++i) {
            Frame frame = Frame::result(std::int64_t{i}, nullptr);
            (void)co_await handle->send(std::move(frame));
          }
        },
        boost::asio::detached);
  }
  pool.join();
  EXPECT_EQ(transport->sent.load(), kSenders * kEach);
  EXPECT_EQ(transport->overlaps.load(), 0);
}

}  // namespace
}  // namespace fenk_mcp
