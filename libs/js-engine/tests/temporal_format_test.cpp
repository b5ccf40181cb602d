/*
 * Checks the text produced for dates, times, instants, zoned date-times and durations, together
 * with the table that turns a smallest unit or digit count into a precision and rounding step.
 * Expected strings are written out in full. The formatters cut surplus fraction digits and do not
 * round, so rounding has to happen before they are called, using the unit and increment from
 * to_seconds_string_precision_record.
 */
#include <gtest/gtest.h>

#include "temporal/calendar.h"
#include "temporal/format.h"
#include "temporal/time_zone.h"

namespace fenk_js_engine::temporal {
namespace {

IsoDate d(int32_t y, int m, int day) {
  return IsoDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(day)};
}

IsoTime tm(int h, int mi, int s = 0, int ms = 0, int us = 0, int ns = 0) {
  return IsoTime{static_cast<uint8_t>(h),   static_cast<uint8_t>(mi),  static_cast<uint8_t>(s),
                 static_cast<uint16_t>(ms), static_cast<uint16_t>(us), static_cast<uint16_t>(ns)};
}

TEST(TemporalFormat, Years) {
  // Years 0 to 9999 take four digits without a sign, and others take a sign and at least six
  // digits. Year 0 therefore prints as 0000, and 10000 needs its plus sign.
  const struct {
    int32_t year;
    const char* text;
  } rows[] = {{2024, "2024-01-02"},       {5, "0005-01-02"},        {0, "0000-01-02"},
              {-1, "-000001-01-02"},      {10000, "+010000-01-02"}, {9999, "9999-01-02"},
              {-271821, "-271821-01-02"}, {275760, "+275760-01-02"}};
  for (const auto& r : rows) {
    EXPECT_EQ(temporal_date_to_string(d(r.year, 1, 2), ""), r.text);
  }
  // The calendar annotation is passed in ready-made and appended as it is; an empty one adds
  // nothing.
  EXPECT_EQ(temporal_date_to_string(d(2024, 5, 6), "[u-ca=iso8601]"), "2024-05-06[u-ca=iso8601]");
}

TEST(TemporalFormat, TimesAndFractions) {
  using P = SecondsPrecision;
  EXPECT_EQ(format_time_string(12, 0, 0, 0, P::automatic()), "12:00:00");
  EXPECT_EQ(format_time_string(12, 0, 0, 500'000'000, P::automatic()), "12:00:00.5");
  EXPECT_EQ(format_time_string(12, 0, 0, 500'000'000, P::fixed(3)), "12:00:00.500");
  // Fixed precision cuts digits: .123456789 becomes .12, and at zero digits .999999999 disappears
  // without carrying into the seconds. Automatic precision drops trailing zeros instead, and the
  // whole fraction when it is zero.
  EXPECT_EQ(format_time_string(12, 0, 0, 123'456'789, P::fixed(2)), "12:00:00.12");
  EXPECT_EQ(format_time_string(12, 0, 0, 999'999'999, P::fixed(0)), "12:00:00");
  EXPECT_EQ(format_time_string(12, 0, 0, 123'456'789, P::fixed(9)), "12:00:00.123456789");
  EXPECT_EQ(format_time_string(7, 5, 9, 1, P::automatic()), "07:05:09.000000001");
  EXPECT_EQ(format_time_string(7, 5, 9, 1, P::minute()), "07:05");
  // The returned text includes the decimal point, so an empty fraction leaves no stray dot. Nine
  // digits are the base: 10'000 ns is .000010000, which trims to .00001.
  EXPECT_EQ(format_fractional_seconds(0, std::nullopt), "");
  EXPECT_EQ(format_fractional_seconds(0, 4), ".0000");
  EXPECT_EQ(format_fractional_seconds(10'000, std::nullopt), ".00001");
  EXPECT_EQ(format_fractional_seconds(10'000, 0), "");
}

TEST(TemporalFormat, DateTimesYearMonthsMonthDays) {
  IsoDateTime dt{d(2020, 1, 2), tm(3, 4, 5, 6)};
  EXPECT_EQ(temporal_date_time_to_string(dt, std::nullopt, ""), "2020-01-02T03:04:05.006");
  EXPECT_EQ(temporal_date_time_to_string(dt, 0, "[!u-ca=iso8601]"),
            "2020-01-02T03:04:05[!u-ca=iso8601]");
  // Without an annotation the reference day is left out. With one the full date is printed.
  // Month-days treat their reference year in the same way.
  EXPECT_EQ(temporal_year_month_to_string(d(2024, 5, 1), ""), "2024-05");
  EXPECT_EQ(temporal_year_month_to_string(d(2024, 5, 1), "[u-ca=iso8601]"),
            "2024-05-01[u-ca=iso8601]");
  EXPECT_EQ(temporal_month_day_to_string(d(1972, 12, 25), ""), "12-25");
  EXPECT_EQ(temporal_month_day_to_string(d(1972, 12, 25), "[!u-ca=iso8601]"),
            "1972-12-25[!u-ca=iso8601]");
}

TEST(TemporalFormat, InstantsAndZonedDateTimes) {
  using P = SecondsPrecision;
  EXPECT_EQ(temporal_instant_to_string(epoch_ns_to_iso_date_time(0), P::automatic()),
            "1970-01-01T00:00:00Z");
  EXPECT_EQ(temporal_instant_to_string(epoch_ns_to_iso_date_time(-1), P::automatic()),
            "1969-12-31T23:59:59.999999999Z");
  // Cutting the fraction keeps the instant in 1969, whereas rounding would have printed 1970.
  EXPECT_EQ(temporal_instant_to_string(epoch_ns_to_iso_date_time(-1), P::fixed(0)),
            "1969-12-31T23:59:59Z");
  const TimeZoneSlot utc{};
  // The offset is held in minutes: 330 is 5 hours 30 minutes.
  const TimeZoneSlot plus530{TimeZoneSlot::Kind::offset, 330};
  IsoDateTime epoch = epoch_ns_to_iso_date_time(0);
  // The three flags show the offset, show the zone name, and mark the zone as critical with an
  // exclamation mark. The zone comes before the calendar annotation.
  EXPECT_EQ(temporal_zdt_to_string(epoch, P::automatic(), utc, true, true, false, ""),
            "1970-01-01T00:00:00+00:00[UTC]");
  EXPECT_EQ(temporal_zdt_to_string(epoch, P::automatic(), utc, true, true, true, ""),
            "1970-01-01T00:00:00+00:00[!UTC]");
  EXPECT_EQ(temporal_zdt_to_string(epoch, P::automatic(), utc, false, false, false, ""),
            "1970-01-01T00:00:00");
  EXPECT_EQ(temporal_zdt_to_string(epoch, P::automatic(), utc, true, true, false, "[u-ca=iso8601]"),
            "1970-01-01T00:00:00+00:00[UTC][u-ca=iso8601]");
  // The formatter prints the date-time as given and does not apply the offset, so the instant must
  // first be converted to local time with get_iso_date_time_for.
  EXPECT_EQ(temporal_zdt_to_string(get_iso_date_time_for(plus530, 0), P::automatic(), plus530, true,
                                   true, false, ""),
            "1970-01-01T05:30:00+05:30[+05:30]");
  // An offset zone of 0 keeps its numeric name and is not merged with UTC.
  EXPECT_EQ(temporal_zdt_to_string(epoch, P::minute(), TimeZoneSlot{TimeZoneSlot::Kind::offset, 0},
                                   true, true, false, ""),
            "1970-01-01T00:00+00:00[+00:00]");
  // The sign is printed separately from the hours, as -1 minute has an hour part of 0 and would
  // otherwise lose its minus. The time stays at 00:00:00 because this call passes the epoch
  // unshifted.
  EXPECT_EQ(
      temporal_zdt_to_string(epoch, P::automatic(), TimeZoneSlot{TimeZoneSlot::Kind::offset, -1},
                             true, false, false, ""),
      "1970-01-01T00:00:00-00:01");
}

// Takes at most ten values, in order from years to nanoseconds; one more would index past the
// array.
DurationRecord dur(std::initializer_list<double> f) {
  DurationRecord r;
  double* fields[] = {&r.years,   &r.months,  &r.weeks,        &r.days,         &r.hours,
                      &r.minutes, &r.seconds, &r.milliseconds, &r.microseconds, &r.nanoseconds};
  int i = 0;
  for (double v : f) *fields[i++] = v;
  return r;
}

TEST(TemporalFormat, Durations) {
  // Seconds and smaller fields are merged into one decimal number: 123 s and 4567 ms give 127.567,
  // cut to 127.56 at two digits. Larger fields are not balanced, so 1500 ms becomes 1.5 s but a
  // huge hour count stays in hours. A zero seconds part is printed when digits are requested or
  // nothing else is present. One leading minus covers the whole duration. The literal
  // 9.007199254740993e18 is stored as 9007199254740993024, hence the .024.
  const struct {
    DurationRecord d;
    FractionDigits digits;
    const char* text;
  } rows[] = {
      {dur({}), std::nullopt, "PT0S"},
      {dur({}), 3, "PT0.000S"},
      {dur({0, 0, 0, 1}), std::nullopt, "P1D"},
      {dur({0, 0, 0, 0, 0, 1}), std::nullopt, "PT1M"},
      {dur({0, 0, 0, 1}), 0, "P1DT0S"},
      {dur({0, 0, 0, 0, -1, -30}), std::nullopt, "-PT1H30M"},
      {dur({0, 0, 0, 0, 0, 0, 0, 1500}), std::nullopt, "PT1.5S"},
      {dur({0, 0, 0, 0, 0, 0, 1, -0.0}), std::nullopt, "PT1S"},
      {dur({0, 0, 0, 0, 0, 0, 0, 1}), 9, "PT0.001000000S"},
      {dur({0, 0, 0, 0, 2.5e12}), std::nullopt, "PT2500000000000H"},
      {dur({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), std::nullopt, "P1Y2M3W4DT5H6M7.00800901S"},
      {dur({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}), std::nullopt, "-P1Y2M3W4DT5H6M7.00800901S"},
      {dur({0, 0, 0, 0, 0, 0, 0, 0, 0, -1}), std::nullopt, "-PT0.000000001S"},
      {dur({0, 0, 0, 0, 0, 0, 123.0, 4567}), 2, "PT127.56S"},
      {dur({4294967295.0}), std::nullopt, "P4294967295Y"},
      {dur({0, 0, 0, 104249991374.0}), std::nullopt, "P104249991374D"},
      // Fields above 2^53 print their exact values.
      {dur({0, 0, 0, 0, 0, 0, 9007199254740991.0, 999, 999, 999}), std::nullopt,
       "PT9007199254740991.999999999S"},
      {dur({0, 0, 0, 0, 0, 0, 0, 9.007199254740993e18}), std::nullopt, "PT9007199254740993.024S"},
      {dur({0, 0, 0, 0, 0, 0, 0, 0, 0, 9.007199254740991e24}), std::nullopt,
       "PT9007199254740990.926258176S"},
      {dur({0, 0, 0, 0x1p60}), std::nullopt, "P1152921504606846976D"},
      {dur({0, 0, 0, 1e300}), std::nullopt,
       "P10000000000000000525047602552044202487044685811081591549158541155118024579889081957863"
       "7137508044786404370444383288387817694252323536043057564479218478670698284838720092657580"
       "3737830233794788090059368953234970799945081119038967640880074652742780142494579258788820"
       "056842838115669472196386865459400540160D"},
  };
  for (const auto& r : rows) EXPECT_EQ(format_temporal_duration(r.d, r.digits), r.text);
}

TEST(TemporalFormat, SecondsPrecisionTable) {
  using P = SecondsPrecision;
  using S = SecondsStringPrecision;
  // An empty result means the unit is too coarse for a time string, as hour and day show.
  auto rec = [](std::optional<Unit> u, FractionDigits f) {
    return to_seconds_string_precision_record(u, f);
  };
  EXPECT_EQ(rec(Unit::hour, std::nullopt), std::nullopt);
  EXPECT_EQ(rec(Unit::day, std::nullopt), std::nullopt);
  // A given unit takes precedence over the digit count, so the 5 here has no effect.
  EXPECT_EQ(rec(Unit::minute, 5), (S{P::minute(), Unit::minute, 1}));
  EXPECT_EQ(rec(Unit::second, 5), (S{P::fixed(0), Unit::second, 1}));
  EXPECT_EQ(rec(Unit::millisecond, std::nullopt), (S{P::fixed(3), Unit::millisecond, 1}));
  EXPECT_EQ(rec(Unit::microsecond, 1), (S{P::fixed(6), Unit::microsecond, 1}));
  EXPECT_EQ(rec(Unit::nanosecond, 0), (S{P::fixed(9), Unit::nanosecond, 1}));
  // Automatic precision keeps nanoseconds with increment 1, so rounding changes nothing.
  EXPECT_EQ(rec(std::nullopt, std::nullopt), (S{P::automatic(), Unit::nanosecond, 1}));
  EXPECT_EQ(rec(std::nullopt, 0), (S{P::fixed(0), Unit::second, 1}));
  // Digits map to the next unit with three, six or nine places, and the increment makes up the
  // difference. One digit means steps of 100 ms, four digits 100 microseconds and seven digits 100
  // ns.
  EXPECT_EQ(rec(std::nullopt, 1), (S{P::fixed(1), Unit::millisecond, 100}));
  EXPECT_EQ(rec(std::nullopt, 2), (S{P::fixed(2), Unit::millisecond, 10}));
  EXPECT_EQ(rec(std::nullopt, 3), (S{P::fixed(3), Unit::millisecond, 1}));
  EXPECT_EQ(rec(std::nullopt, 4), (S{P::fixed(4), Unit::microsecond, 100}));
  EXPECT_EQ(rec(std::nullopt, 6), (S{P::fixed(6), Unit::microsecond, 1}));
  EXPECT_EQ(rec(std::nullopt, 7), (S{P::fixed(7), Unit::nanosecond, 100}));
  EXPECT_EQ(rec(std::nullopt, 9), (S{P::fixed(9), Unit::nanosecond, 1}));
}

}  // namespace
}  // namespace fenk_js_engine::temporal
