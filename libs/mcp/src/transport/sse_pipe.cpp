/*
 * Moves frames between the tasks of one session through two bounded queues that share one mutex
 * and one signal. Each waiting operation loops: it takes a ticket, tests the state under the lock,
 * and suspends only if it cannot proceed. A wake-up says only that something changed, perhaps in
 * the other queue, so the state is tested again each time.
 */
#include "sse_pipe.h"

#include <boost/asio/this_coro.hpp>

namespace fenk_mcp::transport::http_sse {

namespace asio = boost::asio;
using Woken = WakeSignal::Ticket::Woken;

asio::awaitable<SsePipe::Posted> SsePipe::post(Incoming frame) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    // Subscribed before the test, so a change that lands between the test and the wait still wakes
    // this task.
    auto ticket = signal_.subscribe(ex);
    {
      std::lock_guard lock(mu_);
      if (!session_alive_) co_return Posted::closed;
      if (inbound_.size() < kCapacity) {
        // Moved from only once there is room, so the frame is intact on every retry.
        inbound_.push_back(std::move(frame));
        break;
      }
    }
    if (co_await ticket->wait(std::nullopt) == Woken::cancelled) co_return Posted::closed;
  }
  changed();
  co_return Posted::queued;
}

asio::awaitable<std::optional<SsePipe::Incoming>> SsePipe::recv() {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto ticket = signal_.subscribe(ex);
    std::optional<Incoming> frame;
    {
      std::lock_guard lock(mu_);
      // Queued frames come before the end: the liveness flags count only once the queue is empty.
      if (!inbound_.empty()) {
        frame = std::move(inbound_.front());
        inbound_.pop_front();
      } else if (!slot_held_ || !stream_alive_) {
        co_return std::nullopt;
      }
    }
    if (frame) {
      // Taking a frame made room, which a waiting `post` may need.
      changed();
      co_return frame;
    }
    if (co_await ticket->wait(std::nullopt) == Woken::cancelled) co_return std::nullopt;
  }
}

asio::awaitable<bool> SsePipe::send(Frame frame) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto ticket = signal_.subscribe(ex);
    {
      std::lock_guard lock(mu_);
      if (!stream_alive_) co_return false;
      if (outbound_.size() < kCapacity) {
        outbound_.push_back(std::move(frame));
        break;
      }
    }
    if (co_await ticket->wait(std::nullopt) == Woken::cancelled) co_return false;
  }
  changed();
  co_return true;
}

asio::awaitable<std::optional<std::string>> SsePipe::next_events(
    std::chrono::steady_clock::duration keep_alive) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto ticket = signal_.subscribe(ex);
    std::deque<Frame> frames;
    {
      std::lock_guard lock(mu_);
      // Both conditions are needed, so that a session's last answers are still sent after it has
      // ended.
      if (outbound_.empty() && !session_alive_) co_return std::nullopt;
      // Takes the whole queue at once, which keeps the text building below outside the lock.
      frames.swap(outbound_);
    }
    if (!frames.empty()) {
      changed();
      std::string chunk;
      for (const auto& f : frames) {
        // Named, although "message" is the type an unnamed event has: some clients only
        // listen for named events.
        chunk += "event: message\ndata: ";
        chunk += Frame::serialise(f);
        chunk += "\n\n";
      }
      co_return chunk;
    }
    switch (co_await ticket->wait(keep_alive)) {
      case Woken::signalled:
        continue;
      case Woken::timed_out:
        co_return ": keep-alive\n\n";
      case Woken::cancelled:
        co_return std::nullopt;
    }
  }
}

void SsePipe::slot_released() {
  {
    std::lock_guard lock(mu_);
    slot_held_ = false;
  }
  changed();
}

void SsePipe::session_ended() {
  {
    std::lock_guard lock(mu_);
    session_alive_ = false;
    // Nobody will receive these any more; posters waiting for room wake and get `closed`.
    inbound_.clear();
  }
  changed();
}

void SsePipe::stream_gone() {
  {
    std::lock_guard lock(mu_);
    stream_alive_ = false;
    // Unsent frames have no reader left; a waiting `send` wakes and returns false.
    outbound_.clear();
  }
  changed();
}

}  // namespace fenk_mcp::transport::http_sse
