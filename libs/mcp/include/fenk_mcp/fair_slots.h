#pragma once
// A bounded number of slots shared by coroutines, handed out in the order they were asked
// for, whose waiters hold no thread and give up their place when their work is cancelled.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "fenk_mcp/cancel.h"

namespace fenk_mcp {

/// At most `capacity` slots are held at once; later callers wait first come first served,
/// on their own executor (a strand) and without holding a thread. A caller whose
/// cancellation fires while it waits leaves the queue without a slot; one granted a slot
/// just as it was cancelled hands it on. Safe from any thread; owned by a shared pointer.
class FairSlots : public std::enable_shared_from_this<FairSlots> {
 public:
  /// A held slot; dropping it hands the slot to the first caller still waiting.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : owner_(std::move(other.owner_)) {}
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();

   private:
    friend class FairSlots;
    explicit Slot(std::shared_ptr<FairSlots> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<FairSlots> owner_;
  };

  /// A capacity of 0 counts as 1.
  explicit FairSlots(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  /// Waits for a slot; none when `cancel` fired first, the waiting task was cancelled, or
  /// the slots were closed.
  boost::asio::awaitable<std::optional<Slot>> acquire(std::shared_ptr<CancelSignal> cancel);

  /// Every caller waiting now leaves at once without a slot, later callers get none, and a
  /// slot given back is not handed on. Held slots stay held until dropped.
  void close();

  /// The slots held now.
  std::size_t held() const;

 private:
  struct Waiter;
  void release();

  const std::size_t capacity_;
  mutable std::mutex mu_;
  bool closed_ = false;
  std::size_t held_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace fenk_mcp
