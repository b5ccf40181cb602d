/*
 * Checks the unit and rounding-mode names, the order of units, and the 128-bit integer helpers the
 * temporal code counts nanoseconds with. The arithmetic cases sit at the edges of the range, where
 * a plain operation would overflow or round the wrong way. Conversion to double is checked twice:
 * against hand-made ties, and against a slow integer reference over random magnitudes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "temporal/i128.h"
#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {
namespace {

TEST(TemporalUnits, Names) {
  const struct {
    const char* text;
    std::optional<Unit> unit;
  } rows[] = {
      {"year", Unit::year},
      {"years", Unit::year},
      {"month", Unit::month},
      {"months", Unit::month},
      {"weeks", Unit::week},
      {"day", Unit::day},
      {"hours", Unit::hour},
      {"minute", Unit::minute},
      {"seconds", Unit::second},
      {"millisecond", Unit::millisecond},
      {"microseconds", Unit::microsecond},
      {"nanosecond", Unit::nanosecond},
      {"nanoseconds", Unit::nanosecond},
      {"Day", std::nullopt},
      {"Years", std::nullopt},
      {" day", std::nullopt},
      {"days ", std::nullopt},
      {"dayss", std::nullopt},
      {"s", std::nullopt},
      {"", std::nullopt},
      {"auto", std::nullopt},
  };
  for (const auto& r : rows) {
    auto u = Unit::from_name(r.text);
    EXPECT_EQ(u.has_value(), r.unit.has_value()) << r.text;
    // Both sides are tested before dereferencing, so a mismatch is reported by the line above
    // instead of reading an empty optional.
    if (u && r.unit) {
      EXPECT_EQ(*u, *r.unit) << r.text;
    }
  }
  const char* modes[] = {"ceil",      "floor",      "expand",    "trunc",   "halfCeil",
                         "halfFloor", "halfExpand", "halfTrunc", "halfEven"};
  // The position in the list must equal the enumerator's value, so reordering the enum breaks this
  // test even if the names still parse.
  for (int i = 0; i < 9; ++i) {
    auto m = RoundingMode::from_name(modes[i]);
    ASSERT_TRUE(m) << modes[i];
    EXPECT_EQ(static_cast<int>(*m), i);
  }
  for (const char* bad : {"Ceil", "half-even", "halfeven", "HALFEVEN", " ceil", ""}) {
    EXPECT_FALSE(RoundingMode::from_name(bad)) << bad;
  }
}

TEST(TemporalUnits, Order) {
  // A larger unit compares as less: year comes first and nanosecond last. Code that picks the
  // larger of two units must keep this direction in mind.
  EXPECT_LT(Unit(Unit::year), Unit(Unit::month));
  EXPECT_LT(Unit(Unit::day), Unit(Unit::hour));
  EXPECT_LT(Unit(Unit::microsecond), Unit(Unit::nanosecond));
  EXPECT_EQ(larger_of_two_units(Unit::hour, Unit::day), Unit::day);
  EXPECT_TRUE(Unit(Unit::week).is_calendar());
  EXPECT_FALSE(Unit(Unit::day).is_calendar());
  EXPECT_TRUE(Unit(Unit::day).is_date());
  EXPECT_TRUE(Unit(Unit::hour).is_time());
  EXPECT_EQ(unit_length_ns(Unit::day), 86'400'000'000'000);
  EXPECT_EQ(unit_length_ns(Unit::microsecond), 1000);
}

TEST(I128, CheckedAndFloorArithmetic) {
  EXPECT_EQ(checked_add(kI128Max, 1), std::nullopt);
  EXPECT_EQ(checked_add(kI128Max, -1), kI128Max - 1);
  EXPECT_EQ(checked_sub(kI128Min, 1), std::nullopt);
  // The first factor is 2^126, so the product is 2^127, one above the maximum.
  EXPECT_EQ(checked_mul(kI128Max / 2 + 1, 2), std::nullopt);
  EXPECT_EQ(checked_mul(static_cast<i128>(1) << 62, static_cast<i128>(1) << 64),
            static_cast<i128>(1) << 126);
  EXPECT_EQ(saturating_add(kI128Max, 5), kI128Max);
  EXPECT_EQ(saturating_mul(kI128Min, 2), kI128Min);
  // Negating the minimum gives 2^127, which does not fit and is clamped to the maximum.
  EXPECT_EQ(saturating_mul(kI128Min, -1), kI128Max);
  // The quotient rounds toward minus infinity and the remainder is not negative: -7 = -4 * 2 + 1,
  // where plain C++ division would give -3 and -1.
  EXPECT_EQ(floor_div(-7, 2), -4);
  EXPECT_EQ(floor_mod(-7, 2), 1);
  EXPECT_EQ(floor_div(7, 2), 3);
  EXPECT_EQ(floor_mod(-8, 2), 0);
  EXPECT_EQ(floor_div(kI128Min, 86'400'000'000'000) * 86'400'000'000'000 <= 0, true);
  EXPECT_EQ(floor_mod(kI128Min, 3), 1);  // -2^127 = 3q + 1
  // The result is unsigned because 2^127 has no positive i128 form.
  EXPECT_EQ(magnitude(kI128Min), static_cast<u128>(1) << 127);
}

TEST(I128, DecimalText) {
  EXPECT_EQ(to_decimal(0), "0");
  EXPECT_EQ(to_decimal(-1), "-1");
  EXPECT_EQ(to_decimal(kI128Max), "170141183460469231731687303715884105727");
  EXPECT_EQ(to_decimal(kI128Min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(to_decimal(kMaxEpochNs), "8640000000000000000000");
}

TEST(I128, SaturatingFromDouble) {
  EXPECT_EQ(saturating_i128_from_double(NAN), 0);
  EXPECT_EQ(saturating_i128_from_double(INFINITY), kI128Max);
  EXPECT_EQ(saturating_i128_from_double(-INFINITY), kI128Min);
  EXPECT_EQ(saturating_i128_from_double(0x1p127), kI128Max);
  EXPECT_EQ(saturating_i128_from_double(-0x1p127), kI128Min);
  EXPECT_EQ(saturating_i128_from_double(0x1p126), static_cast<i128>(1) << 126);
  // The fraction is cut toward zero, so this is -2, not the floor -3.
  EXPECT_EQ(saturating_i128_from_double(-2.9), -2);
  EXPECT_EQ(saturating_i64_from_double(1e300), INT64_MAX);
  EXPECT_EQ(saturating_i64_from_double(-0x1p63), INT64_MIN);
  EXPECT_EQ(saturating_i64_from_double(0x1p62), int64_t{1} << 62);
  EXPECT_EQ(saturating_i32(int64_t{1} << 40), INT32_MAX);
}

// The nearest double by exact integer reasoning, for checking the fast conversion.
double reference_to_double(u128 m) {
  // Zero has to leave early, since __builtin_clzll is undefined for 0.
  if (m == 0) return 0;
  int bits = 128 - (m >> 64 ? __builtin_clzll(static_cast<uint64_t>(m >> 64))
                            : 64 + __builtin_clzll(static_cast<uint64_t>(m)));
  // A double holds 53 significant bits, so shorter values convert exactly.
  if (bits <= 53) return std::ldexp(static_cast<double>(static_cast<uint64_t>(m)), 0);
  int shift = bits - 53;
  u128 q = m >> shift;
  u128 rem = m - (q << shift);
  u128 half = static_cast<u128>(1) << (shift - 1);
  // Rounds half to even on the bits shifted out. If the increment carries q to 2^53, that is still
  // exactly representable, so the final scaling adds no error.
  if (rem > half || (rem == half && (q & 1))) ++q;
  return std::ldexp(static_cast<double>(static_cast<uint64_t>(q)), shift);
}

TEST(I128, NearestDouble) {
  // Exact ties between two doubles above 2^64 round to even.
  const u128 two64 = static_cast<u128>(1) << 64;
  // Doubles just above 2^65 are 2^13 apart, so 2^12 is exactly half a step. The tie goes down to
  // the even 2^65, one more goes up, and the tie one step higher goes up to 2^65 + 2^14.
  const u128 tie = (two64 << 1) + (static_cast<u128>(1) << 12);  // 2^65 + half an ulp
  EXPECT_EQ(magnitude_to_double(tie), 0x1p65);
  EXPECT_EQ(magnitude_to_double(tie + 1), 0x1p65 + 0x1p13);
  EXPECT_EQ(magnitude_to_double(tie + (static_cast<u128>(1) << 13)), 0x1p65 + 0x1p14);
  EXPECT_EQ(to_double(kI128Min), -0x1p127);
  EXPECT_EQ(to_double(kI128Max), 0x1p127);
  EXPECT_EQ(to_double(-3), -3.0);
  // The fixed seed makes a failing value reproducible.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100'000; ++i) {
    u128 m = (static_cast<u128>(rng()) << 64) | rng();
    // Shifting by 0 to 127 bits spreads the samples over many bit lengths, so both the exact and
    // the rounding path are reached.
    m >>= rng() % 128;
    ASSERT_EQ(magnitude_to_double(m), reference_to_double(m))
        << to_decimal(static_cast<i128>(m >> 1));
  }
}

}  // namespace
}  // namespace fenk_js_engine::temporal
