#pragma once
// Time as a session sees it, and the sends that wait for it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "fenk_statecharts/event.h"

namespace fenk_statecharts::clock {

/// A session's time source. The engine only reads it; callers move it. A session owns
/// exactly one clock.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Diagnostic text of the clock and its reading.
  virtual std::string debug_text() const = 0;
  /// The current time in milliseconds.
  virtual std::uint64_t now_ms() const = 0;
  /// Moves the clock forward by `ms`.
  virtual std::expected<void, std::string> advance(std::uint64_t ms) = 0;
  /// Sets the clock to `ms`, also backwards.
  virtual std::expected<void, std::string> set_to(std::uint64_t ms) = 0;
  /// An independent copy of the clock, or null when it cannot be copied; used when a
  /// whole session is copied.
  virtual std::unique_ptr<Clock> clone() const = 0;
};

/// A clock that moves only when told to: starts at 0 ms, `advance` saturates at the
/// largest 64-bit value, `set_to` stores any value; neither ever fails.
class ManualClock final : public Clock {
 public:
  ManualClock() = default;
  explicit ManualClock(std::uint64_t now) : now_ms_(now) {}
  /// "ManualClock { now_ms: N }".
  std::string debug_text() const override;
  std::uint64_t now_ms() const override { return now_ms_; }
  std::expected<void, std::string> advance(std::uint64_t ms) override;
  std::expected<void, std::string> set_to(std::uint64_t ms) override;
  std::unique_ptr<Clock> clone() const override;

 private:
  std::uint64_t now_ms_ = 0;
};

/// A send handed to the scheduler: the event, its send id and its delay.
struct ScheduledSend {
  event::Event event;
  std::string sendid;
  std::uint64_t delay_ms = 0;
};

/// A delayed send waiting for its due time on the session clock; `to_parent` when it
/// is addressed to the parent session rather than this session's external queue.
struct PendingSend {
  event::Event event;
  std::string sendid;
  std::uint64_t due_ms = 0;
  bool to_parent = false;
};

/// `a + b`, saturating at the largest 64-bit value.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a + b < a ? UINT64_MAX : a + b;
}

}  // namespace fenk_statecharts::clock
