/*
 * Checks ISO calendar arithmetic against std::chrono where its year range allows, and against
 * tables of worked dates and inverse operations beyond it. The conversions between dates and epoch
 * days come first, because the later tests lean on them. For differences, ref_until steps through
 * years, months and days with ref_surpasses, and its answer is compared with calendar_date_until
 * on random dates. The random tests use fixed seeds and print the day number or dates of a failing
 * case, which can then become a table row. The tests share no mutable state, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <tuple>

#include "temporal/calendar.h"

namespace fenk_js_engine::temporal {
namespace {

namespace chr = std::chrono;

// The casts are needed because braces reject narrowing from int. They also wrap silently, so month
// and day must fit 0 to 255. Unbalanced values such as month -11 go through the three-argument
// iso_date_to_epoch_days instead.
IsoDate d(int32_t y, int m, int day) {
  return IsoDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(day)};
}

// Fields below the second are 16 bits wide because they run to 999, which a uint8_t cannot hold.
IsoTime tm(int h, int mi, int s = 0, int ms = 0, int us = 0, int ns = 0) {
  return IsoTime{static_cast<uint8_t>(h),   static_cast<uint8_t>(mi),  static_cast<uint8_t>(s),
                 static_cast<uint16_t>(ms), static_cast<uint16_t>(us), static_cast<uint16_t>(ns)};
}

std::string str(const IsoDate& x) {
  return std::to_string(x.year) + "-" + std::to_string(x.month) + "-" + std::to_string(x.day);
}

// chrono's month and day convert explicitly to unsigned and to nothing else, hence the double
// casts.
IsoDate from_chrono(chr::sys_days sd) {
  chr::year_month_day ymd{sd};
  return d(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
           static_cast<int>(static_cast<unsigned>(ymd.day())));
}

// chr::year holds -32767 to 32767 and leaves the stored value unspecified outside that, so callers
// must keep x.year within those bounds.
int64_t chrono_days(const IsoDate& x) {
  return chr::sys_days{chr::year{x.year} / chr::month{x.month} / chr::day{x.day}}
      .time_since_epoch()
      .count();
}

// The span covers both century cases: 1900 and 2100 have no February 29, while 2000 does. Both
// directions are compared with chrono, so an error shared by the two conversions cannot cancel
// out.
TEST(TemporalCalendar, EveryDayOf1900To2100MatchesChrono) {
  const int64_t first = chrono_days(d(1900, 1, 1));
  const int64_t last = chrono_days(d(2100, 12, 31));
  for (int64_t day = first; day <= last; ++day) {
    IsoDate expected = from_chrono(chr::sys_days{chr::days{day}});
    ASSERT_EQ(epoch_days_to_iso(day), expected) << day;
    ASSERT_EQ(iso_date_to_epoch_days(expected), day) << str(expected);
  }
}

TEST(TemporalCalendar, SeededSampleOverChronoYearsMatchesChrono) {
  std::mt19937_64 rng(20240518);
  // These are the smallest and largest years chr::year can represent, so the sample reaches as far
  // as chrono can serve as the reference.
  const int64_t lo = chrono_days(d(-32767, 1, 1));
  const int64_t hi = chrono_days(d(32767, 12, 31));
  std::uniform_int_distribution<int64_t> pick(lo, hi);
  for (int i = 0; i < 200'000; ++i) {
    int64_t day = pick(rng);
    IsoDate expected = from_chrono(chr::sys_days{chr::days{day}});
    ASSERT_EQ(epoch_days_to_iso(day), expected) << day;
    ASSERT_EQ(iso_date_to_epoch_days(expected), day) << str(expected);
  }
}

TEST(TemporalCalendar, RoundTripsBeyondChronoAndExactLimits) {
  std::mt19937_64 rng(7);
  // Every year of 32 bits: roughly ±7.8e11 days.
  std::uniform_int_distribution<int64_t> pick(-784'000'000'000, 784'000'000'000);
  for (int i = 0; i < 200'000; ++i) {
    // With no chrono reference at this range, the inverse conversion is the check. A round trip
    // alone could accept an unbalanced date such as month 13, since the inverse counts such months
    // on, so validity is asserted first. At 365.2425 days a year, 784e9 days is about 2.1465e9
    // years, which stays below 2^31 and so clear of saturation.
    int64_t day = pick(rng);
    IsoDate x = epoch_days_to_iso(day);
    ASSERT_TRUE(is_valid_iso_date(x.year, x.month, x.day)) << day;
    ASSERT_EQ(iso_date_to_epoch_days(x), day) << day;
  }
  EXPECT_EQ(epoch_days_to_iso(0), d(1970, 1, 1));
  EXPECT_EQ(epoch_days_to_iso(-1), d(1969, 12, 31));
  // One hundred million days either side of 1970 is the range of ECMAScript time values. One day
  // further back still converts exactly, because the conversion itself does not enforce that
  // limit.
  EXPECT_EQ(epoch_days_to_iso(-100'000'000), d(-271821, 4, 20));
  EXPECT_EQ(epoch_days_to_iso(-100'000'001), d(-271821, 4, 19));
  EXPECT_EQ(epoch_days_to_iso(100'000'000), d(275760, 9, 13));
  EXPECT_EQ(iso_date_to_epoch_days(d(275760, 9, 13)), 100'000'000);
  // The overload taking a date and the one taking three integers must agree at the top year, and
  // the next two checks bring the first and last 32-bit days back unchanged.
  EXPECT_EQ(iso_date_to_epoch_days(d(INT32_MAX, 12, 31)),
            iso_date_to_epoch_days(INT32_MAX, 12, 31));
  EXPECT_EQ(epoch_days_to_iso(iso_date_to_epoch_days(d(INT32_MIN, 1, 1))), d(INT32_MIN, 1, 1));
  EXPECT_EQ(epoch_days_to_iso(iso_date_to_epoch_days(d(INT32_MAX, 12, 31))), d(INT32_MAX, 12, 31));
}

// The month is first carried into the year and the day is then added as a plain count. Month -11
// is twelve months before month 1, giving January 1969, and February 30 in 2020 is one day past
// the 29th, giving March 1. Day 0 is the day before the 1st.
TEST(TemporalCalendar, UnbalancedMonthsAndDaysCountOn) {
  EXPECT_EQ(iso_date_to_epoch_days(1970, 13, 1), iso_date_to_epoch_days(d(1971, 1, 1)));
  EXPECT_EQ(iso_date_to_epoch_days(1970, 0, 1), iso_date_to_epoch_days(d(1969, 12, 1)));
  EXPECT_EQ(iso_date_to_epoch_days(1970, -11, 1), iso_date_to_epoch_days(d(1969, 1, 1)));
  EXPECT_EQ(iso_date_to_epoch_days(2020, 2, 30), iso_date_to_epoch_days(d(2020, 3, 1)));
  EXPECT_EQ(iso_date_to_epoch_days(2020, 1, 0), iso_date_to_epoch_days(d(2019, 12, 31)));
}

TEST(TemporalCalendar, SaturatesInsteadOfWrapping) {
  // Just the year is asserted for saturated results, which leaves the month and day of such a date
  // open to change.
  IsoDate far = epoch_days_to_iso(INT64_MAX);
  EXPECT_EQ(far.year, INT32_MAX);
  EXPECT_EQ(epoch_days_to_iso(INT64_MIN).year, INT32_MIN);
  EXPECT_EQ(add_days_to_iso_date(d(2020, 1, 1), INT64_MAX).year, INT32_MAX);
  EXPECT_EQ(add_days_to_iso_date(d(2020, 1, 1), INT64_MIN).year, INT32_MIN);
  // A saturated date lies outside the supported range, so a caller that adds first and checks the
  // limits afterwards still notices the overflow.
  EXPECT_FALSE(iso_date_within_limits(add_days_to_iso_date(d(2020, 1, 1), INT64_MAX)));
  EXPECT_EQ(iso_date_to_epoch_days(INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX);
  EXPECT_EQ(iso_date_to_epoch_days(INT64_MIN, INT64_MIN, INT64_MIN), INT64_MIN);
  // The largest 32-bit dates stay exact in nanoseconds.
  IsoDateTime top{d(INT32_MAX, 12, 31), tm(23, 59, 59, 999, 999, 999)};
  // The last 32-bit year is about 7.84e11 days from 1970, or roughly 6.8e25 nanoseconds. That is
  // far past int64_t, so the round trip depends on 128-bit arithmetic from start to finish.
  EXPECT_EQ(epoch_ns_to_iso_date_time(get_utc_epoch_ns(top)), top);
  EXPECT_EQ(epoch_ns_to_iso_date_time(kI128Max).date.year, INT32_MAX);
  EXPECT_EQ(epoch_ns_to_iso_date_time(kI128Min).date.year, INT32_MIN);
}

TEST(TemporalCalendar, ValidityAndMonthLengths) {
  // The leap rule runs backwards through year 0 unchanged: -4 and -400 are leap years, while -100
  // is divisible by 100 but not by 400. Month 0 and day 0 are invalid here, although the epoch-day
  // conversion counts them on.
  const struct {
    int64_t y, m, day;
    bool valid;
  } rows[] = {{2000, 2, 29, true}, {1900, 2, 29, false}, {2024, 2, 29, true},
              {-4, 2, 29, true},   {2023, 13, 1, false}, {2023, 4, 31, false},
              {2023, 0, 1, false}, {2023, 1, 0, false},  {-100, 2, 29, false},
              {-400, 2, 29, true}, {2023, 12, 31, true}, {2023, 1, 32, false}};
  for (const auto& r : rows) {
    EXPECT_EQ(is_valid_iso_date(r.y, r.m, r.day), r.valid) << r.y << "-" << r.m << "-" << r.day;
  }
  EXPECT_EQ(iso_days_in_month(2021, 2), 28);
  EXPECT_EQ(iso_days_in_month(2020, 2), 29);
  EXPECT_EQ(iso_days_in_month(2020, 4), 30);
  EXPECT_EQ(iso_days_in_month(2020, 12), 31);
}

TEST(TemporalCalendar, WeekdayOrdinalAndIsoWeek) {
  // Weekdays run from Monday as 1 to Sunday as 7, and day 0 of the epoch is a Thursday.
  EXPECT_EQ(iso_day_of_week(d(1970, 1, 1)), 4);
  EXPECT_EQ(iso_day_of_week(d(2024, 1, 1)), 1);
  EXPECT_EQ(iso_day_of_week(d(2024, 1, 7)), 7);
  // A negative day number needs a floored remainder. This date is day -100000001; adding 3 gives
  // -99999998, an exact multiple of 7, hence Monday. A truncated remainder would give wrong
  // weekdays for other days before 1970.
  EXPECT_EQ(iso_day_of_week(d(-271821, 4, 19)), 1);
  EXPECT_EQ(iso_day_of_year(d(2020, 12, 31)), 366);
  EXPECT_EQ(iso_day_of_year(d(2021, 12, 31)), 365);
  EXPECT_EQ(iso_day_of_year(d(2021, 1, 1)), 1);
  // January has 31 days and February 29 in 2020, so March 1 is day 61.
  EXPECT_EQ(iso_day_of_year(d(2020, 3, 1)), 61);
  // The week's year can differ from the date's year at both ends. Sunday 2021-01-03 still belongs
  // to week 53 of 2020, while Monday 2019-12-30 already opens week 1 of 2020. IsoWeek lists the
  // week number before the year.
  const struct {
    IsoDate date;
    IsoWeek week;
  } rows[] = {
      {d(2021, 1, 3), {53, 2020}},  {d(2020, 12, 31), {53, 2020}}, {d(2019, 12, 30), {1, 2020}},
      {d(2016, 1, 1), {53, 2015}},  {d(2022, 1, 1), {52, 2021}},   {d(2021, 1, 4), {1, 2021}},
      {d(2024, 12, 30), {1, 2025}}, {d(2026, 6, 15), {25, 2026}},  {d(2005, 1, 1), {53, 2004}},
  };
  for (const auto& r : rows) EXPECT_EQ(iso_week_of_year(r.date), r.week) << str(r.date);
}

TEST(TemporalCalendar, IsoWeekAgreesWithChronoWeekdayRule) {
  // Week 1 holds the year's first Thursday: the week of a date is the week whose Thursday
  // lies in the week's year.
  for (int64_t day = chrono_days(d(1990, 1, 1)); day <= chrono_days(d(2040, 12, 31)); ++day) {
    IsoDate x = epoch_days_to_iso(day);
    // Moves to the Thursday of the same Monday-to-Sunday week, whose ordinal then gives the week
    // number. Monday 2024-12-30 moves forward three days to 2025-01-02, ordinal 2, so week 1 of
    // 2025. Sunday 2021-01-03 moves back three days to 2020-12-31, ordinal 366, and 365 / 7 + 1 is
    // week 53 of 2020.
    int64_t thursday = day - (iso_day_of_week(x) - 4);
    IsoDate th = epoch_days_to_iso(thursday);
    int expected_week = (iso_day_of_year(th) - 1) / 7 + 1;
    ASSERT_EQ(iso_week_of_year(x), (IsoWeek{expected_week, th.year})) << str(x);
  }
}

TEST(TemporalCalendar, EpochNanosecondsAndLimits) {
  // Date-times may reach almost a day beyond the epoch range on both sides, with both ends
  // excluded: midnight on April 19 fails, one nanosecond later passes, and the upper end stops
  // just before September 14.
  EXPECT_TRUE(iso_date_time_within_limits({d(-271821, 4, 19), tm(0, 0, 0, 0, 0, 1)}));
  EXPECT_FALSE(iso_date_time_within_limits({d(-271821, 4, 19), tm(0, 0)}));
  EXPECT_TRUE(iso_date_time_within_limits({d(275760, 9, 13), tm(23, 59, 59, 999, 999, 999)}));
  EXPECT_FALSE(iso_date_time_within_limits({d(275760, 9, 14), tm(0, 0)}));
  EXPECT_FALSE(iso_date_time_within_limits({d(INT32_MAX, 1, 1), tm(0, 0)}));
  // The date check works on whole days, so April 19 is accepted here even though its midnight is
  // refused as a date-time.
  EXPECT_TRUE(iso_date_within_limits(d(-271821, 4, 19)));
  EXPECT_FALSE(iso_date_within_limits(d(-271821, 4, 18)));
  EXPECT_TRUE(iso_date_within_limits(d(275760, 9, 13)));
  EXPECT_FALSE(iso_date_within_limits(d(275760, 9, 14)));
  EXPECT_EQ(get_utc_epoch_ns({d(1970, 1, 1), tm(0, 0)}), 0);
  // Nanoseconds before the epoch split by flooring. With -1 the day becomes -1 and the time its
  // last nanosecond, which keeps the time fields from going negative.
  EXPECT_EQ(get_utc_epoch_ns({d(1969, 12, 31), tm(23, 59, 59, 999, 999, 999)}), -1);
  EXPECT_EQ(epoch_ns_to_iso_date_time(-1),
            (IsoDateTime{d(1969, 12, 31), tm(23, 59, 59, 999, 999, 999)}));
  EXPECT_EQ(get_utc_epoch_ns({d(275760, 9, 13), tm(0, 0)}), kMaxEpochNs);
  EXPECT_EQ(epoch_ns_to_iso_date_time(-kMaxEpochNs), (IsoDateTime{d(-271821, 4, 20), tm(0, 0)}));
}

TEST(TemporalCalendar, RegulateDateAndTime) {
  using O = TemporalOverflow;
  EXPECT_EQ(regulate_iso_date(2021, 2, 29, O::constrain), d(2021, 2, 28));
  EXPECT_EQ(regulate_iso_date(2021, 2, 29, O::reject), std::nullopt);
  // The month is clamped before the day, as the day's upper bound depends on it: 13 becomes 12,
  // then 40 becomes 31.
  EXPECT_EQ(regulate_iso_date(2021, 13, 40, O::constrain), d(2021, 12, 31));
  EXPECT_EQ(regulate_iso_date(2021, -5, -5, O::constrain), d(2021, 1, 1));
  EXPECT_EQ(regulate_iso_date(2021, INT64_MAX, INT64_MIN, O::constrain), d(2021, 12, 1));
  EXPECT_EQ(regulate_iso_date(2020, 2, 29, O::reject), d(2020, 2, 29));
  // Constrain clamps the time fields one by one without carrying, so 24:60:60 becomes 23:59:59 on
  // the same day. Reject returns nullopt as soon as a field is out of range, and a 60th second
  // counts as such.
  EXPECT_EQ(regulate_time(24, 60, 60, 1000, 1000, 1000, O::constrain),
            tm(23, 59, 59, 999, 999, 999));
  EXPECT_EQ(regulate_time(-1, 0, 0, 0, 0, 0, O::constrain), tm(0, 0));
  EXPECT_EQ(regulate_time(-1, 0, 0, 0, 0, 0, O::reject), std::nullopt);
  EXPECT_EQ(regulate_time(0, 0, 60, 0, 0, 0, O::reject), std::nullopt);
  EXPECT_EQ(regulate_time(0, 0, 0, 0, 0, 1000, O::reject), std::nullopt);
  EXPECT_EQ(regulate_time(23, 59, 59, 999, 999, 999, O::reject), tm(23, 59, 59, 999, 999, 999));
}

TEST(TemporalCalendar, DateAddRows) {
  using O = TemporalOverflow;
  // The amounts are doubles, as in DateDuration, so the rows below can pass NaN, infinity and
  // values beyond the integer range.
  auto add = [](IsoDate x, double y, double m, double w, double dd, O o) {
    return calendar_date_add(x, DateDuration{y, m, w, dd}, o);
  };
  // Years and months are added first, and the day is then fitted to the resulting month. January
  // 31 plus one month asks for February 31, which constrain turns into the 29th and reject
  // refuses.
  EXPECT_EQ(add(d(2020, 1, 31), 0, 1, 0, 0, O::constrain), d(2020, 2, 29));
  EXPECT_EQ(add(d(2020, 1, 31), 0, 1, 0, 0, O::reject), std::nullopt);
  EXPECT_EQ(add(d(2019, 1, 31), 0, 1, 0, 0, O::constrain), d(2019, 2, 28));
  EXPECT_EQ(add(d(2020, 3, 31), 0, -1, 0, 0, O::constrain), d(2020, 2, 29));
  EXPECT_EQ(add(d(2020, 2, 29), 1, 0, 0, 0, O::constrain), d(2021, 2, 28));
  // Weeks fold into days, so 2 * 7 + 5 is 19 days.
  EXPECT_EQ(add(d(2020, 1, 1), 0, 0, 2, 5, O::reject), d(2020, 1, 20));
  EXPECT_EQ(add(d(2020, 1, 1), 0, 25, 0, 0, O::reject), d(2022, 2, 1));
  // Going back 25 months from January is index -25, which floors to three years back with
  // remainder 11, so December 2017.
  EXPECT_EQ(add(d(2020, 1, 1), 0, -25, 0, 0, O::reject), d(2017, 12, 1));
  EXPECT_EQ(add(d(2020, 1, 1), 1e20, 0, 0, 0, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), std::nan(""), 0, 0, 0, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), 0, 0, 0, INFINITY, O::constrain), std::nullopt);
  // 2^63 is the first power of two outside int64_t, and converting such a double is undefined
  // behaviour in C++, so the range has to be tested before the cast. 2^62 weeks would convert, but
  // multiplying by 7 overflows.
  EXPECT_EQ(add(d(2020, 1, 1), 0x1p63, 0, 0, 0, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), 0, 0x1p63, 0, 0, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), 0, 0, 0x1p62, 0, O::constrain), std::nullopt);
  // A zero duration at either limit succeeds, and one day beyond gives nullopt. Constrain applies
  // to the day within its month and does not pull a result back into the supported range.
  EXPECT_EQ(add(d(275760, 9, 13), 0, 0, 0, 0, O::constrain), d(275760, 9, 13));
  EXPECT_EQ(add(d(275760, 9, 13), 0, 0, 0, 1, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(-271821, 4, 19), 0, 0, 0, 0, O::constrain), d(-271821, 4, 19));
  EXPECT_EQ(add(d(-271821, 4, 19), 0, 0, 0, -1, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), 0, 0, 0, 150'000'001, O::constrain), std::nullopt);
  EXPECT_EQ(add(d(2020, 1, 1), 4e9, 0, 0, 0, O::constrain), std::nullopt);
}

// ---- the stepping definition of the differences, written out as the calendar states it,
// with its own date arithmetic (std::chrono) ----

int cmp3(int64_t a1, int64_t a2, int64_t a3, int64_t b1, int64_t b2, int64_t b3) {
  // Lexicographic order over year, month and day. It accepts a day the month does not have, such
  // as February 31, which ref_surpasses relies on.
  return std::tuple{a1, a2, a3} < std::tuple{b1, b2, b3}   ? -1
         : std::tuple{a1, a2, a3} > std::tuple{b1, b2, b3} ? 1
                                                           : 0;
}

// Tells whether base, moved by the given amounts, lies beyond target in the direction of sign.
// Landing exactly on the target is not beyond it, so a stepping loop may still take that step.
bool ref_surpasses(int sign, IsoDate base, IsoDate target, int64_t years, int64_t months,
                   int64_t days) {
  int64_t m0 = base.month - 1 + months;
  // Integer division truncates towards zero, so negative month indexes are floored by hand: -1 and
  // -12 both give -1, and -13 gives -(25 / 12), which is -2. The next line maps -13 to December in
  // the same way.
  int64_t y = base.year + years + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
  int64_t m = ((m0 % 12) + 12) % 12 + 1;
  // Before days are counted, base's original day is compared without clamping. January 31 plus one
  // month is compared as February 31, which is past February 29, so that month does not count.
  // Clamping here would turn the expected 29 days into one month.
  if (days == 0) {
    return sign * cmp3(y, m, base.day, target.year, target.month, target.day) > 0;
  }
  auto ym = chr::year{static_cast<int>(y)} / chr::month{static_cast<unsigned>(m)};
  unsigned last = static_cast<unsigned>((ym / chr::last).day());
  // Once days are being added a real date is needed, so the day is cut to the month's end and the
  // days are counted from there.
  unsigned day = base.day > last ? last : base.day;
  chr::sys_days moved = chr::sys_days{ym / chr::day{day}} + chr::days{days};
  chr::sys_days t{chr::year{target.year} / chr::month{target.month} / chr::day{target.day}};
  return sign * ((moved > t) - (moved < t)) > 0;
}

// Steps greedily from the largest unit down, so its cost grows with the distance. Callers pass
// year, month, week or day; a finer unit would fall through to the month loop.
DateDuration ref_until(IsoDate one, IsoDate two, Unit largest) {
  int sign = compare_iso_date(one, two) < 0 ? 1 : (compare_iso_date(one, two) > 0 ? -1 : 0);
  if (sign == 0) return {};
  int64_t days = chrono_days(two) - chrono_days(one);
  if (largest == Unit::day) return {0, 0, 0, static_cast<double>(days)};
  if (largest == Unit::week) {
    // Division and remainder both truncate towards zero, so the two fields share a sign: -19 days
    // is -2 weeks and -5 days.
    return {0, 0, static_cast<double>(days / 7), static_cast<double>(days % 7)};
  }
  // The loops test the next step and stop before overshooting, and the later ones start from the
  // counts already fixed. From 2020-02-29 to 2021-02-28 a full year would compare as February 29,
  // so years stays 0. Eleven months reach January 29, and 30 days remain.
  int64_t years = 0;
  if (largest == Unit::year) {
    while (!ref_surpasses(sign, one, two, years + sign, 0, 0)) years += sign;
  }
  int64_t months = 0;
  while (!ref_surpasses(sign, one, two, years, months + sign, 0)) months += sign;
  int64_t dd = 0;
  while (!ref_surpasses(sign, one, two, years, months, dd + sign)) dd += sign;
  return {static_cast<double>(years), static_cast<double>(months), 0, static_cast<double>(dd)};
}

IsoDate random_date(std::mt19937_64& rng, int lo_year, int hi_year) {
  std::uniform_int_distribution<int> year(lo_year, hi_year);
  std::uniform_int_distribution<int> month(1, 12);
  std::uniform_int_distribution<int> coin(0, 2);
  int y = year(rng), m = month(rng);
  int last = iso_days_in_month(y, m);
  // A third of the dates sit in the last four days of a month, where regulation matters.
  int day = coin(rng) == 0 ? last - std::uniform_int_distribution<int>(0, 3)(rng)
                           : std::uniform_int_distribution<int>(1, last)(rng);
  return d(y, m, day);
}

TEST(TemporalCalendar, UntilRows) {
  // The direction matters at month ends. March 31 back to February 28 counts one month, clamped to
  // the 29th, and one more day. The full range gives 547581 years, then April 19 to August 19 as 4
  // months, then 25 days; in months that is 547581 * 12 + 4 = 6570976. A largest unit below the
  // day yields plain days.
  const struct {
    IsoDate one, two;
    Unit largest;
    DateDuration expected;
  } rows[] = {
      {d(2020, 2, 29), d(2021, 2, 28), Unit::year, {0, 11, 0, 30}},
      {d(2020, 1, 31), d(2020, 2, 29), Unit::month, {0, 0, 0, 29}},
      {d(2020, 1, 1), d(2020, 1, 20), Unit::week, {0, 0, 2, 5}},
      {d(2020, 1, 20), d(2020, 1, 1), Unit::week, {0, 0, -2, -5}},
      {d(2020, 1, 1), d(2020, 1, 20), Unit::hour, {0, 0, 0, 19}},
      {d(2020, 1, 1), d(2020, 1, 1), Unit::year, {0, 0, 0, 0}},
      {d(2019, 1, 31), d(2019, 3, 1), Unit::month, {0, 1, 0, 1}},
      {d(2020, 3, 31), d(2020, 2, 28), Unit::month, {0, -1, 0, -1}},
      {d(2020, 3, 31), d(2020, 2, 29), Unit::month, {0, -1, 0, 0}},
      {d(2021, 2, 28), d(2020, 2, 29), Unit::year, {0, -11, 0, -28}},
      {d(-271821, 4, 19), d(275760, 9, 13), Unit::year, {547581, 4, 0, 25}},
      {d(-271821, 4, 19), d(275760, 9, 13), Unit::month, {0, 6570976, 0, 25}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(calendar_date_until(r.one, r.two, r.largest), r.expected)
        << str(r.one) << " " << str(r.two);
  }
}

TEST(TemporalCalendar, DirectCountsEqualTheSteppingDefinition) {
  std::mt19937_64 rng(1234567);
  for (int i = 0; i < 20'000; ++i) {
    IsoDate one = random_date(rng, 1800, 2200);
    IsoDate two = random_date(rng, 1800, 2200);
    for (Unit u : {Unit::year, Unit::month, Unit::week, Unit::day}) {
      ASSERT_EQ(calendar_date_until(one, two, u), ref_until(one, two, u))
          << str(one) << " " << str(two) << " unit " << u.ordinal();
    }
  }
  // Short spans around month ends in both directions, and a few long ones.
  for (int i = 0; i < 20'000; ++i) {
    // The bound of 30000 leaves room for the move of up to 100 days inside chrono's year range,
    // which ref_until needs.
    IsoDate one = random_date(rng, -30000, 30000);
    IsoDate two = add_days_to_iso_date(one, std::uniform_int_distribution<int>(-100, 100)(rng));
    for (Unit u : {Unit::year, Unit::month}) {
      ASSERT_EQ(calendar_date_until(one, two, u), ref_until(one, two, u))
          << str(one) << " " << str(two);
    }
  }
  // Pairs here can lie 60000 years apart, and ref_until takes a step for each year, so raising
  // this count makes the test slow quickly.
  for (int i = 0; i < 20; ++i) {
    IsoDate one = random_date(rng, -30000, 30000);
    IsoDate two = random_date(rng, -30000, 30000);
    ASSERT_EQ(calendar_date_until(one, two, Unit::year), ref_until(one, two, Unit::year))
        << str(one) << " " << str(two);
  }
}

TEST(TemporalCalendar, AddingTheDifferenceGivesTheTargetBack) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 100'000; ++i) {
    // The range lies inside the supported dates, even after a move of 800 days, so the addition
    // has no reason to return nullopt. It is far outside chrono's years, which is why the check
    // adds the difference back instead of calling ref_until.
    IsoDate one = random_date(rng, -271000, 275000);
    IsoDate two = random_date(rng, -271000, 275000);
    if (i % 2 == 0)
      two = add_days_to_iso_date(one, std::uniform_int_distribution<int>(-800, 800)(rng));
    for (Unit u : {Unit::year, Unit::month, Unit::week, Unit::day}) {
      DateDuration diff = calendar_date_until(one, two, u);
      // Constrain is required: March 31 to February 29 is minus one month, and reject would refuse
      // the clamped day.
      ASSERT_EQ(calendar_date_add(one, diff, TemporalOverflow::constrain), two)
          << str(one) << " " << str(two) << " unit " << u.ordinal();
    }
  }
}

TEST(TemporalCalendar, DateTimeDifference) {
  IsoDateTime a{d(2020, 1, 1), tm(23, 0)};
  IsoDateTime b{d(2020, 1, 2), tm(1, 0)};
  constexpr i128 kHour = 3'600'000'000'000;
  // The dates differ by one day but the times by -22 hours. As the signs disagree, a day is taken
  // back from the date part and added to the time, leaving 0 days and 2 hours.
  EXPECT_EQ(difference_iso_date_time(a, b, Unit::day), (InternalDuration{{0, 0, 0, 0}, 2 * kHour}));
  EXPECT_EQ(difference_iso_date_time(a, b, Unit::hour), (InternalDuration{{}, 2 * kHour}));
  EXPECT_EQ(difference_iso_date_time(b, a, Unit::day), (InternalDuration{{}, -2 * kHour}));
  IsoDateTime c{d(2020, 1, 3), tm(0, 30)};
  EXPECT_EQ(difference_iso_date_time(a, c, Unit::day),
            (InternalDuration{{0, 0, 0, 1}, kHour + kHour / 2}));
  // With a largest unit below the day, whole days move into the time part, so 1 day and 1.5 hours
  // becomes 25.5 hours.
  EXPECT_EQ(difference_iso_date_time(a, c, Unit::minute),
            (InternalDuration{{}, 25 * kHour + kHour / 2}));
  // The time part is -6 hours, so the date part ends one day earlier, on February 29. From January
  // 31 that is 29 days and no full month, and the time becomes 18 hours.
  EXPECT_EQ(
      difference_iso_date_time({d(2020, 1, 31), tm(12, 0)}, {d(2020, 3, 1), tm(6, 0)}, Unit::month),
      (InternalDuration{{0, 0, 0, 29}, 18 * kHour}));
}

TEST(TemporalCalendar, RoundTimeRows) {
  using R = RoundingMode;
  // Rounding up to midnight is reported as one extra day with time 00:00, and the caller must add
  // that day to its date.
  EXPECT_EQ(round_time_with_days(tm(23, 59, 59, 500), 1, Unit::second, R::half_expand),
            (RoundedTime{1, tm(0, 0)}));
  EXPECT_EQ(round_time_with_days(tm(12, 34, 56), 15, Unit::minute, R::floor),
            (RoundedTime{0, tm(12, 30)}));
  // 5 ns is half of the increment and goes to the even multiple 0, while 15 ns lies between
  // multiples 1 and 2 and goes to 20.
  EXPECT_EQ(round_time_with_days(tm(0, 0, 0, 0, 0, 5), 10, Unit::nanosecond, R::half_even),
            (RoundedTime{0, tm(0, 0)}));
  EXPECT_EQ(round_time_with_days(tm(0, 0, 0, 0, 0, 15), 10, Unit::nanosecond, R::half_even),
            (RoundedTime{0, tm(0, 0, 0, 0, 0, 20)}));
  EXPECT_EQ(round_time_with_days(tm(12, 0), 1, Unit::day, R::half_expand),
            (RoundedTime{1, tm(0, 0)}));
  EXPECT_EQ(round_time_with_days(tm(11, 59, 59, 999, 999, 999), 1, Unit::day, R::half_expand),
            (RoundedTime{0, tm(0, 0)}));
  // Multiples of 6 hours above 22:30 start at 24:00, which again becomes one day.
  EXPECT_EQ(round_time_with_days(tm(22, 30), 6, Unit::hour, R::ceil), (RoundedTime{1, tm(0, 0)}));
  EXPECT_EQ(round_time_with_days(tm(13, 29, 59, 999, 999, 999), 1, Unit::hour, R::ceil),
            (RoundedTime{0, tm(14, 0)}));
  EXPECT_EQ(
      round_time_with_days(tm(23, 59, 59, 999, 999, 500), 1, Unit::microsecond, R::half_expand),
      (RoundedTime{1, tm(0, 0)}));
  EXPECT_EQ(round_time_with_days(tm(10, 0, 0, 123, 456, 789), 5, Unit::millisecond, R::trunc),
            (RoundedTime{0, tm(10, 0, 0, 120)}));
  // The carried day passes through date balancing, so it moves the month and the year as well.
  EXPECT_EQ(round_iso_date_time({d(2020, 12, 31), tm(23, 59, 59, 999)}, 1, Unit::second, R::expand),
            (IsoDateTime{d(2021, 1, 1), tm(0, 0)}));
  // A huge increment rounds to zero or one whole increment, never wraps.
  EXPECT_EQ(round_time_with_days(tm(1, 0), INT64_MAX, Unit::day, R::ceil),
            (RoundedTime{INT64_MAX, tm(0, 0)}));
}

TEST(TemporalCalendar, RoundTimeNineModesOnTies) {
  using R = RoundingMode;
  // Seconds in tenths: 1.5 and 2.5 are exact ties, 1.4 and 1.6 are not.
  const struct {
    int tenths;
    int expected[9];  // ceil, floor, expand, trunc, halfCeil, halfFloor, halfExpand,
                      // halfTrunc, halfEven
  } rows[] = {
      {15, {2, 1, 2, 1, 2, 1, 2, 1, 2}}, {25, {3, 2, 3, 2, 3, 2, 3, 2, 2}},
      {14, {2, 1, 2, 1, 1, 1, 1, 1, 1}}, {16, {2, 1, 2, 1, 2, 2, 2, 2, 2}},
      {20, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const auto& r : rows) {
    for (int mode = 0; mode < 9; ++mode) {
      // Splits tenths into seconds and milliseconds: 25 becomes 2 s and 500 ms.
      IsoTime t = tm(0, 0, r.tenths / 10, (r.tenths % 10) * 100);
      // The index is cast straight to the enum, so the columns of expected must follow the
      // enumerator order of RoundingMode. Reordering the enum breaks the table without a compile
      // error.
      auto rounded = round_time_with_days(t, 1, Unit::second, static_cast<R::Value>(mode));
      EXPECT_EQ(rounded, (RoundedTime{0, tm(0, 0, r.expected[mode])}))
          << r.tenths << " mode " << mode;
    }
  }
}

TEST(TemporalCalendar, CalendarNamesAndMonthCodes) {
  // ASCII case is ignored, but the whole string must match: a trailing space or an added hyphen is
  // refused.
  EXPECT_TRUE(canonicalize_calendar("iso8601"));
  EXPECT_TRUE(canonicalize_calendar("ISO8601"));
  EXPECT_TRUE(canonicalize_calendar("IsO8601"));
  EXPECT_FALSE(canonicalize_calendar("iso-8601"));
  EXPECT_FALSE(canonicalize_calendar("iso8601 "));
  EXPECT_FALSE(canonicalize_calendar("gregory"));
  EXPECT_FALSE(canonicalize_calendar(""));
  using K = MonthCode::Kind;
  EXPECT_EQ(parse_month_code("M01"), (MonthCode{1, K::plain}));
  // Parsing checks syntax and not whether a calendar has such a month, so M13 and M99 are
  // accepted. Failure is reported through kind rather than an empty optional, so callers must look
  // at kind before using the number.
  EXPECT_EQ(parse_month_code("M13"), (MonthCode{13, K::plain}));
  EXPECT_EQ(parse_month_code("M99"), (MonthCode{99, K::plain}));
  EXPECT_EQ(parse_month_code("M05L"), (MonthCode{5, K::leap}));
  for (const char* bad : {"M00", "m01", "M1", "M01X", "M001", "", "M", "M0L", "MM01"}) {
    EXPECT_EQ(parse_month_code(bad).kind, K::invalid) << bad;
  }
}

}  // namespace
}  // namespace fenk_js_engine::temporal
