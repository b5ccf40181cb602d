#pragma once
// The push buffer of one Streamable HTTP session and the event stream that drains it.

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wake_signal.h"

namespace fenk_mcp::transport::streamable_http {

/// One buffered server-sent event: its id within the hub and the compact JSON text of
/// the notification frame it carries.
struct PushEvent {
  std::uint64_t id = 0;
  std::string data;
};

/// The notifications pushed to one session: the newest `kCapacity` events with
/// increasing ids starting at 1, the claim on the session's single event stream, and
/// the signal that wakes that stream. Safe to use from any thread.
class PushHub {
 public:
  static constexpr std::size_t kCapacity = 256;

  /// Appends an event with the next id, drops the oldest beyond the capacity and wakes
  /// the waiting stream. Never suspends. Returns the new event's id.
  std::uint64_t push(std::string data);
  /// Claims the stream slot; true when it was free.
  bool try_open_get();
  /// Frees the stream slot.
  void close_get();
  /// Whether a stream holds the slot now. Takes no lock, so the session table may ask
  /// while it holds its own.
  bool stream_open() const { return get_open_.load(); }
  /// Copies of the buffered events whose id is above `last_id`, oldest first.
  std::vector<PushEvent> since(std::uint64_t last_id) const;
  /// The signal that `push` fires.
  WakeSignal& signal() { return signal_; }

 private:
  mutable std::mutex mu_;
  std::deque<PushEvent> events_;
  std::uint64_t next_id_ = 1;
  std::atomic<bool> get_open_ = false;
  WakeSignal signal_;
};

/// The position of one open event stream on a hub. It holds the hub's stream slot and
/// frees it when destroyed.
class SseState {
 public:
  /// Takes over a slot already claimed with `try_open_get`.
  SseState(std::shared_ptr<PushHub> hub, std::uint64_t last_id)
      : hub_(std::move(hub)), last_id_(last_id) {}
  SseState(const SseState&) = delete;
  SseState& operator=(const SseState&) = delete;
  ~SseState() { hub_->close_get(); }

  std::uint64_t last_id() const { return last_id_; }

  /// The next chunk of the event stream: every event above the last one sent, as
  /// "id: N\ndata: ...\n\n" records in one chunk, or ": keep-alive\n\n" after
  /// `keep_alive` without news. Empty text when the waiting task was cancelled.
  boost::asio::awaitable<std::string> next(
      std::chrono::steady_clock::duration keep_alive = std::chrono::seconds(20));

 private:
  std::shared_ptr<PushHub> hub_;
  std::uint64_t last_id_;
};

}  // namespace fenk_mcp::transport::streamable_http
