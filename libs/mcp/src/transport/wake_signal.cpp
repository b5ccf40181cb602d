#include "wake_signal.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace fenk_mcp::transport {

namespace asio = boost::asio;

asio::awaitable<WakeSignal::Ticket::Woken> WakeSignal::Ticket::wait(
    std::optional<std::chrono::steady_clock::duration> timeout) {
  // `fired_` and the timer are only touched on this ticket's executor: the wake-up is
  // posted there, so it lands either before the wait starts or while it is pending.
  if (fired_) co_return Woken::signalled;
  if (timeout) {
    timer_.expires_after(*timeout);
  } else {
    timer_.expires_at(std::chrono::steady_clock::time_point::max());
  }
  auto [ec] = co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
  if (fired_) co_return Woken::signalled;
  if (!ec) co_return Woken::timed_out;
  co_return Woken::cancelled;
}

std::shared_ptr<WakeSignal::Ticket> WakeSignal::subscribe(const asio::any_io_executor& ex) {
  auto ticket = std::make_shared<Ticket>(ex);
  std::lock_guard lock(mu_);
  std::erase_if(waiters_, [](const auto& w) { return w.expired(); });
  waiters_.push_back(ticket);
  return ticket;
}

void WakeSignal::notify_all() {
  std::vector<std::weak_ptr<Ticket>> waiters;
  {
    std::lock_guard lock(mu_);
    waiters.swap(waiters_);
  }
  for (auto& w : waiters) {
    if (auto t = w.lock()) {
      asio::post(t->timer_.get_executor(), [t] {
        t->fired_ = true;
        t->timer_.cancel();
      });
    }
  }
}

}  // namespace fenk_mcp::transport
