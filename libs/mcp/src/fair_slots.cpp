#include "fenk_mcp/fair_slots.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace fenk_mcp {

namespace asio = boost::asio;

/// A caller waiting for a slot. `granted` and `queued` are guarded by the owner's mutex;
/// the timer is only touched on its own executor.
struct FairSlots::Waiter {
  explicit Waiter(asio::any_io_executor ex)
      : timer(std::move(ex), asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  bool granted = false;
  bool queued = true;

  // Moving the expiry into the past also ends a wait that has not begun yet, where a
  // cancel of the timer would be lost.
  static void wake(const std::shared_ptr<Waiter>& w) {
    asio::post(w->timer.get_executor(),
               [w] { w->timer.expires_at(asio::steady_timer::time_point::min()); });
  }
};

FairSlots::Slot& FairSlots::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    if (owner_) owner_->release();
    owner_ = std::move(other.owner_);
  }
  return *this;
}

FairSlots::Slot::~Slot() {
  if (owner_) owner_->release();
}

asio::awaitable<std::optional<FairSlots::Slot>> FairSlots::acquire(
    std::shared_ptr<CancelSignal> cancel) {
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  {
    std::lock_guard lock(mu_);
    if (closed_ || cancel->cancelled()) co_return std::nullopt;
    if (held_ < capacity_ && waiting_.empty()) {
      ++held_;
      co_return Slot(shared_from_this());
    }
    waiting_.push_back(waiter);
  }
  // A cancellation takes the caller out of the queue and wakes it.
  std::weak_ptr<FairSlots> weak_owner = weak_from_this();
  std::weak_ptr<Waiter> weak_waiter = waiter;
  auto leave = cancel->on_cancel([weak_owner, weak_waiter] {
    auto owner = weak_owner.lock();
    auto w = weak_waiter.lock();
    if (!owner || !w) return;
    {
      std::lock_guard lock(owner->mu_);
      if (w->queued) {
        w->queued = false;
        std::erase(owner->waiting_, w);
      }
    }
    Waiter::wake(w);
  });
  (void)co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  bool granted;
  {
    std::lock_guard lock(mu_);
    if (waiter->queued) {
      // The waiting task itself was cancelled.
      waiter->queued = false;
      std::erase(waiting_, waiter);
    }
    granted = waiter->granted;
  }
  if (!granted) co_return std::nullopt;
  Slot slot(shared_from_this());
  // Cancelled just as the slot came: it goes on to the next caller.
  if (cancel->cancelled()) co_return std::nullopt;
  co_return std::optional<Slot>(std::move(slot));
}

void FairSlots::release() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mu_);
    --held_;
    if (!closed_ && !waiting_.empty()) {
      next = std::move(waiting_.front());
      waiting_.pop_front();
      next->queued = false;
      next->granted = true;
      ++held_;
    }
  }
  if (next) Waiter::wake(next);
}

void FairSlots::close() {
  std::deque<std::shared_ptr<Waiter>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& w : waiting_) w->queued = false;
    dropped.swap(waiting_);
  }
  for (auto& w : dropped) Waiter::wake(w);
}

std::size_t FairSlots::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

}  // namespace fenk_mcp
