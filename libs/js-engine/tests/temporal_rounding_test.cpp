#include <gtest/gtest.h>

#include "temporal/calendar.h"
#include "temporal/duration.h"
#include "temporal/rounding.h"

namespace fenk_js_engine::temporal {
namespace {

using R = RoundingMode;
constexpr i128 kSecond = 1'000'000'000;
constexpr i128 kMinute = 60 * kSecond;
constexpr i128 kHour = 60 * kMinute;
constexpr i128 kDay = 24 * kHour;

IsoDate d(int32_t y, int m, int day) {
  return IsoDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(day)};
}

IsoDateTime midnight(IsoDate date) { return IsoDateTime{date, IsoTime{}}; }

DurationRecord dur(std::initializer_list<double> f) {
  DurationRecord r;
  double* fields[] = {&r.years,   &r.months,  &r.weeks,        &r.days,         &r.hours,
                      &r.minutes, &r.seconds, &r.milliseconds, &r.microseconds, &r.nanoseconds};
  int i = 0;
  for (double v : f) *fields[i++] = v;
  return r;
}

// Values in tenths of a second, and the results of the nine modes in whole seconds
// (ceil, floor, expand, trunc, halfCeil, halfFloor, halfExpand, halfTrunc, halfEven).
struct ModeRow {
  int tenths;
  int expected[9];
};

// Durations round their magnitude by the sign of the value.
constexpr ModeRow kDurationRows[] = {
    {15, {2, 1, 2, 1, 2, 1, 2, 1, 2}}, {-15, {-1, -2, -2, -1, -1, -2, -2, -1, -2}},
    {25, {3, 2, 3, 2, 3, 2, 3, 2, 2}}, {-25, {-2, -3, -3, -2, -2, -3, -3, -2, -2}},
    {14, {2, 1, 2, 1, 1, 1, 1, 1, 1}}, {-14, {-1, -2, -2, -1, -1, -1, -1, -1, -1}},
    {16, {2, 1, 2, 1, 2, 2, 2, 2, 2}}, {-16, {-1, -2, -2, -1, -2, -2, -2, -2, -2}},
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  {-30, {-3, -3, -3, -3, -3, -3, -3, -3, -3}},
};

// Instants round as if positive, on floor division.
constexpr ModeRow kInstantRows[] = {
    {15, {2, 1, 2, 1, 2, 1, 2, 1, 2}}, {-15, {-1, -2, -1, -2, -1, -2, -1, -2, -2}},
    {25, {3, 2, 3, 2, 3, 2, 3, 2, 2}}, {-25, {-2, -3, -2, -3, -2, -3, -2, -3, -2}},
    {14, {2, 1, 2, 1, 1, 1, 1, 1, 1}}, {-14, {-1, -2, -1, -2, -1, -1, -1, -1, -1}},
    {16, {2, 1, 2, 1, 2, 2, 2, 2, 2}}, {-16, {-1, -2, -1, -2, -2, -2, -2, -2, -2}},
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  {-30, {-3, -3, -3, -3, -3, -3, -3, -3, -3}},
};

TEST(TemporalRounding, NineModesBothSignsAndTies) {
  for (const auto& r : kDurationRows) {
    for (int mode = 0; mode < 9; ++mode) {
      const i128 t = r.tenths * (kSecond / 10);
      const R m = static_cast<R::Value>(mode);
      EXPECT_EQ(round_time_duration_to_increment(t, kSecond, m), r.expected[mode] * kSecond)
          << r.tenths << " mode " << mode;
      EXPECT_EQ(round_time_duration(t, 1, Unit::second, m), r.expected[mode] * kSecond)
          << r.tenths << " mode " << mode;
      // The same value in milliseconds, rounded to 1000 of them, rounds alike.
      EXPECT_EQ(round_time_duration(t, 1000, Unit::millisecond, m), r.expected[mode] * kSecond);
    }
  }
  for (const auto& r : kInstantRows) {
    for (int mode = 0; mode < 9; ++mode) {
      const i128 t = r.tenths * (kSecond / 10);
      EXPECT_EQ(round_temporal_instant(t, 1, Unit::second, static_cast<R::Value>(mode)),
                r.expected[mode] * kSecond)
          << r.tenths << " mode " << mode;
    }
  }
}

TEST(TemporalRounding, DurationRows) {
  // PT1H30M to the hour, and its negation.
  EXPECT_EQ(round_time_duration(90 * kMinute, 1, Unit::hour, R::half_expand), 2 * kHour);
  EXPECT_EQ(round_time_duration(90 * kMinute, 1, Unit::hour, R::half_trunc), kHour);
  EXPECT_EQ(round_time_duration(90 * kMinute, 1, Unit::hour, R::half_even), 2 * kHour);
  EXPECT_EQ(round_time_duration(150 * kMinute, 1, Unit::hour, R::half_even), 2 * kHour);
  EXPECT_EQ(round_time_duration(-90 * kMinute, 1, Unit::hour, R::floor), -2 * kHour);
  EXPECT_EQ(round_time_duration(-90 * kMinute, 1, Unit::hour, R::ceil), -kHour);
  EXPECT_EQ(round_time_duration(-90 * kMinute, 1, Unit::hour, R::half_ceil), -kHour);
  EXPECT_EQ(round_time_duration(-90 * kMinute, 1, Unit::hour, R::half_floor), -2 * kHour);
  // P1D to 2 days: the tie rounds up under halfExpand.
  EXPECT_EQ(round_time_duration_to_increment(kDay, 2 * kDay, R::half_expand), 2 * kDay);
  // Seconds 2^53 - 1 to the minute with ceil leaves the range.
  EXPECT_EQ(round_time_duration(9007199254740991 * kSecond, 1, Unit::minute, R::ceil),
            std::nullopt);
  EXPECT_EQ(round_time_duration(kMaxTimeDuration, 1, Unit::second, R::floor),
            9007199254740991 * kSecond);
  EXPECT_EQ(round_time_duration_to_increment(5, 0, R::ceil), std::nullopt);
  // Instants: -1 ns to the second under trunc is the second before.
  EXPECT_EQ(round_temporal_instant(-1, 1, Unit::second, R::trunc), -kSecond);
  EXPECT_EQ(round_temporal_instant(-1, 1, Unit::second, R::expand), 0);
  EXPECT_EQ(round_temporal_instant(kI128Max, 1, Unit::day, R::ceil), kI128Max);
}

std::pair<IsoDateTime, IsoDateTime> relative(IsoDate from, DurationRecord d) {
  auto internal = to_internal_with_24h_days(d);
  EXPECT_TRUE(internal);
  auto pair = relative_target_date_time(from, *internal);
  EXPECT_TRUE(pair);
  return *pair;
}

TEST(TemporalRounding, NudgeToMonthFromFebruary) {
  // P1M15D from 2020-02-01 reaches March 16, 15 of the 31 days from March 1 to April 1.
  auto [start, target] = relative(d(2020, 2, 1), dur({0, 1, 0, 15}));
  EXPECT_EQ(target, midnight(d(2020, 3, 16)));
  auto r = difference_plain_date_time_with_rounding(start, target, Unit::month, 1, Unit::month,
                                                    R::half_expand);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (InternalDuration{{0, 1, 0, 0}, 0}));
  auto total = difference_plain_date_time_with_total(start, target, Unit::month);
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 1.0 + 15.0 / 31.0);

  auto [start2, target2] = relative(d(2020, 2, 1), dur({0, 1, 0, 16}));
  r = difference_plain_date_time_with_rounding(start2, target2, Unit::month, 1, Unit::month,
                                               R::half_expand);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (InternalDuration{{0, 2, 0, 0}, 0}));

  // The window itself.
  const i128 origin = get_utc_epoch_ns(start);
  auto w = compute_nudge_window(1, {0, 1, 0, 15}, origin, start, 1, Unit::month, false);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->r1, 1);
  EXPECT_EQ(w->start_epoch_ns, get_utc_epoch_ns(midnight(d(2020, 3, 1))));
  EXPECT_EQ(w->end_epoch_ns, get_utc_epoch_ns(midnight(d(2020, 4, 1))));
  EXPECT_EQ(w->end_duration, (DateDuration{0, 2, 0, 0}));
}

TEST(TemporalRounding, WindowWithALargerUnitLeftStartsAfterIt) {
  // P1Y1DT23H from 2131-08-02 to the month: no months, but the year stays in the window's
  // start, so the window runs from 2132-08-02 to 2132-09-02 and the target lies near its
  // start (not a whole year and a day past an origin-based start).
  auto [start, target] = relative(d(2131, 8, 2), dur({1, 0, 0, 1, 23}));
  const i128 origin = get_utc_epoch_ns(start);
  auto w = compute_nudge_window(1, {1, 0, 0, 1}, origin, start, 1, Unit::month, false);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->r1, 0);
  EXPECT_EQ(w->start_epoch_ns, get_utc_epoch_ns(midnight(d(2132, 8, 2))));
  EXPECT_EQ(w->end_epoch_ns, get_utc_epoch_ns(midnight(d(2132, 9, 2))));
  auto r = difference_plain_date_time_with_rounding(start, target, Unit::year, 1, Unit::month,
                                                    R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{1, 0, 0, 0}, 0}));
  EXPECT_EQ(difference_plain_date_time_with_total(start, target, Unit::month),
            12.0 + 47.0 / 744.0);  // 1 day 23 hours of a 31-day month
  // Counts far beyond any valid duration give no window (and no overflow).
  EXPECT_EQ(compute_nudge_window(1, {1e300, 0, 0, 0}, origin, start, 1, Unit::year, true),
            std::nullopt);
  EXPECT_EQ(compute_nudge_window(-1, {0, -1e300, 0, 0}, origin, start, 1, Unit::month, true),
            std::nullopt);
  // With nothing before the unit the window does start at the origin.
  w = compute_nudge_window(1, {0, 0, 0, 1}, origin, start, 1, Unit::month, false);
  EXPECT_EQ(w->start_epoch_ns, origin);
}

TEST(TemporalRounding, NudgeTiesAndShift) {
  const IsoDateTime start = midnight(d(2020, 1, 1));
  const i128 origin = get_utc_epoch_ns(start);
  // Exactly half of February 2020 (29 days is not even; use a 30-day month): April 2020.
  const IsoDateTime april = midnight(d(2020, 4, 1));
  const i128 half_april = get_utc_epoch_ns(april) + 15 * kDay;
  auto nudge = [&](R mode) {
    return nudge_to_calendar_unit(1, {0, 3, 0, 15}, origin, start, half_april, 1, Unit::month,
                                  mode);
  };
  EXPECT_EQ(nudge(R::half_expand)->duration.date.months, 4);
  EXPECT_TRUE(nudge(R::half_expand)->expanded);
  EXPECT_EQ(nudge(R::half_trunc)->duration.date.months, 3);
  EXPECT_FALSE(nudge(R::half_trunc)->expanded);
  EXPECT_EQ(nudge(R::half_even)->duration.date.months, 4);  // r1 = 3 is odd
  EXPECT_EQ(nudge(R::floor)->duration.date.months, 3);
  EXPECT_EQ(nudge(R::ceil)->duration.date.months, 4);
  EXPECT_EQ(nudge(R::half_even)->total, 3.5);
  // A destination past the window's end shifts the window by one increment.
  const i128 mid_march = get_utc_epoch_ns(midnight(d(2020, 3, 15)));
  auto shifted =
      nudge_to_calendar_unit(1, {0, 1, 0, 0}, origin, start, mid_march, 1, Unit::month, R::trunc);
  ASSERT_TRUE(shifted);
  EXPECT_TRUE(shifted->expanded);
  EXPECT_EQ(shifted->duration.date, (DateDuration{0, 2, 0, 0}));
  EXPECT_EQ(shifted->total, 2.0 + 14.0 / 31.0);
}

TEST(TemporalRounding, RelativeRoundingRows) {
  // P1M to days from 2020-02-01: 29 days.
  auto [s1, t1] = relative(d(2020, 2, 1), dur({0, 1}));
  auto r =
      difference_plain_date_time_with_rounding(s1, t1, Unit::day, 1, Unit::day, R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{0, 0, 0, 29}, 0}));
  EXPECT_EQ(difference_plain_date_time_with_total(s1, t1, Unit::day), 29.0);
  // Bubbling: 11 months 30.5 days from 2020-01-01 round up to a whole year.
  const IsoDateTime jan = midnight(d(2020, 1, 1));
  const IsoDateTime late{d(2020, 12, 31), IsoTime{12, 0, 0, 0, 0, 0}};
  r = difference_plain_date_time_with_rounding(jan, late, Unit::year, 1, Unit::day, R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{1, 0, 0, 0}, 0}));
  r = difference_plain_date_time_with_rounding(jan, late, Unit::month, 1, Unit::day,
                                               R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{0, 12, 0, 0}, 0}));
  r = difference_plain_date_time_with_rounding(jan, late, Unit::year, 1, Unit::day, R::trunc);
  EXPECT_EQ(r, (InternalDuration{{0, 11, 0, 30}, 0}));
  r = difference_plain_date_time_with_rounding(late, jan, Unit::year, 1, Unit::day, R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{-1, 0, 0, 0}, 0}));
  // Time units: the days become hours; PT25H with largest day.
  const IsoDateTime one_am{d(2020, 1, 2), IsoTime{1, 0, 0, 0, 0, 0}};
  r = difference_plain_date_time_with_rounding(jan, one_am, Unit::hour, 1, Unit::hour, R::trunc);
  EXPECT_EQ(r, (InternalDuration{{}, 25 * kHour}));
  r = difference_plain_date_time_with_rounding(jan, one_am, Unit::day, 2, Unit::hour, R::ceil);
  EXPECT_EQ(r, (InternalDuration{{0, 0, 0, 1}, 2 * kHour}));
  // Weeks.
  r = difference_plain_date_time_with_rounding(jan, midnight(d(2020, 1, 20)), Unit::week, 1,
                                               Unit::week, R::half_expand);
  EXPECT_EQ(r, (InternalDuration{{0, 0, 3, 0}, 0}));
  EXPECT_EQ(difference_plain_date_time_with_total(jan, midnight(d(2020, 1, 20)), Unit::week),
            2.0 + 5.0 / 7.0);
  // Equal date-times need no range; outside the range there is no result.
  const IsoDateTime far = midnight(d(275760, 9, 14));
  EXPECT_EQ(difference_plain_date_time_with_rounding(far, far, Unit::day, 1, Unit::day, R::trunc),
            InternalDuration{});
  EXPECT_EQ(difference_plain_date_time_with_rounding(jan, far, Unit::day, 1, Unit::day, R::trunc),
            std::nullopt);
  EXPECT_EQ(difference_plain_date_time_with_total(jan, far, Unit::day), std::nullopt);
  EXPECT_EQ(difference_plain_date_time_with_total(jan, jan, Unit::year), 0.0);
  EXPECT_EQ(difference_plain_date_time_with_total(jan, one_am, Unit::nanosecond),
            static_cast<double>(25 * kHour));
}

TEST(TemporalRounding, DayOrTimeNudge) {
  // 1 day and 13 hours to the day, largest day: 2 days, expanded into the next day.
  InternalDuration x{{0, 0, 0, 1}, 13 * kHour};
  auto n = nudge_to_day_or_time(x, 0, Unit::day, 1, Unit::day, R::half_expand);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->duration, (InternalDuration{{0, 0, 0, 2}, 0}));
  EXPECT_EQ(n->nudged_epoch_ns, 11 * kHour);
  EXPECT_TRUE(n->expanded);
  // Largest hour: the days stay hours.
  n = nudge_to_day_or_time(x, 0, Unit::hour, 1, Unit::hour, R::trunc);
  EXPECT_EQ(n->duration, (InternalDuration{{0, 0, 0, 0}, 37 * kHour}));
  EXPECT_FALSE(n->expanded);
  // Out of range: none.
  EXPECT_EQ(
      nudge_to_day_or_time({{0, 0, 0, 104249991374.0}, kDay}, 0, Unit::day, 1, Unit::day, R::trunc),
      std::nullopt);
}

TEST(TemporalRounding, RelativeTargets) {
  auto [s, t] = relative(d(2020, 2, 1), dur({0, 1}));
  EXPECT_EQ(s, midnight(d(2020, 2, 1)));
  EXPECT_EQ(t, midnight(d(2020, 3, 1)));
  auto [s2, t2] = relative(d(2020, 2, 1), dur({0, 0, 0, 30}));
  EXPECT_EQ(t2, midnight(d(2020, 3, 2)));
  auto [s3, t3] = relative(d(2020, 1, 31), dur({0, 1, 0, 0, 1}));
  EXPECT_EQ(t3, (IsoDateTime{d(2020, 2, 29), IsoTime{1, 0, 0, 0, 0, 0}}));
  auto [s4, t4] = relative(d(2020, 1, 31), dur({0, 0, 0, 0, -1}));
  EXPECT_EQ(t4, (IsoDateTime{d(2020, 1, 30), IsoTime{23, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(relative_target_date_time(d(275760, 9, 13), InternalDuration{{}, kDay}), std::nullopt);
  EXPECT_EQ(relative_target_date_time(d(2020, 1, 1), InternalDuration{{4294967296.0, 0, 0, 0}, 0}),
            std::nullopt);
}

}  // namespace
}  // namespace fenk_js_engine::temporal
