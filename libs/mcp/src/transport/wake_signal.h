#pragma once
// A wake-up signal for tasks that wait on shared state guarded by an ordinary mutex.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace fenk_mcp::transport {

/// Wakes every task that subscribed before `notify_all` at once, and keeps no pending
/// wake-up for tasks that subscribe later. A waiter subscribes first and reads the shared
/// state second, so a change made after its subscription always wakes it.
class WakeSignal {
 public:
  /// One subscription. Waited on by a single task running on the executor it was made
  /// with; that executor must be a strand (or single-threaded), since the wake-up is
  /// delivered there.
  class Ticket {
   public:
    enum class Woken { signalled, timed_out, cancelled };
    explicit Ticket(boost::asio::any_io_executor ex) : timer_(std::move(ex)) {}
    /// Waits until the signal fires, `timeout` passes (never when absent), or the
    /// waiting task is cancelled.
    boost::asio::awaitable<Woken> wait(std::optional<std::chrono::steady_clock::duration> timeout);

   private:
    friend class WakeSignal;
    boost::asio::steady_timer timer_;
    bool fired_ = false;
  };

  /// Registers a waiter on `ex` (the executor of the task that will wait).
  std::shared_ptr<Ticket> subscribe(const boost::asio::any_io_executor& ex);
  /// Wakes every current subscriber; safe from any thread.
  void notify_all();

 private:
  std::mutex mu_;
  std::vector<std::weak_ptr<Ticket>> waiters_;
};

}  // namespace fenk_mcp::transport
