#pragma once
// Date and time arithmetic of the proleptic Gregorian (ISO 8601) calendar: conversions
// between dates and epoch days or nanoseconds, weeks, month lengths, regulation of fields,
// date addition and differences, time rounding and the representable limits.
//
// Nothing here fails loudly: an operation that can fail returns none, and its caller
// raises its own error. Operations without a range check saturate (epoch days at 64 bits,
// years at 32), so an out-of-range result still fails the callers' limit checks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "temporal/i128.h"
#include "temporal/records.h"
#include "temporal/units.h"

namespace fenk_js_engine::temporal {

/// Whether a year is a leap year (divisible by 4 and not by 100, or by 400).
constexpr bool is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

/// Days in a month (1-12) of a year: 28 to 31.
int iso_days_in_month(int64_t year, int month);

/// Days in a year: 365 or 366.
constexpr int iso_days_in_year(int64_t year) { return is_leap_year(year) ? 366 : 365; }

/// Whether 1 <= month <= 12 and 1 <= day <= the days of that month.
bool is_valid_iso_date(int64_t year, int64_t month, int64_t day);

/// Days from 1970-01-01 to the date; a month outside 1-12 is first moved into whole years
/// and a day outside the month counts on from its first day. Saturates at 64 bits.
int64_t iso_date_to_epoch_days(int64_t year, int64_t month, int64_t day);

/// Days from 1970-01-01 to a date.
inline int64_t iso_date_to_epoch_days(const IsoDate& d) {
  return iso_date_to_epoch_days(d.year, d.month, d.day);
}

/// The date of an epoch day; exact for every day, the year saturated at 32 bits.
IsoDate epoch_days_to_iso(int64_t epoch_days);

/// The date `days` days after `date` (saturating; callers check the limits).
IsoDate add_days_to_iso_date(const IsoDate& date, int64_t days);

/// -1, 0 or 1 as a is before, equal to or after b.
int compare_iso_date(const IsoDate& a, const IsoDate& b);

/// -1, 0 or 1 as a is before, equal to or after b.
int compare_iso_date_time(const IsoDateTime& a, const IsoDateTime& b);

/// 1 (Monday) to 7 (Sunday).
int iso_day_of_week(const IsoDate& date);

/// 1 to 366.
int iso_day_of_year(const IsoDate& date);

/// An ISO week and the year it belongs to.
struct IsoWeek {
  int week = 1;
  int32_t year = 0;
  friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

/// The ISO week of a date: Monday weeks, week 1 holds the year's first Thursday.
IsoWeek iso_week_of_year(const IsoDate& date);

/// Nanoseconds since midnight of a time of day.
i128 time_of_day_ns(const IsoTime& time);

/// The time of day of a nanosecond count in [0, one day).
IsoTime time_from_ns_of_day(int64_t ns);

/// Epoch nanoseconds of a date-time read as UTC.
i128 get_utc_epoch_ns(const IsoDateTime& dt);

/// The UTC date-time of epoch nanoseconds (floor division into day and time of day).
IsoDateTime epoch_ns_to_iso_date_time(i128 ns);

/// Whether a date-time lies strictly within 8.64e21 ns plus one day of the epoch.
bool iso_date_time_within_limits(const IsoDateTime& dt);

/// Whether a date at noon lies within the limits (the PlainDate and PlainMonthDay range).
bool iso_date_within_limits(const IsoDate& date);

/// The date with month and day checked (reject) or clamped (constrain); none on reject.
std::optional<IsoDate> regulate_iso_date(int32_t year, int64_t month, int64_t day,
                                         TemporalOverflow overflow);

/// The time with each field checked (reject) or clamped (constrain); none on reject.
std::optional<IsoTime> regulate_time(int64_t hour, int64_t minute, int64_t second,
                                     int64_t millisecond, int64_t microsecond, int64_t nanosecond,
                                     TemporalOverflow overflow);

/// The date plus a date duration (years and months first, the day regulated, then weeks and
/// days); none for a non-finite or too large count, a rejected day or a result outside the
/// limits.
std::optional<IsoDate> calendar_date_add(const IsoDate& date, const DateDuration& duration,
                                         TemporalOverflow overflow);

/// Whether moving `base` by years and months (day unregulated) and then days goes past
/// `target` in the direction of `sign`.
bool iso_date_surpasses(int sign, const IsoDate& base, const IsoDate& target, int64_t years,
                        int64_t months, int64_t days);

/// The date duration from one to two in units up to `largest` (a time unit counts as day).
DateDuration calendar_date_until(const IsoDate& one, const IsoDate& two, Unit largest);

/// The difference from one to two: a date part in units up to `largest` and the time part;
/// for a time unit the days are folded into the time part.
InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two,
                                          Unit largest);

/// A rounded time of day and the whole days that rounding carried over midnight.
struct RoundedTime {
  int64_t days = 0;
  IsoTime time;
  friend bool operator==(const RoundedTime&, const RoundedTime&) = default;
};

/// The time rounded to `increment` (>= 1) of `unit` (day or a time unit), balanced.
RoundedTime round_time_with_days(const IsoTime& time, int64_t increment, Unit unit,
                                 RoundingMode mode);

/// The date-time with its time rounded and the carry added to its date (no limit check).
IsoDateTime round_iso_date_time(const IsoDateTime& dt, int64_t increment, Unit unit,
                                RoundingMode mode);

/// Whether a calendar identifier is "iso8601" (ASCII letters in any case).
bool canonicalize_calendar(std::string_view text);

/// A month code read by `parse_month_code`.
struct MonthCode {
  enum class Kind : uint8_t { plain, leap, invalid };
  int month = 0;
  Kind kind = Kind::invalid;
  friend bool operator==(const MonthCode&, const MonthCode&) = default;
};

/// "M" and two digits (plain), the same followed by "L" (leap); anything else (M00 included)
/// is invalid.
MonthCode parse_month_code(std::string_view text);

}  // namespace fenk_js_engine::temporal
