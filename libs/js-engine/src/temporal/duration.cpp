/*
 * Converts between the ten-field form of a duration and a date part paired with an exact
 * nanosecond count, where time can be added and compared as one integer. Going in, days count as
 * 24 hours and join the time, while years, months and weeks stay behind; coming out, the
 * nanoseconds are split again from a chosen largest unit down. The way in gives none on overflow
 * or outside the limits; the way out checks nothing.
 */
#include "temporal/duration.h"

namespace fenk_js_engine::temporal {

std::optional<InternalDuration> to_internal_with_24h_days(const DurationRecord& d) {
  const struct {
    double value;
    int64_t factor;  // what the running total is multiplied by before the field is added
  } steps[] = {{d.hours, 1},           {d.minutes, 60},        {d.seconds, 60},
               {d.milliseconds, 1000}, {d.microseconds, 1000}, {d.nanoseconds, 1000}};
  i128 time = 0;
  for (const auto& s : steps) {
    // Each pass turns the total into the next smaller unit, then adds that field: 1 h 2 min 3 s
    // runs 1, 62, 3723 and ends in nanoseconds.
    auto scaled = checked_mul(time, s.factor);
    if (!scaled) return std::nullopt;
    auto sum = checked_add(*scaled, saturating_i128_from_double(s.value));
    if (!sum) return std::nullopt;
    time = *sum;
  }
  // Checked before the days join, so a time beyond the limit is refused even when days of the
  // opposite sign would bring it back.
  if (!time_duration_in_range(time)) return std::nullopt;
  auto with_days = add_24h_days_to_time_duration(time, d.days);
  if (!with_days) return std::nullopt;
  DateDuration date{d.years, d.months, d.weeks, 0};
  if (!is_valid_duration(DurationRecord{date.years, date.months, date.weeks})) {
    return std::nullopt;
  }
  return InternalDuration{date, *with_days};
}

std::optional<i128> add_24h_days_to_time_duration(i128 time, double days) {
  auto day_ns = checked_mul(saturating_i128_from_double(days), kNsPerDay);
  if (!day_ns) return std::nullopt;
  auto sum = checked_add(time, *day_ns);
  if (!sum || !time_duration_in_range(*sum)) return std::nullopt;
  return *sum;
}

DurationRecord temporal_duration_from_internal(const DateDuration& date, i128 time, Unit largest) {
  const int s = time < 0 ? -1 : 1;
  // Splitting the magnitude and restoring the sign at the end keeps the parts on one side of zero:
  // -90 minutes with hour as largest gives -1 hour and -30 minutes. The largest unit gets no
  // modulo, so it holds all the excess.
  const u128 a = magnitude(time);
  constexpr u128 kHour = 3'600'000'000'000, kMinute = 60'000'000'000, kSecond = 1'000'000'000;
  u128 days = 0, hours = 0, minutes = 0, seconds = 0, ms = 0, us = 0, ns = 0;
  switch (largest) {
    case Unit::hour:
      hours = a / kHour;
      minutes = a / kMinute % 60;
      seconds = a / kSecond % 60;
      ms = a / 1'000'000 % 1000;
      break;
    case Unit::minute:
      minutes = a / kMinute;
      seconds = a / kSecond % 60;
      ms = a / 1'000'000 % 1000;
      break;
    case Unit::second:
      seconds = a / kSecond;
      ms = a / 1'000'000 % 1000;
      break;
    case Unit::millisecond:
      ms = a / 1'000'000;
      break;
    case Unit::microsecond:
      break;
    case Unit::nanosecond:
      break;
    default:  // year, month, week, day
      days = a / static_cast<u128>(kNsPerDay);
      hours = a / kHour % 24;
      minutes = a / kMinute % 60;
      seconds = a / kSecond % 60;
      ms = a / 1'000'000 % 1000;
      break;
  }
  if (largest == Unit::microsecond) {
    us = a / 1000;
  } else if (largest != Unit::nanosecond) {
    us = a / 1000 % 1000;
  }
  ns = largest == Unit::nanosecond ? a : a % 1000;
  // A zero field is +0 whatever the sign.
  auto field = [s](u128 v) -> double {
    if (v == 0) return 0.0;
    double m = magnitude_to_double(v);
    return s < 0 ? -m : m;
  };
  DurationRecord r;
  r.years = date.years;
  r.months = date.months;
  r.weeks = date.weeks;
  r.days = date.days + field(days);
  r.hours = field(hours);
  r.minutes = field(minutes);
  r.seconds = field(seconds);
  r.milliseconds = field(ms);
  r.microseconds = field(us);
  r.nanoseconds = field(ns);
  return r;
}

double total_time_duration(i128 time, Unit unit) {
  const i128 length = unit.is_calendar() ? kNsPerDay : unit_length_ns(unit);
  // 90 minutes in hours gives q = 1 and a remainder of 30 minutes, so 0.5 + 1. Both are exact
  // integers until the division.
  const i128 q = time / length;  // truncates toward zero
  const i128 r = time - q * length;
  return to_double(r) / to_double(length) + to_double(q);
}

Unit default_temporal_largest_unit(const DurationRecord& d) {
  const double fields[] = {d.years,   d.months,  d.weeks,        d.days,        d.hours,
                           d.minutes, d.seconds, d.milliseconds, d.microseconds};
  for (int i = 0; i < 9; ++i) {
    // The index is cast straight to the enum, so the array must list the fields in the order of
    // Unit::Value.
    if (fields[i] != 0) return static_cast<Unit::Value>(i);
  }
  return Unit::nanosecond;
}

}  // namespace fenk_js_engine::temporal
