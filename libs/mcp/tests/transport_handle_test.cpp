/*
 * Checks two promises of TransportHandle: sends through one handle never overlap, and a send does
 * not wait for a pending receive. Each test hands a fake transport to a handle, drives it from
 * coroutines and reads the fake's counters once the executor has run out of work. The handle owns
 * the transport, so the raw pointer a test keeps is valid only while the handle lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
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
    // fetch_add returns the count before the addition, so anything but 0 means that another send
    // has entered and not yet left. With one send inside, a second one reads 1 and is counted as
    // an overlap.
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    for (int i = 0; i < 3; ++i) {
      // Each post suspends the send and resumes it through the executor, possibly on another
      // thread, which gives the other senders three chances to get in.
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
  // Taken before ownership moves into the handle, as owned is empty afterwards.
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
  // Waits until all eight senders have finished, so the counters are final: 8 times 50 makes 400
  // sends.
  pool.join();
  EXPECT_EQ(transport->sent.load(), kSenders * kEach);
  EXPECT_EQ(transport->overlaps.load(), 0);
}

// A transport whose peer sends nothing: `recv` waits until the test lets it go.
class SilentPeer final : public Transport {
 public:
  explicit SilentPeer(boost::asio::any_io_executor ex) : release(std::move(ex)) {}
  boost::asio::steady_timer release;
  std::atomic<int> sent{0};
  boost::asio::awaitable<RecvResult> recv() override {
    // This expiry is never reached, so only cancelling the timer ends the wait. The as_tuple form
    // returns the cancellation as a value instead of throwing it, and recv then reports the end of
    // input.
    release.expires_at(boost::asio::steady_timer::time_point::max());
    (void)co_await release.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return std::optional<Frame>{};
  }
  boost::asio::awaitable<SendResult> send(Frame) override {
    sent.fetch_add(1);
    co_return SendResult{};
  }
};

TEST(TransportHandle, AnAnswerNeverWaitsForThePeersNextFrame) {
  boost::asio::io_context io;
  auto owned = std::make_unique<SilentPeer>(io.get_executor());
  SilentPeer* transport = owned.get();
  auto handle = std::make_shared<TransportHandle>(io.get_executor(), std::move(owned));
  bool received = false;
  bool sent_while_waiting = false;
  // Should the send wait for the receive, the peer speaks after two seconds.
  boost::asio::steady_timer backstop(io, std::chrono::seconds(2));
  // The error code is ignored on purpose: the handler runs both when the two seconds pass and when
  // the timer is cancelled, and releases the receive either way. Otherwise io.run would not
  // return.
  backstop.async_wait([transport](boost::system::error_code) { transport->release.cancel(); });
  // Spawned before the sender, so that the receive is already pending when the send begins.
  boost::asio::co_spawn(
      io,
      [handle, &received]() -> boost::asio::awaitable<void> {
        (void)co_await handle->recv();
        received = true;
      },
      boost::asio::detached);
  boost::asio::co_spawn(
      io,
      [handle, transport, &received, &sent_while_waiting,
       &backstop]() -> boost::asio::awaitable<void> {
        Frame frame = Frame::result(std::int64_t{1}, nullptr);
        (void)co_await handle->send(std::move(frame));
        // If the send had been held back until the backstop released the receive, received would
        // be true by now.
        sent_while_waiting = !received;
        // Runs the backstop's handler early, so a passing test does not last the full two seconds.
        backstop.cancel();
      },
      boost::asio::detached);
  io.run();
  EXPECT_TRUE(sent_while_waiting);
  EXPECT_EQ(transport->sent.load(), 1);
}

}  // namespace
}  // namespace fenk_mcp
