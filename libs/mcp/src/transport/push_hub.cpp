/*
 * Numbers and buffers a session's notifications and turns them into event-stream text. A push
 * stores its event under the mutex and then wakes the stream, which copies out everything above
 * the last id it sent. A stream opened with an older id therefore gets a replay of whatever is
 * still buffered.
 */
#include "push_hub.h"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>

namespace fenk_mcp::transport::streamable_http {

std::uint64_t PushHub::push(std::string data) {
  std::uint64_t id;
  {
    std::lock_guard lock(mu_);
    // Numbered under the same lock as the append, so buffer order is id order. After 300 pushes
    // the buffer holds ids 45 to 300.
    id = next_id_++;
    events_.push_back(PushEvent{id, std::move(data)});
    while (events_.size() > kCapacity) events_.pop_front();
  }
  signal_.notify_all();
  return id;
}

// The exchange tests and claims in one step, so two racing callers cannot both win.
bool PushHub::try_open_get() { return !get_open_.exchange(true); }

void PushHub::close_get() { get_open_.store(false); }

std::vector<PushEvent> PushHub::since(std::uint64_t last_id) const {
  std::lock_guard lock(mu_);
  std::vector<PushEvent> out;
  for (const auto& e : events_) {
    if (e.id > last_id) out.push_back(e);
  }
  return out;
}

boost::asio::awaitable<std::string> SseState::next(std::chrono::steady_clock::duration keep_alive) {
  auto ex = co_await boost::asio::this_coro::executor;
  for (;;) {
    // Subscribe before reading, so a push between the read and the wait still wakes us.
    auto ticket = hub_->signal().subscribe(ex);
    auto events = hub_->since(last_id_);
    if (!events.empty()) {
      std::string chunk;
      for (const auto& e : events) chunk += fmt::format("id: {}\ndata: {}\n\n", e.id, e.data);
      last_id_ = events.back().id;
      co_return chunk;
    }
    switch (co_await ticket->wait(keep_alive)) {
      case WakeSignal::Ticket::Woken::signalled:
        continue;
      case WakeSignal::Ticket::Woken::timed_out:
        co_return ": keep-alive\n\n";
      case WakeSignal::Ticket::Woken::cancelled:
        co_return std::string();
    }
  }
}

}  // namespace fenk_mcp::transport::streamable_http
