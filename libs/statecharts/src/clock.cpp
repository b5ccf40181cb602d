/*
 * Holds a time reading in milliseconds that callers move by hand: advance adds to it, set_to
 * replaces it and may go backwards, and clone copies the current reading into a separate clock.
 */
#include "fenk_statecharts/clock.h"

#include <fmt/format.h>

namespace fenk_statecharts::clock {

std::string ManualClock::debug_text() const {
  return fmt::format("ManualClock {{ now_ms: {} }}", now_ms_);
}

std::expected<void, std::string> ManualClock::advance(std::uint64_t ms) {
  now_ms_ = saturating_add(now_ms_, ms);
  return {};
}

std::expected<void, std::string> ManualClock::set_to(std::uint64_t ms) {
  now_ms_ = ms;
  return {};
}

std::unique_ptr<Clock> ManualClock::clone() const { return std::make_unique<ManualClock>(now_ms_); }

}  // namespace fenk_statecharts::clock
