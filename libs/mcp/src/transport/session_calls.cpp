#include "session_calls.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

namespace fenk_mcp::transport::streamable_http {

namespace asio = boost::asio;

/// A call waiting for a slot. `granted` and `queued` are guarded by the owner's mutex; the
/// timer is only touched on its own executor.
struct SessionCalls::Call::Waiter {
  explicit Waiter(asio::any_io_executor ex)
      : timer(std::move(ex), asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  bool granted = false;
  bool queued = true;

  static void wake(const std::shared_ptr<Waiter>& w) {
    asio::post(w->timer.get_executor(), [w] { w->timer.cancel(); });
  }
};

SessionCalls::Call::Call(std::shared_ptr<SessionCalls> owner, RequestId id,
                         std::shared_ptr<CancelSignal> cancel)
    : owner_(std::move(owner)), id_(std::move(id)), cancel_(std::move(cancel)) {}

SessionCalls::Call::~Call() {
  {
    std::lock_guard lock(owner_->mu_);
    for (auto [it, end] = owner_->open_.equal_range(id_); it != end; ++it) {
      if (it->second.lock() == cancel_) {
        owner_->open_.erase(it);
        break;
      }
    }
  }
  if (running_) owner_->release();
}

std::unique_ptr<SessionCalls::Call> SessionCalls::open(const RequestId& id,
                                                       std::shared_ptr<CancelSignal> client_gone) {
  auto cancel = CancelSignal::linked({ended_, std::move(client_gone)});
  {
    std::lock_guard lock(mu_);
    open_.emplace(id, cancel);
  }
  return std::unique_ptr<Call>(new Call(shared_from_this(), id, std::move(cancel)));
}

asio::awaitable<bool> SessionCalls::admit(Call& call) {
  auto waiter = std::make_shared<Call::Waiter>(co_await asio::this_coro::executor);
  {
    std::lock_guard lock(mu_);
    if (closed_ || call.cancel_->cancelled()) co_return false;
    if (running_ < kMaxRunning && waiting_.empty()) {
      ++running_;
      call.running_ = true;
      co_return true;
    }
    waiting_.push_back(waiter);
  }
  // A cancellation takes the call out of the queue and wakes it.
  std::weak_ptr<SessionCalls> weak_owner = weak_from_this();
  std::weak_ptr<Call::Waiter> weak_waiter = waiter;
  auto leave = call.cancel_->on_cancel([weak_owner, weak_waiter] {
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
    Call::Waiter::wake(w);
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
  if (granted) call.running_ = true;
  if (granted && call.cancel_->cancelled()) {
    call.running_ = false;
    release();
    granted = false;
  }
  co_return granted;
}

void SessionCalls::release() {
  std::shared_ptr<Call::Waiter> next;
  {
    std::lock_guard lock(mu_);
    --running_;
    if (!closed_ && !waiting_.empty()) {
      next = std::move(waiting_.front());
      waiting_.pop_front();
      next->queued = false;
      next->granted = true;
      ++running_;
    }
  }
  if (next) Call::Waiter::wake(next);
}

void SessionCalls::cancel(const RequestId& id) {
  std::vector<std::shared_ptr<CancelSignal>> named;
  {
    std::lock_guard lock(mu_);
    for (auto [it, end] = open_.equal_range(id); it != end; ++it) {
      if (auto c = it->second.lock()) named.push_back(std::move(c));
    }
  }
  for (auto& c : named) c->cancel();
}

void SessionCalls::end() {
  // Every waiting call leaves the queue at once, before any running call can end and
  // hand its slot on; only then are the calls cancelled one by one.
  std::deque<std::shared_ptr<Call::Waiter>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& w : waiting_) w->queued = false;
    dropped.swap(waiting_);
  }
  for (auto& w : dropped) Call::Waiter::wake(w);
  ended_->cancel();
}

bool SessionCalls::busy() const {
  std::lock_guard lock(mu_);
  return !open_.empty();
}

}  // namespace fenk_mcp::transport::streamable_http
