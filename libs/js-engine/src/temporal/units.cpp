/*
 * Looks up units and rounding modes by name, and decides which way a rounding goes. The decision
 * takes two steps: get_unsigned_rounding_mode folds the value's sign into the mode, then rounds_up
 * picks between the two neighbouring magnitudes using integers alone.
 */
#include "temporal/units.h"

namespace fenk_js_engine::temporal {

std::optional<Unit> Unit::from_name(std::string_view text) {
  static constexpr struct {
    std::string_view singular;
    Unit unit;
  } kNames[] = {
      {"year", Unit::year},
      {"month", Unit::month},
      {"week", Unit::week},
      {"day", Unit::day},
      {"hour", Unit::hour},
      {"minute", Unit::minute},
      {"second", Unit::second},
      {"millisecond", Unit::millisecond},
      {"microsecond", Unit::microsecond},
      {"nanosecond", Unit::nanosecond},
  };
  std::string_view stem = text;
  // Only one "s" comes off, and no singular name ends in one: "days" matches as "day", while
  // "dayss" leaves "days" and fails.
  if (!stem.empty() && stem.back() == 's') stem.remove_suffix(1);
  for (const auto& n : kNames) {
    if (stem == n.singular) return n.unit;
  }
  return std::nullopt;
}

std::optional<RoundingMode> RoundingMode::from_name(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    RoundingMode mode;
  } kNames[] = {
      {"ceil", RoundingMode::ceil},
      {"floor", RoundingMode::floor},
      {"expand", RoundingMode::expand},
      {"trunc", RoundingMode::trunc},
      {"halfCeil", RoundingMode::half_ceil},
      {"halfFloor", RoundingMode::half_floor},
      {"halfExpand", RoundingMode::half_expand},
      {"halfTrunc", RoundingMode::half_trunc},
      {"halfEven", RoundingMode::half_even},
  };
  for (const auto& n : kNames) {
    if (text == n.name) return n.mode;
  }
  return std::nullopt;
}

UnsignedRoundingMode get_unsigned_rounding_mode(RoundingMode mode, bool negative) {
  using U = UnsignedRoundingMode;
  switch (mode) {
    case RoundingMode::ceil:
      return negative ? U::zero : U::infinity;
    case RoundingMode::floor:
      return negative ? U::infinity : U::zero;
    case RoundingMode::expand:
      return U::infinity;
    case RoundingMode::trunc:
      return U::zero;
    case RoundingMode::half_ceil:
      return negative ? U::half_zero : U::half_infinity;
    case RoundingMode::half_floor:
      return negative ? U::half_infinity : U::half_zero;
    case RoundingMode::half_expand:
      return U::half_infinity;
    case RoundingMode::half_trunc:
      return U::half_zero;
    case RoundingMode::half_even:
      return U::half_even;
  }
  return U::zero;
}

bool rounds_up(UnsignedRoundingMode mode, u128 num, u128 den, bool q_odd) {
  // An exact multiple must stay put; otherwise the infinity mode would push it up a whole step.
  if (num == 0) return false;
  switch (mode) {
    case UnsignedRoundingMode::zero:
      return false;
    case UnsignedRoundingMode::infinity:
      return true;
    default:
      break;
  }
  // 2 × num against den without overflow: num < den, so compare num with den - num.
  u128 rest = den - num;
  if (num > rest) return true;
  if (num < rest) return false;
  switch (mode) {
    case UnsignedRoundingMode::half_zero:
      return false;
    case UnsignedRoundingMode::half_infinity:
      return true;
    default:
      // Only half_even gets here, on an exact tie: with den 10, 25 has q = 2 and stays at 2, while
      // 35 has q = 3 and goes to 4.
      return q_odd;
  }
}

}  // namespace fenk_js_engine::temporal
