#pragma once
// The two bounded frame channels of one HTTP+SSE session: posted frames in, frames for
// the event stream out.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "fenk_mcp/frame.h"
#include "wake_signal.h"

namespace fenk_mcp::transport::http_sse {

/// Both channels of one session, each holding at most `kCapacity` frames, with the
/// liveness of their three users: the slot that posts frames in, the session's
/// transport, and the event stream. Each user marks its own end gone exactly once.
/// Safe from any thread; the waiting operations must run on a strand.
class SsePipe {
 public:
  static constexpr std::size_t kCapacity = 32;

  /// A posted frame, or the fault of a posted text that the session answers by its id.
  using Incoming = std::expected<Frame, FrameFault>;

  enum class Posted { queued, closed };
  /// Queues a posted frame, waiting for room; `closed` once the session has stopped
  /// receiving.
  boost::asio::awaitable<Posted> post(Incoming frame);

  /// The session's next posted frame; none once the slot has let go of the session or
  /// the event stream has gone (nobody could see an answer any more).
  boost::asio::awaitable<std::optional<Incoming>> recv();
  /// Queues a frame for the event stream, waiting for room; false once the stream has gone.
  boost::asio::awaitable<bool> send(Frame frame);

  /// The next piece of the event stream: the queued frames as
  /// "event: message\ndata: ...\n\n" events,
  /// ": keep-alive\n\n" after `keep_alive` without any, none once the session has ended
  /// and everything queued was taken, or when the waiting task is cancelled.
  boost::asio::awaitable<std::optional<std::string>> next_events(
      std::chrono::steady_clock::duration keep_alive);

  void slot_released();
  void session_ended();
  void stream_gone();

 private:
  void changed() { signal_.notify_all(); }

  std::mutex mu_;
  std::deque<Incoming> inbound_;
  std::deque<Frame> outbound_;
  bool slot_held_ = true;
  bool session_alive_ = true;
  bool stream_alive_ = true;
  WakeSignal signal_;
};

}  // namespace fenk_mcp::transport::http_sse
