/*
 * Checks the duration helpers: which field combinations are valid, how a ten-field record becomes
 * a calendar part plus one 128-bit nanosecond count, and how that count is split up again or
 * expressed as a fractional total. The dur helper builds the records from a short positional list.
 * Expected times are written with the i128 constants, so those sums stay exact.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "temporal/duration.h"

namespace fenk_js_engine::temporal {
namespace {

constexpr i128 kSecond = 1'000'000'000;
constexpr i128 kMinute = 60 * kSecond;
constexpr i128 kHour = 60 * kMinute;
constexpr i128 kDay = 24 * kHour;

// Values fill the fields in order from years to nanoseconds, and fields left out keep their
// defaults, which the tests rely on being zero. The list may hold at most ten values, as an
// eleventh would index past the pointer array.
DurationRecord dur(std::initializer_list<double> f) {
  DurationRecord r;
  double* fields[] = {&r.years,   &r.months,  &r.weeks,        &r.days,         &r.hours,
                      &r.minutes, &r.seconds, &r.milliseconds, &r.microseconds, &r.nanoseconds};
  int i = 0;
  for (double v : f) *fields[i++] = v;
  return r;
}

TEST(TemporalDuration, Validity) {
  const double max_safe = 9007199254740991.0;  // 2^53 - 1
  // Non-zero fields must share one sign, and -0.0 counts as zero. Years, months and weeks must
  // stay below 2^32. Days and smaller units are limited by their sum, which must stay below 2^53
  // seconds: 104249991374 days leave 27392 seconds of room, less than one more day. Likewise
  // max_safe seconds plus 1e9 nanoseconds reaches exactly 2^53 and fails.
  const struct {
    DurationRecord d;
    bool valid;
  } rows[] = {
      {dur({}), true},
      {dur({1, -1}), false},
      {dur({1, 0, 0, -0.0}), true},
      {dur({-1, -0.0, 0, -1}), true},
      {dur({4294967295.0}), true},
      {dur({4294967296.0}), false},
      {dur({0, -4294967296.0}), false},
      {dur({0, 0, 4294967295.0}), true},
      {dur({0, 0, 0, 104249991374.0}), true},
      {dur({0, 0, 0, 104249991375.0}), false},
      {dur({0, 0, 0, -104249991374.0}), true},
      {dur({0, 0, 0, 0, 0, 0, max_safe, 0, 0, 999999999}), true},
      {dur({0, 0, 0, 0, 0, 0, max_safe, 0, 0, 1e9}), false},
      {dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 1e300}), false},
      {dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 1e40}), false},
      {dur({NAN}), false},
      {dur({0, 0, 0, 0, INFINITY}), false},
      {dur({0, 0, 0, 0, 0, 0, 0, 0, -INFINITY}), false},
      {dur({0, 0, 0, 1e15}), false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(is_valid_duration(r.d), r.valid)
        << r.d.years << " " << r.d.days << " " << r.d.seconds;
  }
}

TEST(TemporalDuration, Internal) {
  auto i = to_internal_with_24h_days(dur({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(i);
  // Days move into the time part as 24 hours, so the date part keeps years, months and weeks with
  // days at 0.
  EXPECT_EQ(i->date, (DateDuration{1, 2, 3, 0}));
  EXPECT_EQ(i->time, 4 * kDay + 5 * kHour + 6 * kMinute + 7 * kSecond + 8'000'000 + 9'000 + 10);
  EXPECT_EQ(to_internal_with_24h_days(dur({0, 0, 0, 0, 0, 0, 9007199254740991.0, 0, 0, 1e9})),
            std::nullopt);
  EXPECT_EQ(to_internal_with_24h_days(dur({0, 0, 0, 104249991375.0})), std::nullopt);
  EXPECT_EQ(to_internal_with_24h_days(dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 1e300})), std::nullopt);
  EXPECT_EQ(to_internal_with_24h_days(dur({4294967296.0})), std::nullopt);
}

TEST(TemporalDuration, FromInternal) {
  EXPECT_EQ(temporal_duration_from_internal({}, 25 * kHour, Unit::day), dur({0, 0, 0, 1, 1}));
  EXPECT_EQ(temporal_duration_from_internal({}, 25 * kHour, Unit::hour), dur({0, 0, 0, 0, 25}));
  // Splitting a negative time truncates towards zero, so the non-zero fields are all negative.
  // Minutes are the largest unit here, so 90 of them are not turned into hours.
  EXPECT_EQ(temporal_duration_from_internal({}, -(90 * kMinute + 1), Unit::minute),
            dur({0, 0, 0, 0, 0, -90, 0, 0, 0, -1}));
  EXPECT_EQ(temporal_duration_from_internal({}, 1'234'567'891, Unit::second),
            dur({0, 0, 0, 0, 0, 0, 1, 234, 567, 891}));
  EXPECT_EQ(temporal_duration_from_internal({}, 1'234'567'891, Unit::millisecond),
            dur({0, 0, 0, 0, 0, 0, 0, 1234, 567, 891}));
  EXPECT_EQ(temporal_duration_from_internal({}, 1'234'567'891, Unit::microsecond),
            dur({0, 0, 0, 0, 0, 0, 0, 0, 1234567, 891}));
  EXPECT_EQ(temporal_duration_from_internal({}, 1'234'567'891, Unit::nanosecond),
            dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 1234567891}));
  // Whole days found in the time are added to the days already in the date part: 4 + 1 = 5, with 1
  // ns left over.
  EXPECT_EQ(temporal_duration_from_internal({1, 2, 3, 4}, kDay + 1, Unit::year),
            dur({1, 2, 3, 5, 0, 0, 0, 0, 0, 1}));
  // Zero fields are +0 also for a negative time part.
  DurationRecord neg = temporal_duration_from_internal({}, -kHour, Unit::day);
  EXPECT_EQ(neg.hours, -1);
  // signbit is needed because -0.0 == 0.0 is true, so an equality check would miss a negative
  // zero.
  EXPECT_FALSE(std::signbit(neg.days));
  EXPECT_FALSE(std::signbit(neg.minutes));
  // A count beyond 2^53 becomes the nearest double.
  DurationRecord big = temporal_duration_from_internal({}, kMaxTimeDuration, Unit::nanosecond);
  EXPECT_EQ(big.nanoseconds, 9.007199254740992e24);
}

TEST(TemporalDuration, Totals) {
  EXPECT_EQ(total_time_duration(36 * kHour, Unit::day), 1.5);
  EXPECT_EQ(total_time_duration(-90 * kMinute, Unit::hour), -1.5);
  // A third of a day is a whole number of nanoseconds, so the total must equal the correctly
  // rounded quotient. Dividing in several rounded steps could miss it by one bit.
  EXPECT_EQ(total_time_duration(kDay / 3, Unit::day), 1.0 / 3.0);
  // The maximum lies just under 2^53 seconds, and the nearest double is 2^53 itself.
  EXPECT_EQ(total_time_duration(kMaxTimeDuration, Unit::second), 9007199254740992.0);
  EXPECT_EQ(total_time_duration(kMaxTimeDuration, Unit::nanosecond), 9.007199254740992e24);
  EXPECT_EQ(total_time_duration(0, Unit::minute), 0);
}

TEST(TemporalDuration, DefaultLargestUnit) {
  // The answer is the first non-zero field from years downwards, whatever its sign, and nanosecond
  // when all are zero.
  EXPECT_EQ(default_temporal_largest_unit(dur({})), Unit::nanosecond);
  EXPECT_EQ(default_temporal_largest_unit(dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 5})), Unit::nanosecond);
  EXPECT_EQ(default_temporal_largest_unit(dur({0, 0, 0, 0, 0, 0, 0, 0, 5})), Unit::microsecond);
  EXPECT_EQ(default_temporal_largest_unit(dur({0, 0, 0, 1, 5})), Unit::day);
  EXPECT_EQ(default_temporal_largest_unit(dur({0, -1})), Unit::month);
  EXPECT_EQ(default_temporal_largest_unit(dur({2})), Unit::year);
}

}  // namespace
}  // namespace fenk_js_engine::temporal
