/*
 * Checks date arithmetic, parsing and formatting on time values, which are milliseconds since
 * 1970-01-01 UTC held in a double. Fixed tables pin the edge cases, while two seeded random
 * samples cover the full accepted range, one compared with std::chrono and one formatted and
 * parsed back. Fields are combined by make_day, make_time and make_date, which let oversized
 * results through, and time_clip then applies the range limit. NaN marks an invalid time value, so
 * it is tested with std::isnan, because NaN compares unequal even to itself.
 */
#include "date/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

namespace fenk_js_engine::date {
namespace {

// Takes the month as 1 to 12 and subtracts one, because make_day counts months from zero. The
// result does not go through time_clip, so the caller must stay in range.
double utc(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return make_date(make_day(y, m - 1, d), make_time(h, mi, s, ms));
}

// Times before 1970 must round down, not towards zero. One millisecond before the epoch is
// therefore day -1 with 86,399,999 ms elapsed in it, which reads as 1969-12-31 23:59:59.999.
TEST(Date, FieldArithmetic) {
  EXPECT_EQ(day(-1), -1);
  EXPECT_EQ(time_within_day(-1), kMsPerDay - 1);
  EXPECT_EQ(year_from_time(-1), 1969);
  EXPECT_EQ(month_from_time(-1), 11);
  EXPECT_EQ(date_from_time(-1), 31);
  EXPECT_EQ(hour_from_time(-1), 23);
  EXPECT_EQ(min_from_time(-1), 59);
  EXPECT_EQ(sec_from_time(-1), 59);
  EXPECT_EQ(ms_from_time(-1), 999);
  // Weekdays count from Sunday as 0, and 1970-01-01 was a Thursday, hence 4.
  EXPECT_EQ(week_day(0), 4);
  EXPECT_EQ(week_day(-1), 3);
  EXPECT_EQ(in_leap_year(utc(2020, 6, 1)), 1);
  EXPECT_EQ(in_leap_year(utc(2100, 6, 1)), 0);
  EXPECT_EQ(in_leap_year(utc(2000, 6, 1)), 1);
  // The limits lie 100,000,000 days either side of the epoch. Months count from zero here, so the
  // 3 expected for the lower limit is April.
  EXPECT_EQ(year_from_time(kMaxTimeValue), 275760);
  EXPECT_EQ(year_from_time(-kMaxTimeValue), -271821);
  EXPECT_EQ(month_from_time(-kMaxTimeValue), 3);
  EXPECT_EQ(date_from_time(-kMaxTimeValue), 20);
  EXPECT_EQ(week_day(-kMaxTimeValue), 2);
  EXPECT_EQ(day_from_year(1970), 0);
  EXPECT_EQ(day_from_year(1971), 365);
  EXPECT_EQ(day_from_year(1969), -365);
  // Thirty years of 365 days give 10,950, and the seven leap days from 1972 to 1996 bring it to
  // 10,957.
  EXPECT_EQ(day_from_year(2000), 10957);
}

TEST(Date, FieldsAgreeWithChronoOnASeededSample) {
  namespace chr = std::chrono;
  std::mt19937_64 rng(4242);
  std::uniform_int_distribution<int64_t> pick(-8'640'000'000'000'000, 8'640'000'000'000'000);
  for (int i = 0; i < 200'000; ++i) {
    int64_t ms = pick(rng);
    // The conversion is exact, because 8.64e15 is below 2^53.
    double t = static_cast<double>(ms);
    // floor rounds down for negative times too, which keeps in_day between 0 and 86,399,999. For
    // ms = -1 the day is -1 and in_day is 86,399,999; a truncating cast would give day 0 and a
    // negative remainder.
    chr::sys_days sd =
        chr::floor<chr::days>(chr::sys_time<chr::milliseconds>{chr::milliseconds{ms}});
    int64_t in_day = ms - sd.time_since_epoch().count() * 86'400'000;
    // chrono's civil years stop at ±32767: check the calendar fields only there.
    if (std::llabs(sd.time_since_epoch().count()) < 11'000'000) {
      // 11,000,000 days is about 30,117 years, so the furthest year reached is about 32087, inside
      // chrono's limit. Roughly one sample in nine gets here.
      chr::year_month_day ymd{sd};
      ASSERT_EQ(year_from_time(t), static_cast<int>(ymd.year())) << ms;
      ASSERT_EQ(month_from_time(t) + 1, static_cast<int>(static_cast<unsigned>(ymd.month()))) << ms;
      ASSERT_EQ(date_from_time(t), static_cast<int>(static_cast<unsigned>(ymd.day()))) << ms;
      ASSERT_EQ(week_day(t), static_cast<int>(chr::weekday{sd}.c_encoding())) << ms;
    }
    ASSERT_EQ(hour_from_time(t), in_day / 3'600'000) << ms;
    ASSERT_EQ(min_from_time(t), in_day / 60'000 % 60) << ms;
    ASSERT_EQ(sec_from_time(t), in_day / 1000 % 60) << ms;
    ASSERT_EQ(ms_from_time(t), in_day % 1000) << ms;
    // MakeDay and MakeDate rebuild the value from its fields.
    ASSERT_EQ(utc(static_cast<int>(year_from_time(t)), month_from_time(t) + 1, date_from_time(t),
                  hour_from_time(t), min_from_time(t), sec_from_time(t), ms_from_time(t)),
              t)
        << ms;
  }
}

TEST(Date, MakeDayMakeTimeTimeClip) {
  EXPECT_TRUE(std::isnan(make_time(NAN, 0, 0, 0)));
  EXPECT_TRUE(std::isnan(make_time(0, INFINITY, 0, 0)));
  // Each argument is truncated before use: 1 h, 2 min, 3 s and 4 ms make 3,600,000 + 120,000 +
  // 3,000 + 4.
  EXPECT_EQ(make_time(1.9, 2.9, 3.9, 4.9), 3'723'004);
  EXPECT_EQ(make_time(-1, 0, 0, 0), -3'600'000);
  EXPECT_TRUE(std::isnan(make_day(2020, NAN, 1)));
  EXPECT_EQ(make_day(1970, 0, 1), 0);
  EXPECT_EQ(make_day(1970, 12, 1), 365);  // month 12 is January of the next year
  EXPECT_EQ(make_day(1970, -1, 1), -31);  // month -1 is December of the year before
  // Days past the end of a month carry over: 30 February 2020 is one day after the 29th, so it
  // equals 1 March.
  EXPECT_EQ(make_day(2020, 1, 30), make_day(2020, 2, 1));
  EXPECT_EQ(make_day(1970, 0, 0), -1);
  EXPECT_TRUE(std::isnan(make_day(1.7e308, 1.7e308, 1)));  // the balanced year overflows
  EXPECT_FALSE(std::isfinite(make_day(1e308, 1e308, 1)));  // no range check here ...
  EXPECT_TRUE(std::isnan(time_clip(make_date(make_day(1e308, 1e308, 1), 0))));  // ... but there
  EXPECT_TRUE(std::isnan(time_clip(make_date(make_day(1e20, 0, 1), 0))));
  EXPECT_TRUE(std::isnan(make_date(NAN, 0)));
  // The sum is exactly representable in a double, so this really tests one millisecond past the
  // limit.
  EXPECT_TRUE(std::isnan(time_clip(8.64e15 + 1)));
  EXPECT_EQ(time_clip(8.64e15), 8.64e15);
  EXPECT_EQ(time_clip(-8.64e15), -8.64e15);
  // The sign bit is checked because -0.0 == 0.0 would hide a negative zero. Truncating -0.5 also
  // yields -0, which must come out as +0.
  EXPECT_FALSE(std::signbit(time_clip(-0.0)));
  EXPECT_FALSE(std::signbit(time_clip(-0.5)));
  EXPECT_EQ(time_clip(1.9), 1);
  EXPECT_TRUE(std::isnan(time_clip(INFINITY)));
}

// Text without an offset is read as UTC. An offset is subtracted, so 10:00+01:00 is 09:00 UTC and
// 10:00-01:30 is 11:30. Hour 24 is accepted only with zero minutes, seconds and milliseconds, and
// means the next midnight. Signed years need six digits, fractions need three, and the range limit
// applies to the final value.
TEST(Date, ParseTable) {
  const double y2020 = utc(2020, 1, 1);
  const struct {
    const char* text;
    double value;  // NaN for refused texts
  } rows[] = {
      {"2020", y2020},
      {"2020-01", y2020},
      {"2020-01-01", y2020},
      {"2020-01-01T00:00Z", y2020},
      {"+002020-01-01", y2020},
      {"2020-02-29", utc(2020, 2, 29)},
      {"2020-01-01T24:00", utc(2020, 1, 2)},
      {"2020-01-01T24:00:00.000Z", utc(2020, 1, 2)},
      {"2020-01-01T10:00+01:00", utc(2020, 1, 1, 9)},
      {"2020-01-01T10:00-01:30", utc(2020, 1, 1, 11, 30)},
      {"2020-01-01T10:00:00.123Z", utc(2020, 1, 1, 10, 0, 0, 123)},
      {"2020-01-01T10:00:59", utc(2020, 1, 1, 10, 0, 59)},
      {"2020-01-01T10:00", utc(2020, 1, 1, 10)},
      {"-000001-01-01", utc(-1, 1, 1)},
      {"+275760-09-13T00:00:00.000Z", 8.64e15},
      {"-271821-04-20T00:00:00.000Z", -8.64e15},
      {"2020T10:00Z", utc(2020, 1, 1, 10)},
      {"2020-06T10:00", utc(2020, 6, 1, 10)},
      {"1970-01-01T00:00:00.000+23:59", -(23 * 60 + 59) * 60'000.0},
      {"2019-02-29", NAN},
      {"2020-02-30", NAN},
      {"2020-00-10", NAN},
      {"2020-13-01", NAN},
      {"2020-01-00", NAN},
      {"2020-01-01T24:00:01", NAN},
      {"2020-01-01T24:00:00.001", NAN},
      {"2020-01-01T25:00", NAN},
      {"2020-01-01T10:00:60", NAN},
      {"2020-01-01T10:60", NAN},
      {"2020-01-01T10:00+0100", NAN},
      {"2020-01-01T10:00+01", NAN},
      {"2020-01-01T10:00+24:00", NAN},
      {"2020-01-01T10:00+01:60", NAN},
      {"2020-01-01t10:00", NAN},
      {"2020-01-01T10:00z", NAN},
      {"2020-01-01 10:00", NAN},
      {"2020-01-01T10", NAN},
      {"2020-01-01T10:00:00.5Z", NAN},
      {"2020-01-01T10:00:00.12Z", NAN},
      {"2020-01-01T10:00:00.1234Z", NAN},
      {"2020-01-01T10:00.123Z", NAN},
      {"-000000-01-01", NAN},
      {"+275760-09-13T00:00:00.001Z", NAN},
      {"-271821-04-19T23:59:59.999Z", NAN},
      {" 2020-01-01", NAN},
      {"2020-01-01 ", NAN},
      {"", NAN},
      {"20200101", NAN},
      {"2020-1-01", NAN},
      {"2020-01-", NAN},
      {"+20200-01-01", NAN},
      {"2020-01-01TZ", NAN},
      {"2020-01-01T10:00ZZ", NAN},
      {"Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)", NAN},
      {"Thu, 01 Jan 1970 00:00:00 GMT", NAN},
      {"Thu Jan 01 1970", NAN},
  };
  for (const auto& r : rows) {
    double v = parse_date_string(r.text);
    if (std::isnan(r.value)) {
      EXPECT_TRUE(std::isnan(v)) << r.text << " gave " << v;
    } else {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

// iso_string writes years outside 0 to 9999 with a sign and six digits. The other formats pad to
// four digits and write only a minus sign, so year 12345 has no plus there.
TEST(Date, Formats) {
  EXPECT_EQ(iso_string(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(to_string(0), "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(to_utc_string(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(to_time_string(0), "00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(date_part(0), "Thu Jan 01 1970");
  EXPECT_EQ(iso_string(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(iso_string(utc(10000, 1, 1)), "+010000-01-01T00:00:00.000Z");
  EXPECT_EQ(iso_string(utc(-1, 6, 15, 1, 2, 3, 4)), "-000001-06-15T01:02:03.004Z");
  EXPECT_EQ(to_string(utc(-1, 6, 15)),
            "Tue Jun 15 -0001 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(to_utc_string(utc(-1, 6, 15)), "Tue, 15 Jun -0001 00:00:00 GMT");
  EXPECT_EQ(iso_string(utc(0, 1, 1)), "0000-01-01T00:00:00.000Z");
  EXPECT_EQ(iso_string(utc(9999, 12, 31, 23, 59, 59, 999)), "9999-12-31T23:59:59.999Z");
  EXPECT_EQ(iso_string(8.64e15), "+275760-09-13T00:00:00.000Z");
  EXPECT_EQ(iso_string(-8.64e15), "-271821-04-20T00:00:00.000Z");
  EXPECT_EQ(to_string(8.64e15), "Sat Sep 13 275760 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(to_utc_string(-8.64e15), "Tue, 20 Apr -271821 00:00:00 GMT");
  EXPECT_EQ(to_utc_string(utc(12345, 3, 4)), "Sun, 04 Mar 12345 00:00:00 GMT");
  EXPECT_EQ(date_part(utc(5, 7, 8)), "Fri Jul 08 0005");
  // For an invalid time iso_string returns no value, whereas the other formats return the text
  // "Invalid Date".
  EXPECT_EQ(iso_string(NAN), std::nullopt);
  EXPECT_EQ(iso_string(8.64e15 + 1), std::nullopt);
  EXPECT_EQ(iso_string(INFINITY), std::nullopt);
  EXPECT_EQ(to_string(NAN), "Invalid Date");
  EXPECT_EQ(to_time_string(NAN), "Invalid Date");
  EXPECT_EQ(to_utc_string(NAN), "Invalid Date");
  EXPECT_EQ(to_utc_string(1e300), "Invalid Date");
}

TEST(Date, IsoTextRoundTripsAndOtherTextsDoNot) {
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<int64_t> pick(-8'640'000'000'000'000, 8'640'000'000'000'000);
  for (int i = 0; i < 100'000; ++i) {
    double t = static_cast<double>(pick(rng));
    auto text = iso_string(t);
    ASSERT_TRUE(text);
    // ISO text keeps full millisecond precision, so exact equality is required.
    ASSERT_EQ(parse_date_string(*text), t) << *text;
    ASSERT_TRUE(std::isnan(parse_date_string(to_string(t))));
    ASSERT_TRUE(std::isnan(parse_date_string(to_utc_string(t))));
  }
}

}  // namespace
}  // namespace fenk_js_engine::date
