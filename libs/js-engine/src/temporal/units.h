#pragma once
// The units, rounding modes and overflow behaviours that every Temporal rounding,
// difference and field regulation uses.

#include <cstdint>
#include <optional>
#include <string_view>

#include "temporal/i128.h"

namespace fenk_js_engine::temporal {

/// A Temporal unit. The order is the comparison order: a smaller value is a larger unit,
/// so `Unit::year < Unit::month`. Year to day are date units, hour to nanosecond time units,
/// year, month and week calendar units (no fixed length).
class Unit {
 public:
  enum Value : uint8_t {
    year,
    month,
    week,
    day,
    hour,
    minute,
    second,
    millisecond,
    microsecond,
    nanosecond,
  };
  constexpr Unit(Value v) : v_(v) {}  // NOLINT: a unit is its value
  constexpr operator Value() const { return v_; }

  /// The unit a script names, singular or plural, matched byte for byte; none otherwise.
  static std::optional<Unit> from_name(std::string_view text);

  /// The position in the order, 0 (year) to 9 (nanosecond).
  constexpr int ordinal() const { return v_; }
  /// True for year, month and week.
  constexpr bool is_calendar() const { return v_ <= week; }
  /// True for year to day.
  constexpr bool is_date() const { return v_ <= day; }
  /// True for hour to nanosecond.
  constexpr bool is_time() const { return v_ >= hour; }

 private:
  Value v_;
};

/// The larger of two units (the one with the smaller ordinal).
constexpr Unit larger_of_two_units(Unit a, Unit b) { return a <= b ? a : b; }

/// Nanoseconds in one day.
inline constexpr int64_t kNsPerDay = 86'400'000'000'000;

/// The length of day or a time unit in nanoseconds; 0 for year, month and week.
constexpr int64_t unit_length_ns(Unit u) {
  switch (u) {
    case Unit::day:
      return kNsPerDay;
    case Unit::hour:
      return 3'600'000'000'000;
    case Unit::minute:
      return 60'000'000'000;
    case Unit::second:
      return 1'000'000'000;
    case Unit::millisecond:
      return 1'000'000;
    case Unit::microsecond:
      return 1'000;
    case Unit::nanosecond:
      return 1;
    default:
      return 0;
  }
}

/// How a value is rounded to a multiple of an increment.
class RoundingMode {
 public:
  enum Value : uint8_t {
    ceil,
    floor,
    expand,
    trunc,
    half_ceil,
    half_floor,
    half_expand,
    half_trunc,
    half_even,
  };
  constexpr RoundingMode(Value v) : v_(v) {}  // NOLINT: a mode is its value
  constexpr operator Value() const { return v_; }

  /// The mode a script names ("ceil" ... "halfEven"), matched byte for byte; none otherwise.
  static std::optional<RoundingMode> from_name(std::string_view text);

 private:
  Value v_;
};

/// How a rounding mode acts on a magnitude once the sign of the value is known.
enum class UnsignedRoundingMode : uint8_t { zero, infinity, half_zero, half_infinity, half_even };

/// The unsigned mode of `mode` for a negative or a non-negative value.
UnsignedRoundingMode get_unsigned_rounding_mode(RoundingMode mode, bool negative);

/// Chooses between q (the magnitude rounded down) and q + 1 for a magnitude that lies
/// `num / den` of the way from q to q + 1 (0 <= num < den): true means q + 1. `q_odd` is
/// whether q is odd, for half-even.
bool rounds_up(UnsignedRoundingMode mode, u128 num, u128 den, bool q_odd);

/// What an out-of-range calendar field does: clamp it, or refuse it.
enum class TemporalOverflow : uint8_t { constrain, reject };

}  // namespace fenk_js_engine::temporal
