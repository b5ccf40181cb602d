#pragma once
// Room for the tool calls that may wait on the outside (a shell command, an operator, a
// remote host, a script): together they never take every thread of the blocking pool, so
// a file call of any session always finds one.

#include <fenk_mcp/cancel.h>

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tarv::server {

/// At most `capacity` slots are held at once; later callers wait first come first served,
/// on their own executor (a strand) and without holding a thread. A caller whose
/// cancellation fires while it waits leaves the queue without a slot. Safe from any thread.
class LongCallSlots : public std::enable_shared_from_this<LongCallSlots> {
 public:
  /// A held slot; dropping it hands the slot to the first caller still waiting.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : owner_(std::move(other.owner_)) {}
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    ~Slot();

   private:
    friend class LongCallSlots;
    explicit Slot(std::shared_ptr<LongCallSlots> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<LongCallSlots> owner_;
  };

  explicit LongCallSlots(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  /// Waits for a slot; none when `cancel` fired first, or the waiting task was cancelled.
  boost::asio::awaitable<std::optional<Slot>> acquire(
      std::shared_ptr<fenk_mcp::CancelSignal> cancel);

  /// The slots held now.
  std::size_t held() const;

 private:
  struct Waiter;
  void release();

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::size_t held_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace tarv::server
